// Record layouts of a database's five data files and of the database catalog.
//
// This module owns the byte layout of every record the catalog and the modules
// read and write: the citation file's main and continuation records, the
// author, keyword, journal and subject records, and the catalog record of
// DBList and UseDB; and the working parts of a citation beside its main record
// (title lines, other authors, the notes buffer). Each layout is a plain
// struct whose Load and Store read and write every field at its named offset,
// little-endian, one field at a time; no struct is ever copied as a whole.
// Strings are platform::PString<N> (n + 1 bytes on disk): a length byte above
// N read from disk is cut to N, and a longer value is cut when assigned.
// Load and Store require a buffer of at least the layout's length.
//
// Integers are little-endian; int16 / int32 are signed, byte unsigned. A record
// reference is an int32 record number of the named data file, 0 = none. A code
// is an int16 1..32767, 0 = none. The first four bytes of every record are the
// word through which the data file chains its free records; a record in use
// keeps them 0, except a citation record, whose test is IsMainCitationRecord.
//
// Citation file .CIT, 146-byte records; byte 0 is the kind of the record.
// Main record (kind 0):
//   offset size type        meaning
//        0    1 byte        kind 0
//        1    4 int32       0 in a main record
//        5    4 int32       SubjectRecord under which the citation is filed
//        9   81 string[80]  title line 1
//       90    4 int32       first title continuation record (line 2), 0 = none
//       94    2 int16       author 1 code
//       96    2 int16       author 2 code
//       98    4 int32       other-authors record, 0 = none
//      102    1 byte        sentinel-article flag, 0 no / 1 yes
//      103    2 int16       journal code
//      105   11 string[10]  volume (free text)
//      116    2 int16       first page, 0 = none
//      118    2 int16       last page, 0 = none
//      120    2 int16       year, 0 = none
//      122    4 int32       first notes record, 0 = none
//      126    4 int32       next citation under the same subject, 0 = last
//      130    4 int32       previous citation under the same subject, 0 = first
//      134   12 6 x int16   keyword codes 1..6, 0 = empty slot
// Title continuation (kind 2) and notes record (kind 3):
//        0    1 byte        kind 2 or 3
//        1    4 int32       previous record of its chain (the main record first)
//        5    4 int32       next record of its chain, 0 at its end
//        9   81 string[80]  title line 2 or 3 / up to 80 characters of notes
//       90   56 bytes       not used (written as 0)
// Other-authors record (kind 4):
//        0    1 byte        kind 4
//        1    4 int32       the main record
//        5   36 18 x int16  codes of authors 3..20, 0 = empty slot
//       41  105 bytes       not used (written as 0)
//
// AuthorRecord, .AU, 33 bytes:        KeyRecord, .Key, 26 bytes:
//        0    4 int32       0                 0    4 int32       0
//        4    1 byte        status, 1 active  4    1 byte        status
//        5    2 int16       author code       5    2 int16       keyword code
//        7   26 string[25]  author name       7   19 string[18]  key phrase
//
// JournalRecord, .Jnl, 69 bytes:
//        0    4 int32       0
//        4    1 byte        status, 1 = active
//        5    2 int16       journal code
//        7   21 string[20]  journal abbreviation
//       28   41 string[40]  full journal name
//
// SubjectRecord, .Sbj, 46 bytes (each level a doubly linked list of siblings):
//        0    4 int32       0
//        4    2 int16       level: 1 at the top, the parent's level + 1 below
//        6   16 string[15]  subject name
//       22    4 int32       parent subject, 0 at level 1
//       26    4 int32       first subject of its sub-level, 0 = none
//       30    4 int32       next sibling, 0 = none
//       34    4 int32       previous sibling, 0 = none
//       38    4 int32       first citation (main record) filed under it
//       42    4 int32       last citation filed under it
//
// DatabaseListRecord, DBList and UseDB, 15 bytes:
//        0    4 int32       0
//        4    9 string[8]   database name
//       13    2 string[1]   drive letter of the database's files, A..E
//
// Working parts of a citation (held in memory and in the cut buffer):
//   TitleLines   243 bytes: 3 x string[80] at 0, 81, 162
//   OtherAuthors  36 bytes: 18 x int16, authors 3..20 (also offset 5 of kind 4)
//   Notes        400 bytes: the text from position 1, byte 255 after it
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/le_bytes.h"
#include "core/platform/pstring.h"

