// The PubMed MEDLINE layout (the .nbib export): records that open with
// "PMID- " (or "PMC - " followed by "PMID- "), four-character tags padded
// with blanks before the hyphen, continuation lines indented by six blanks.
//
// SplitModernRecords and ModernFields take the text apart; ParseModernRecord
// turns the fields of one record into what the fixed records can hold (code
// page 437, cut to the field widths) and the side data that keeps everything
// complete in UTF-8. Nothing here touches a file: filing is the caller's.
//
// Fields: a tag line is up to four letters or digits, blanks, a hyphen and
// usually one blank ("PMID-22664220" and "TI-" are read too); a line that
// starts with a blank continues the field before it, joined with one blank;
// a record ends at a blank line, or where a "PMID-" line follows a PMID.
// Text is UTF-8, Latin-1 where the bytes are not valid UTF-8.
//
// Fixed fields: the title (TI, or BTI for a book) wrapped into three lines;
// authors in their order, persons by their "Last Initials" form (AU; the full
// name FAU where AU is missing), group authors (CN) by their name, each cut
// to 25 characters; the journal by its abbreviation (TA, cut to 20) with its
// full title (JT, cut to 40); the volume "VI(IP)" cut to 10; the pages when
// they are plain numbers up to 32767, an abbreviated last page completed from
// the first (1199-205 is 1199 to 1205); the year as the first four digits of
// DP; the general notes (GN) as the citation's notes, several joined by a
// blank and cut to the notes' 400 characters. A record without a title, or
// without any author, is rejected with its reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog/record_layouts.h"
#include "core/catalog/side_store.h"

namespace catalog {

inline constexpr int kAuthorNameMax = 25;
inline constexpr int kJournalAbbreviationWidth = 20;
inline constexpr int kJournalFullNameWidth = 40;
inline constexpr int kVolumeWidth = 10;

struct ModernField {
  std::string tag;    // "PMID", "FAU", "TI" ...
  std::string value;  // UTF-8, continuation lines joined
};

// True when the line opens a record of the modern layout.
bool IsModernRecordStart(std::string_view line);
// The tag of a tag line ("" when the line is not one) and where its value starts.
std::string_view ModernTag(std::string_view line, size_t* value_start);

// The records of a whole text: each a list of its lines (without line ends).
// Blocks that do not open with "PMID-" or "PMC -" are left out.
std::vector<std::vector<std::string>> SplitModernRecords(std::string_view text);

// The fields of one record's lines, in their order.
std::vector<ModernField> ModernFields(const std::vector<std::string>& lines);

struct ModernCitation {
  bool accepted = false;
  std::string reason;  // why it was rejected
  std::string pmid;    // also in side, kept here for the messages
  // Fixed fields, code page 437.
  TitleLines title;
  std::vector<std::string> author_names;  // every author, in order
  std::string journal_abbreviation;
  std::string journal_full_name;
  std::string volume;
  int16_t first_page = 0;
  int16_t last_page = 0;
  int16_t year = 0;
  std::string notes;  // the general notes (GN), joined by blanks; empty: none
  SideRecord side;    // side.record is left 0
};

ModernCitation ParseModernRecord(const std::vector<ModernField>& fields);

// The pages of a pagination text that fit the fixed record (0 = none).
void FixedPages(std::string_view pages, int16_t* first, int16_t* last);
// The year of a publication date text: its first four characters when they
// are digits, else 0.
int16_t YearOfDate(std::string_view date);

// How a rejected record is named in messages: "PMID n", else "PMC n", else "a
// record without PMID".
std::string ModernRecordName(const ModernCitation& citation);

}  // namespace catalog
