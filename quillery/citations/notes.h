// The notes screens of a citation: F5 shows the notes, F6 edits them.
//
// The notes are a running text of at most 400 characters (catalog::Notes);
// both screens show it in a five-row text area (rows 13 to 17) of an
// unframed window over rows 12 to 18 titled " Comment ". EditNotes changes
// the notes only when they are filed: with F10, or when the text filled the
// area's last cell (what was typed is kept then, not thrown away). Any other
// ending leaves the notes as they were.
//
// Requires: the screen layer set up (windows, attributes).
#pragma once

#include "core/catalog/record_layouts.h"

namespace citations {

void ShowNotes(const catalog::Notes& notes);

// Edits the notes; when filed text is not empty, sets notes_flag.
void EditNotes(catalog::Notes& notes, bool& notes_flag);

}  // namespace citations
