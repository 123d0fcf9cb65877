// The cut buffer of the Citation Entry screen: one citation's main record,
// title lines and notes, carried from one form to another.
//
// The buffer is empty when its record is all zero bytes. Cutting copies the
// citation and clears the buffer's links (subject, title continuation, other
// authors, notes, next and previous citation), so that a paste never brings
// another citation's records along; the citation cut is not changed. The
// other authors are not carried. Pasting into a stored citation keeps that
// citation's own subject and chain links and its title, other-authors and
// notes links, so that its records are reused when it is filed again.
//
// Requires: the screen set up (questions, messages, row 24).
#pragma once

#include "core/catalog/record_layouts.h"
#include "quillery/citations/citation_form.h"

namespace citations {

struct CutBuffer {
  catalog::CitationRecord record;
  catalog::TitleLines title;
  catalog::Notes notes;

  CutBuffer() { Clear(); }
  void Clear();
  bool Empty() const;
};

// Copies the citation into the buffer, asking first when it is not empty.
void CutCitation(CutBuffer& cut, const catalog::CitationRecord& record, const catalog::TitleLines& title,
                 const catalog::Notes& notes);

// Copies the buffer into the form's citation (`stored`: the form holds a
// citation from the file). False, after its message, when the buffer is empty.
bool PasteCitation(const CutBuffer& cut, WorkingCitation& c, bool stored);

}  // namespace citations
