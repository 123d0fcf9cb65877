// Citation Entry (main-menu item 3): the walk through the subject tree on
// which the user enters new citations under the highlighted subject (Ins),
// browses and edits them (F3), browses and deletes them (Del), or switches to
// Subject Entry (F9) and back; and the new-citation loop.
//
// Promises: every citation filed is complete on disk (records, indexes,
// subject chain) before the next form opens; the cut buffer is emptied when
// the screen is entered and kept across subjects and the switch to Subject
// Entry; after Subject Entry the walk starts again at level 1, since the
// subjects it stood on may be gone. F1 in any form or browse ends the screen
// with the return-to-menu flag.
//
// Requires: the shell's start-up; the database in use, which it tests through
// UseDB itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/catalog/record_layouts.h"
#include "core/screen/keys.h"
#include "quillery/citations/cut_buffer.h"

namespace citations {

// The screen, run by the shell for menu item 3.
screen::ScreenEnd CitationEntry();

// Fills blank forms and files each completed one under subject s (the
// caller's copy S is kept up to date) until Esc or F1.
screen::ScreenEnd EnterCitations(catalog::SubjectRecord& subject, int32_t s, CutBuffer& cut);

// The key-hint line of the citation forms.
inline constexpr std::string_view kFormHint = "<Esc> Exit  F2 Help  F7 Cut  F8 Paste  F10 File";

// The form commands shared by new and stored citations: F5 shows the notes,
// F6 edits them, F7 cuts the citation, F8 pastes the cut buffer (stored: the
// form holds a stored citation). False for any other key.
bool FormCommand(screen::Key key, WorkingCitation& c, CutBuffer& cut, bool stored);

}  // namespace citations
