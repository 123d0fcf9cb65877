/*
 * Moves records between their byte images on disk and their structs, one field at a time, through
 * the little-endian helpers and the strings' own Load and Store. The Load and Store of a layout
 * use the same offsets, so a change to one needs the same change in the other. Load accepts
 * whatever the bytes hold: kinds, links, codes and status are not checked. Callers tell records in
 * use from others with the tests at the end.
 */
#include "core/catalog/record_layouts.h"

#include <algorithm>

#include "core/platform/le_bytes.h"

namespace catalog {

namespace le = platform::le;

// Two bytes per slot: slot 17, the code of author 20, is at bytes 34 and 35, the end of the
// 36-byte block.
void OtherAuthors::Load(const uint8_t* in) {
  for (int i = 0; i < kOtherAuthorSlots; ++i) codes[i] = le::GetI16(in + 2 * i);
}

void OtherAuthors::Store(uint8_t* out) const {
  for (int i = 0; i < kOtherAuthorSlots; ++i) le::PutI16(out + 2 * i, codes[i]);
}

// The lines are 81 bytes apart because a length byte precedes the 80 characters.
void TitleLines::Load(const uint8_t* in) {
  lines[0].Load(in + title_lines_offset::kLine1);
  lines[1].Load(in + title_lines_offset::kLine2);
  lines[2].Load(in + title_lines_offset::kLine3);
}

void TitleLines::Store(uint8_t* out) const {
  lines[0].Store(out + title_lines_offset::kLine1);
  lines[1].Store(out + title_lines_offset::kLine2);
  lines[2].Store(out + title_lines_offset::kLine3);
}

// A text that fills all 400 bytes has no 255 after it; find then returns the end and the whole
// array is taken.
std::string Notes::Text() const {
  auto end = std::find(bytes.begin(), bytes.end(), kNotesEnd);
  return std::string(bytes.begin(), end);
}

void Notes::SetText(std::string_view text) {
  // Clearing first keeps the tail of a longer earlier text from showing behind a shorter new one.
  Clear();
  size_t n = std::min(text.size(), bytes.size());
  for (size_t i = 0; i < n; ++i) {
    // Where char is signed, byte 255 reads as -1 and would not match kNotesEnd without the cast.
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == kNotesEnd) break;
    bytes[i] = c;
  }
}

// Bytes behind the first 255 are kept as read. Text ignores them, but operator== compares them, so
// two Notes with equal text can still differ.
void Notes::Load(const uint8_t* in) { std::copy(in, in + kNotesLength, bytes.begin()); }

void Notes::Store(uint8_t* out) const { std::copy(bytes.begin(), bytes.end(), out); }

// Reading a continuation record through this layout gives meaningless fields: its next link, for
// one, lands in subject. Test IsMainCitationRecord before using the others.
void CitationRecord::Load(const uint8_t* in) {
  namespace o = citation_offset;
  kind = le::GetU8(in + o::kKind);
  back_link = le::GetI32(in + o::kBackLink);
  subject = le::GetI32(in + o::kSubject);
  title.Load(in + o::kTitle);
  first_title_continuation = le::GetI32(in + o::kFirstTitleContinuation);
  author1 = le::GetI16(in + o::kAuthor1);
  author2 = le::GetI16(in + o::kAuthor2);
  other_authors = le::GetI32(in + o::kOtherAuthors);
  sentinel = le::GetU8(in + o::kSentinel);
  journal = le::GetI16(in + o::kJournal);
  volume.Load(in + o::kVolume);
  first_page = le::GetI16(in + o::kFirstPage);
  last_page = le::GetI16(in + o::kLastPage);
  year = le::GetI16(in + o::kYear);
  first_notes = le::GetI32(in + o::kFirstNotes);
  next_citation = le::GetI32(in + o::kNextCitation);
  previous_citation = le::GetI32(in + o::kPreviousCitation);
  // The sixth keyword is at 134 + 10 = 144, the last two bytes of the 146.
  for (int i = 0; i < kKeywordSlots; ++i) keywords[i] = le::GetI16(in + o::kKeywords + 2 * i);
}