namespace catalog {

inline constexpr int kCitationRecordLength = 146;
inline constexpr int kAuthorRecordLength = 33;
inline constexpr int kKeyRecordLength = 26;
inline constexpr int kJournalRecordLength = 69;
inline constexpr int kSubjectRecordLength = 46;
inline constexpr int kDatabaseListRecordLength = 15;
inline constexpr int kTitleLinesLength = 243;
inline constexpr int kOtherAuthorsLength = 36;
inline constexpr int kNotesLength = 400;

// Kinds of the records of the citation file (byte 0).
inline constexpr uint8_t kKindMain = 0;
inline constexpr uint8_t kKindTitleContinuation = 2;
inline constexpr uint8_t kKindNotes = 3;
inline constexpr uint8_t kKindOtherAuthors = 4;

inline constexpr uint8_t kStatusActive = 1;
inline constexpr int16_t kTopLevel = 1;

inline constexpr int kTitleLineMax = 80;
inline constexpr int kTitleLineCount = 3;
inline constexpr int kMaxTitleContinuations = 2;
inline constexpr int kKeywordSlots = 6;
inline constexpr int kOtherAuthorSlots = 18;
inline constexpr int kMaxAuthors = 20;
inline constexpr int kNotesPerRecord = 80;
inline constexpr int kMaxNotesRecords = 5;
inline constexpr uint8_t kNotesEnd = 255;

namespace citation_offset {
inline constexpr int kKind = 0;
inline constexpr int kBackLink = 1;
inline constexpr int kSubject = 5;
inline constexpr int kTitle = 9;
inline constexpr int kFirstTitleContinuation = 90;
inline constexpr int kAuthor1 = 94;
inline constexpr int kAuthor2 = 96;
inline constexpr int kOtherAuthors = 98;
inline constexpr int kSentinel = 102;
inline constexpr int kJournal = 103;
inline constexpr int kVolume = 105;
inline constexpr int kFirstPage = 116;
inline constexpr int kLastPage = 118;
inline constexpr int kYear = 120;
inline constexpr int kFirstNotes = 122;
inline constexpr int kNextCitation = 126;
inline constexpr int kPreviousCitation = 130;
inline constexpr int kKeywords = 134;
}  // namespace citation_offset

namespace continuation_offset {
inline constexpr int kKind = 0;
inline constexpr int kBackLink = 1;
inline constexpr int kNextLink = 5;
inline constexpr int kText = 9;
inline constexpr int kUnused = 90;
}  // namespace continuation_offset

namespace other_authors_offset {
inline constexpr int kKind = 0;
inline constexpr int kMainRecord = 1;
inline constexpr int kCodes = 5;
inline constexpr int kUnused = 41;
}  // namespace other_authors_offset

// Author, keyword and journal records share their first three fields.
namespace code_entry_offset {
inline constexpr int kFreeLink = 0;
inline constexpr int kStatus = 4;
inline constexpr int kCode = 5;
inline constexpr int kName = 7;
}  // namespace code_entry_offset

namespace journal_offset {
inline constexpr int kAbbreviation = code_entry_offset::kName;
inline constexpr int kFullName = 28;
}  // namespace journal_offset

namespace subject_offset {
inline constexpr int kFreeLink = 0;
inline constexpr int kLevel = 4;
inline constexpr int kName = 6;
inline constexpr int kParent = 22;
inline constexpr int kFirstChild = 26;
inline constexpr int kNextSibling = 30;
inline constexpr int kPreviousSibling = 34;
inline constexpr int kFirstCitation = 38;
inline constexpr int kLastCitation = 42;
}  // namespace subject_offset

namespace database_list_offset {
inline constexpr int kFreeLink = 0;
inline constexpr int kName = 4;
inline constexpr int kDrive = 13;
}  // namespace database_list_offset

namespace title_lines_offset {
inline constexpr int kLine1 = 0;
inline constexpr int kLine2 = 81;
inline constexpr int kLine3 = 162;
}  // namespace title_lines_offset

// The codes of authors 3 to 20; slot 0 is author 3.
struct OtherAuthors {
  std::array<int16_t, kOtherAuthorSlots> codes{};

  void Load(const uint8_t* in);
  void Store(uint8_t* out) const;
  bool operator==(const OtherAuthors&) const = default;
};

// Title lines 1 to 3 of a citation; lines[0] is line 1.
struct TitleLines {
  std::array<platform::PString<kTitleLineMax>, kTitleLineCount> lines;

  void Load(const uint8_t* in);
  void Store(uint8_t* out) const;
};

// The notes text: bytes[0] is position 1; every byte after the text is 255.
// A new Notes is empty (all 255).
struct Notes {
  std::array<uint8_t, kNotesLength> bytes;

