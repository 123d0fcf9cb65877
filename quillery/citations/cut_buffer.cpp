/*
 * Carries one citation between forms: CutCitation fills the buffer and PasteCitation copies it
 * over the form's working citation. Whether it holds anything is read from the record's own bytes,
 * so no separate flag has to be kept in step. Pasting relies on the links that cutting zeroed: a
 * citation not yet stored keeps the zeros, while a stored one gets its own links back.
 */
#include "quillery/citations/cut_buffer.h"

#include <algorithm>
#include <array>

#include "core/screen/prompts.h"
#include "core/screen/windows.h"

namespace citations {

void CutBuffer::Clear() {
  uint8_t zeros[catalog::kCitationRecordLength] = {};
  record.Load(zeros);
  uint8_t title_zeros[catalog::kTitleLinesLength] = {};
  title.Load(title_zeros);
  notes.Clear();
}

// Only the record counts: a title or notes beside an all-zero record still leave the buffer empty.
bool CutBuffer::Empty() const {
  std::array<uint8_t, catalog::kCitationRecordLength> bytes{};
  record.Store(bytes.data());
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

void CutCitation(CutBuffer& cut, const catalog::CitationRecord& record, const catalog::TitleLines& title,
                 const catalog::Notes& notes) {
  // The question is put only when something would be lost; any answer but "Y" leaves the buffer as
  // it was.
  if (!cut.Empty() && screen::AskYesNo("Overwrite current data in the Cut Buffer? (Y/N)", 14, 40) != "Y") return;
  cut.record = record;
  cut.title = title;
  cut.notes = notes;
  cut.record.subject = 0;
  cut.record.first_title_continuation = 0;
  cut.record.other_authors = 0;
  cut.record.first_notes = 0;
  cut.record.next_citation = 0;
  cut.record.previous_citation = 0;
  ShowCutBufferMark();
}

bool PasteCitation(const CutBuffer& cut, WorkingCitation& c, bool stored) {
  if (cut.Empty()) {
    screen::ShowMessage(14, "There is no record to paste");
    return false;
  }
  // Saved first, because the next assignment replaces the whole record, links included.
  catalog::CitationRecord own = c.record;
  c.record = cut.record;
  c.title = cut.title;
  c.notes = cut.notes;
  // A first byte of zero or kNotesEnd means there is no text to file.
  uint8_t first = c.notes.bytes[0];
  c.notes_flag = first != 0 && first != catalog::kNotesEnd;
  if (stored) {
    c.record.subject = own.subject;
    c.record.next_citation = own.next_citation;
    c.record.previous_citation = own.previous_citation;
    c.record.first_title_continuation = own.first_title_continuation;
    c.record.other_authors = own.other_authors;
    c.record.first_notes = own.first_notes;
    // The citation keeps its notes chain, so its notes are filed again, if
    // need be as an empty text, rather than left as they were on disk.
    if (own.first_notes != 0) c.notes_flag = true;
  }
  return true;
}

}  // namespace citations
