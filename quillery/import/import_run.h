// The import run of main-menu item 5, "Import from Grateful Med".
//
// ImportFromGratefulMed asks whether to import into the database in use,
// then reads the file "Output" of the current directory (refused, with a
// message, when it is not a regular file) record by record,
// parses each one and files every accepted citation under the level-1
// subject "Imported" (made when missing): the main record with its title
// continuations and other-authors record, its place at the end of the
// subject's chain, and its author keys in .CAX. Rejected records are logged
// one line each in "Problems" (made empty at the start of every run), on the
// printer and on the screen. A progress screen shows the line counter and
// which of reading, parsing and writing is going on; when the run ends, a
// message box gives the counts and where the rejections were written, and
// waits for any key.
//
// Promises: each citation is filed in an order that leaves every citation
// filed before it complete and chained whenever the run is killed (records
// first, written at reserved numbers, then the link from the previous
// citation, then the subject, then the keys), and every file it touched is
// flushed and synced before the next record is read. The import stops, with a
// message, when the author or journal table has no code left; what was filed
// stays. A failing printer or problems log does not stop it.
//
// Requires: the shell's screen and attributes; a database picked (its groups
// open and the page stack allocated) whenever UseDB exists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "core/exchange/import_filing.h"

namespace medline {

// The menu item's entry procedure.
void ImportFromGratefulMed();

// The text of the message box that closes a run: the counts, and where the
// reasons (the printer sink, described by `printer`) and the texts of the
// rejected records went.
std::string ImportClosingText(const ImportSummary& summary, std::string_view printer);

// The text of the line counter display, "Output File Line: " and the count
// right-aligned in 5 characters (wider counts in full).
std::string LineCounterText(int64_t line_count);

}  // namespace medline