  Notes() { Clear(); }
  void Clear() { bytes.fill(kNotesEnd); }
  // The text up to the first 255 byte.
  std::string Text() const;
  // Sets the text, cut to 400 bytes, with 255 after it. A 255 byte inside the
  // text ends it there.
  void SetText(std::string_view text);
  bool Empty() const { return bytes[0] == kNotesEnd; }

  void Load(const uint8_t* in);
  void Store(uint8_t* out) const;
  bool operator==(const Notes&) const = default;
};

// The main record of a citation (kind 0). Load reads every field of the
// 146 bytes whatever the kind byte holds; Store writes all 146 bytes.
struct CitationRecord {
  uint8_t kind = kKindMain;
  int32_t back_link = 0;  // always 0 in a main record
  int32_t subject = 0;
  platform::PString<80> title;
  int32_t first_title_continuation = 0;
  int16_t author1 = 0;
  int16_t author2 = 0;
  int32_t other_authors = 0;
  uint8_t sentinel = 0;
  int16_t journal = 0;
  platform::PString<10> volume;
  int16_t first_page = 0;
  int16_t last_page = 0;
  int16_t year = 0;
  int32_t first_notes = 0;
  int32_t next_citation = 0;
  int32_t previous_citation = 0;
  std::array<int16_t, kKeywordSlots> keywords{};

  void Load(const uint8_t* in);
  void Store(uint8_t* out) const;
};

// A title continuation record (kind 2) or a notes record (kind 3): one link
// of a chain hanging from a main record.
struct ContinuationRecord {
  uint8_t kind = kKindTitleContinuation;
  int32_t back_link = 0;
  int32_t next_link = 0;
  platform::PString<80> text;

  void Load(const uint8_t* in);
  // Writes all 146 bytes; the unused bytes 90..145 as 0.
  void Store(uint8_t* out) const;
};

// The record holding the codes of authors 3 to 20 (kind 4).
struct OtherAuthorsRecord {
  uint8_t kind = kKindOtherAuthors;
  int32_t main_record = 0;
  OtherAuthors authors;

  void Load(const uint8_t* in);
  // Writes all 146 bytes; the unused bytes 41..145 as 0.
  void Store(uint8_t* out) const;
};

struct AuthorRecord {
  int32_t free_link = 0;
  uint8_t status = 0;
  int16_t code = 0;
  platform::PString<25> name;

  void Load(const uint8_t* in);
  void Store(uint8_t* out) const;
};

struct KeyRecord {
  int32_t free_link = 0;
  uint8_t status = 0;
  int16_t code = 0;
  platform::PString<18> phrase;

  void Load(const uint8_t* in);
  void Store(uint8_t* out) const;
};

struct JournalRecord {
  int32_t free_link = 0;
  uint8_t status = 0;
  int16_t code = 0;
  platform::PString<20> abbreviation;
  platform::PString<40> full_name;

  void Load(const uint8_t* in);
  void Store(uint8_t* out) const;
};

struct SubjectRecord {
  int32_t free_link = 0;
  int16_t level = 0;
  platform::PString<15> name;
  int32_t parent = 0;
  int32_t first_child = 0;
  int32_t next_sibling = 0;
  int32_t previous_sibling = 0;
  int32_t first_citation = 0;
  int32_t last_citation = 0;

  void Load(const uint8_t* in);
  void Store(uint8_t* out) const;
};

struct DatabaseListRecord {
  int32_t free_link = 0;
  platform::PString<8> name;
  platform::PString<1> drive;

  void Load(const uint8_t* in);
  void Store(uint8_t* out) const;
};

// True for a main citation record in use: byte 0 is 0 and the int32 at
// offset 1 is 0. Continuation records have a non-zero kind; a free record
// holds the number of the next free record (never 0) in its first four bytes,
// so that either byte 0 or bytes 1..3 are non-zero. `record` holds 146 bytes.
// (Inline: a scan tests every record of the file.)
inline bool IsMainCitationRecord(const uint8_t* record) {
  return platform::le::GetU8(record + citation_offset::kKind) == kKindMain &&
         platform::le::GetI32(record + citation_offset::kBackLink) == 0;
}
bool IsMainCitationRecord(const CitationRecord& record);

// True for a record in use of every other layout (authors, keywords,
// journals, subjects, DBList): its first four bytes are 0.
bool IsRecordInUse(const uint8_t* record);

}  // namespace catalog
