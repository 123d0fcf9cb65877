// The list function of the code-table tools: an option form (sort by code, by
// name, unsorted; screen, printer) and the listing of the table on the screen
// or the printer, sorted through one of its indexes, then in record order.
//
// On the screen a page is rows 4 to 20 under a three-row header (title, column
// header, a double line); a full page waits for a key before the next one. A
// list goes to the screen in the same way when neither output option is
// chosen, then under the printer's column header. On the printer a page is a
// header of five lines (title, date and time, an empty line, the column
// header, an empty line) and entries up to line 55; the printer's readiness
// is checked before every page header and every page ends with a form feed.
// Only records in use (first four bytes 0) are listed.
//
// Requires: the database in use open, the page stack allocated.
#pragma once

#include <string>

#include "core/platform/machine.h"
#include "quillutil/code_table_variants.h"

namespace quillutil {

screen::ScreenEnd ListEntries(const CodeTableVariant& v);

// " Active" or "Inactive", as the lists show a status.
std::string_view StatusText(uint8_t status);
// One entry as a screen row (from column 1) and as a printer line.
std::string ScreenListLine(const CodeTableVariant& v, const Entry& e);
std::string PrinterListLine(const CodeTableVariant& v, const Entry& e);
// The second line of a printer page: MM-DD-YY and HH:MM:SS, five blanks apart.
std::string DateAndTime(const platform::DateTime& t);

}  // namespace quillutil