// The fields cover the record without a gap, so no filling is needed as in the two layouts below.
// kind and back_link are written as held; both must be 0 for the record to count as a main record.
void CitationRecord::Store(uint8_t* out) const {
  namespace o = citation_offset;
  le::PutU8(out + o::kKind, kind);
  le::PutI32(out + o::kBackLink, back_link);
  le::PutI32(out + o::kSubject, subject);
  title.Store(out + o::kTitle);
  le::PutI32(out + o::kFirstTitleContinuation, first_title_continuation);
  le::PutI16(out + o::kAuthor1, author1);
  le::PutI16(out + o::kAuthor2, author2);
  le::PutI32(out + o::kOtherAuthors, other_authors);
  le::PutU8(out + o::kSentinel, sentinel);
  le::PutI16(out + o::kJournal, journal);
  volume.Store(out + o::kVolume);
  le::PutI16(out + o::kFirstPage, first_page);
  le::PutI16(out + o::kLastPage, last_page);
  le::PutI16(out + o::kYear, year);
  le::PutI32(out + o::kFirstNotes, first_notes);
  le::PutI32(out + o::kNextCitation, next_citation);
  le::PutI32(out + o::kPreviousCitation, previous_citation);
  for (int i = 0; i < kKeywordSlots; ++i) le::PutI16(out + o::kKeywords + 2 * i, keywords[i]);
}

// Title continuations and notes share this layout, so the caller has to look at kind to know which
// chain it is reading.
void ContinuationRecord::Load(const uint8_t* in) {
  namespace o = continuation_offset;
  kind = le::GetU8(in + o::kKind);
  back_link = le::GetI32(in + o::kBackLink);
  next_link = le::GetI32(in + o::kNextLink);
  text.Load(in + o::kText);
}

void ContinuationRecord::Store(uint8_t* out) const {
  namespace o = continuation_offset;
  le::PutU8(out + o::kKind, kind);
  le::PutI32(out + o::kBackLink, back_link);
  le::PutI32(out + o::kNextLink, next_link);
  text.Store(out + o::kText);
  // Clears the 56 bytes from 90 on, so that earlier contents of the buffer do not reach the file.
  std::fill(out + o::kUnused, out + kCitationRecordLength, uint8_t{0});
}

void OtherAuthorsRecord::Load(const uint8_t* in) {
  namespace o = other_authors_offset;
  kind = le::GetU8(in + o::kKind);
  // The main record's number is at offset 1, where a main record has its 0 back link.
  main_record = le::GetI32(in + o::kMainRecord);
  authors.Load(in + o::kCodes);
}

void OtherAuthorsRecord::Store(uint8_t* out) const {
  namespace o = other_authors_offset;
  le::PutU8(out + o::kKind, kind);
  le::PutI32(out + o::kMainRecord, main_record);
  authors.Store(out + o::kCodes);
  // The 18 codes end at 5 + 36 = 41; the 105 bytes after them are cleared.
  std::fill(out + o::kUnused, out + kCitationRecordLength, uint8_t{0});
}

void AuthorRecord::Load(const uint8_t* in) {
  namespace o = code_entry_offset;
  free_link = le::GetI32(in + o::kFreeLink);
  status = le::GetU8(in + o::kStatus);
  code = le::GetI16(in + o::kCode);
  name.Load(in + o::kName);
}

// free_link is written as held, so it must be 0 for IsRecordInUse to accept the stored record.
void AuthorRecord::Store(uint8_t* out) const {
  namespace o = code_entry_offset;
  le::PutI32(out + o::kFreeLink, free_link);
  le::PutU8(out + o::kStatus, status);
  le::PutI16(out + o::kCode, code);
  name.Store(out + o::kName);
}

