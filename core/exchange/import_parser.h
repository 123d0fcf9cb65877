// Taking a MEDLINE record text apart into a citation.
//
// ParseImportRecord scans the joined record text for its tags: the first
// author after the first "AU  - ", each author's text up to the next tag of
// any kind, the title after "TI  - " up to where "MH" (when the record has an
// "MH  - " field), else "LA" (when it has "LA  - "), else "SO" first occurs, or
// up to the next tag when one comes first; the source after the "SO  - " that
// follows the title, up to the next tag or the end, taken apart from its end:
// pages, volume, the date's last word, year, journal. Authors and the journal
// become codes through the resolver, which adds table entries for new names;
// authors are resolved as they are cut out, the journal only once every check
// has passed.
//
// A record without "UI  -", with "Eds" anywhere or starting with "*", is
// skipped without a report. A record lacking "AU  - ", "TI  - " or a "SO  - "
// after its title, or whose "TI  - " does not follow its first "AU  - ", is a
// format error found before any name is resolved. Every format error is
// reported through the outcome's printer line, screen line and problems-log
// line; the texts are those of the system and are fixed here.
//
// Author slots are packed: an author text whose name key would be empty
// takes no slot. Authors after the 20th are ignored. Page and year values must
// be decimal integers from 0 to 32767.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/catalog/citation_storage.h"
#include "core/catalog/code_table.h"
#include "core/catalog/record_layouts.h"
#include "core/catalog/title_wrap.h"
#include "core/exchange/import_reader.h"
#include "core/exchange/text_buffer.h"

namespace medline {

inline constexpr int kMaxImportedAuthors = catalog::kMaxAuthors;
inline constexpr int kJournalAbbreviationMax = 20;

// Turns a name into the code of its table entry (authors or journals),
// adding the entry when the name key is new. Returns 0 when the table can take no further entry.
using ResolveCodeFn = std::function<int16_t(catalog::CodeTableKind kind, std::string_view name)>;

// The parse result: the citation (the parser sets the main record's back
// link, authors 1 and 2, the sentinel flag, journal, volume, pages and year,
// the title field left to the filing; the wrapped title; the codes of authors
// 3 to 20; no notes).
struct ParseResult : catalog::Citation {
  bool accepted = false;
  // A format error: reported on the printer, the screen and in the problems log.
  bool format_error = false;
  std::string printer_line;
  // A table could take no new entry: the import must stop.
  bool table_full = false;
  catalog::CodeTableKind full_table = catalog::CodeTableKind::kAuthors;
};

// Parses one record; record_line is the number of the input line that ended it.
ParseResult ParseImportRecord(const TextBuffer& record, int64_t record_line, const ResolveCodeFn& resolve);

// Word-wraps a title into three lines of at most 80 characters.
using catalog::WrapTitle;

// The screen text of a format error (written at row 3, column 1, then a line break).
std::string FormatErrorScreenText(int64_t record_line);
// Writes the problems-log line of a rejected record: its text in pieces of at
// most 255 characters, then CR LF when every piece was written. False on an
// I/O error.
bool WriteProblemsLine(std::FILE* file, const TextBuffer& record);

}  // namespace medline
