// Reading RIS, the tagged exchange format other reference managers write,
// into citations for the import.
//
// A line is "XX  - value" (a two-character tag, two blanks, a hyphen and a
// blank; the blank after the hyphen may be missing on an empty value); a
// line without a tag continues the field before it. A record runs from TY to
// ER. The text is UTF-8 (bytes that are not valid UTF-8 read as Latin-1); a
// byte-order mark is skipped.
//
// The tags taken: TY, AU/A1 (authors: a person "Family, Given" or "Family,",
// a name without a comma a group's), TI/T1 (title),
// JO/JA (journal abbreviation), JF/T2 (journal name), PY/Y1/DA (the year is
// the first four digits), VL, IS, SP, EP, DO, AN (a PMID when it is all
// digits), AB, KW, N1 (the notes). Any other tag (UR among them, and an AN
// that is not a PMID) is kept as read in the side record's RIS fields, which
// the RIS export writes back; so is a TY other than JOUR (BOOK, CHAP ...). The fixed record gets what it can
// hold in code page 437 (authors as "Family Initials", the journal
// abbreviation, the volume as "12(3)", pages and year as numbers, the title
// wrapped into three lines, the notes); the side record gets the rest in
// full (full names, complete title, journal name, issue, pages text, DOI,
// PMID, abstract, keywords). A record without a title or without an author
// is rejected with its reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/catalog/side_store.h"
#include "core/exchange/import_parser.h"
#include "core/exchange/import_reader.h"

namespace exchange {

struct RisRecord {
  std::vector<std::pair<std::string, std::string>> fields;  // tag, value (UTF-8), in order
  int64_t first_line = 0;                                   // the line of its TY
};

// True when the first line that is not blank starts with a TY tag.
bool LooksLikeRis(std::string_view bytes);

// The records of the text; lines outside TY ... ER are ignored. A record
// that the text ends before its ER is kept.
std::vector<RisRecord> ReadRisRecords(std::string_view bytes);

// The same records read one at a time from an input (a file read in
// pieces), so that only one record is held: NextRisRecord gives the next
// one, false at the end of the input. The byte 26 is an ordinary byte here.
struct RisReader {
  explicit RisReader(medline::ImportInput* from);
  medline::ImportInput* input;
  int64_t line_number = 0;
  std::string line;  // the line read last; a TY line that ended the record before it when held
  bool held = false;
};
bool NextRisRecord(RisReader* reader, RisRecord* record);

struct RisCitation {
  medline::ParseResult parsed;  // accepted, or format_error with reason
  catalog::SideRecord side;
  std::string reason;  // why it was rejected
};

// Takes one record apart; names become codes through the resolver.
RisCitation ParseRisRecord(const RisRecord& record, const medline::ResolveCodeFn& resolve);

// "Family, Given Names" as the author table keeps it: "Family GN".
std::string ShortAuthorName(std::string_view full_name);

}  // namespace exchange