// Same offsets as an author record; only the string is shorter, so the record ends at 7 + 19 = 26
// instead of 33.
void KeyRecord::Load(const uint8_t* in) {
  namespace o = code_entry_offset;
  free_link = le::GetI32(in + o::kFreeLink);
  status = le::GetU8(in + o::kStatus);
  code = le::GetI16(in + o::kCode);
  phrase.Load(in + o::kName);
}

void KeyRecord::Store(uint8_t* out) const {
  namespace o = code_entry_offset;
  le::PutI32(out + o::kFreeLink, free_link);
  le::PutU8(out + o::kStatus, status);
  le::PutI16(out + o::kCode, code);
  phrase.Store(out + o::kName);
}

// The abbreviation takes 21 bytes from 7, which puts the full name at 28 and the end at 28 + 41 =
// 69.
void JournalRecord::Load(const uint8_t* in) {
  namespace o = code_entry_offset;
  free_link = le::GetI32(in + o::kFreeLink);
  status = le::GetU8(in + o::kStatus);
  code = le::GetI16(in + o::kCode);
  abbreviation.Load(in + journal_offset::kAbbreviation);
  full_name.Load(in + journal_offset::kFullName);
}

void JournalRecord::Store(uint8_t* out) const {
  namespace o = code_entry_offset;
  le::PutI32(out + o::kFreeLink, free_link);
  le::PutU8(out + o::kStatus, status);
  le::PutI16(out + o::kCode, code);
  abbreviation.Store(out + journal_offset::kAbbreviation);
  full_name.Store(out + journal_offset::kFullName);
}

void SubjectRecord::Load(const uint8_t* in) {
  namespace o = subject_offset;
  free_link = le::GetI32(in + o::kFreeLink);
  level = le::GetI16(in + o::kLevel);
  name.Load(in + o::kName);
  parent = le::GetI32(in + o::kParent);
  first_child = le::GetI32(in + o::kFirstChild);
  next_sibling = le::GetI32(in + o::kNextSibling);
  previous_sibling = le::GetI32(in + o::kPreviousSibling);
  first_citation = le::GetI32(in + o::kFirstCitation);
  last_citation = le::GetI32(in + o::kLastCitation);
}

// Only this one record is written. Linking a subject in or out also changes the links held by its
// siblings, and by the parent when the first child changes, and those records need a Store of
// their own.
void SubjectRecord::Store(uint8_t* out) const {
  namespace o = subject_offset;
  le::PutI32(out + o::kFreeLink, free_link);
  le::PutI16(out + o::kLevel, level);
  name.Store(out + o::kName);
  le::PutI32(out + o::kParent, parent);
  le::PutI32(out + o::kFirstChild, first_child);
  le::PutI32(out + o::kNextSibling, next_sibling);
  le::PutI32(out + o::kPreviousSibling, previous_sibling);
  le::PutI32(out + o::kFirstCitation, first_citation);
  le::PutI32(out + o::kLastCitation, last_citation);
}

// The name takes 9 bytes from 4 and the drive 2 from 13, which makes 15.
void DatabaseListRecord::Load(const uint8_t* in) {
  namespace o = database_list_offset;
  free_link = le::GetI32(in + o::kFreeLink);
  name.Load(in + o::kName);
  drive.Load(in + o::kDrive);
}

void DatabaseListRecord::Store(uint8_t* out) const {
  namespace o = database_list_offset;
  le::PutI32(out + o::kFreeLink, free_link);
  name.Store(out + o::kName);
  drive.Store(out + o::kDrive);
}

// Both fields are needed: a free record that links to record 256 starts with the bytes 0, 1, 0, 0,
// so its kind reads as 0 and only back_link shows that it is free.
bool IsMainCitationRecord(const CitationRecord& record) { return record.kind == kKindMain && record.back_link == 0; }

// Not for citation records: a continuation in use has a non-zero kind in byte 0 and would be taken
// for a free record.
bool IsRecordInUse(const uint8_t* record) { return le::GetI32(record) == 0; }

}  // namespace catalog
