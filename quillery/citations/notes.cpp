/*
 * Shows a citation's notes or lets the user edit them, both in the same window with help rows
 * beneath it. The text being edited exists only as characters in the screen cells: ShowText puts
 * it there, EditTextArea changes it in place and ReadTextArea takes it back. The window therefore
 * has to be open before the first of these and stay open until the last has finished.
 */
#include "quillery/citations/notes.h"

#include "core/platform/keyboard.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/keys.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "quillery/citations/text_area.h"

namespace citations {

namespace {

constexpr int kWindowTop = 12;
constexpr int kWindowHeight = 7;
constexpr int kAreaTop = 13;
// Five rows of 80 cells make 400, exactly the length of the notes buffer, so reading the area back
// covers every cell.
constexpr int kAreaRows = 5;
constexpr int kHelpTop = 19;
constexpr int kHelpRows = 5;
constexpr int kMessageRow = 12;

// Clears rows 19 to 23, which lie just below the comment window's rows 12 to 18.
void BlankHelpRows() { screen::FillBox(kHelpTop, 1, kHelpRows, platform::Columns(), screen::Attr().normal, ' '); }

void OpenCommentWindow() {
  int normal = screen::Attr().normal;
  screen::OpenWindow(kWindowTop, 1, kWindowHeight, platform::Columns(), normal, normal, screen::kNoFrame);
  screen::FrameTitle(" Comment ", screen::kTitleCentred, screen::kTopEdge);
}

// Reads keys until an Esc has been read with no further key waiting.
void WaitForEscKey() {
  for (;;) {
    platform::KeyEvent key = platform::ReadKey();
    if (!key.extended && key.ch == screen::kEscKey && !platform::KeyPressed()) return;
  }
}

}  // namespace

void ShowNotes(const catalog::Notes& notes) {
  if (notes.Empty()) {
    screen::ShowMessage(kMessageRow, "There is no comment for this record");
    return;
  }
  OpenCommentWindow();
  BlankHelpRows();
  ShowText(notes.bytes, kAreaTop, kAreaRows);
  screen::WriteCentred(21, 40, 40, screen::Attr().normal, "Press <Esc> to continue");
  WaitForEscKey();
  screen::CloseWindow();
}

void EditNotes(catalog::Notes& notes, bool& notes_flag) {
  int normal = screen::Attr().normal;
  BlankHelpRows();
  screen::WriteCentred(20, 40, 40, normal, "Enter up to 400 characters of notes.");
  screen::WriteCentred(21, 40, 40, normal, "Do not leave two spaces adjacent.");
  screen::ShowHintLine("<PgUp> Exit Comment  <F10> File Comment");
  OpenCommentWindow();
  // The editor starts from whatever stands in the cells, so existing notes must be drawn before it
  // is called.
  if (!notes.Empty()) ShowText(notes.bytes, kAreaTop, kAreaRows);
  screen::ShowCursor();
  screen::SetCursor(kAreaTop, 1);
  screen::Key end = EditTextArea(kAreaTop, kAreaRows);
  // A filled area files what was typed, as F10 would: the key that filled it
  // is an ordinary character, and dropping the text would lose it.
  if (end == screen::ExtendedKey(platform::scan::kF10) || end == kAreaFilled) {
    // Must come before CloseWindow, while the cells still hold the typed text. Esc blanks the area
    // but does not reach this call, so the stored notes survive it.
    ReadTextArea(notes.bytes, true, kAreaTop, kAreaRows);
    // The flag is only ever set here: filing an empty text empties the notes but leaves the flag
    // as the caller had it.
    if (!notes.Empty()) notes_flag = true;
  }
  screen::HideCursor();
  screen::CloseWindow();
}

}  // namespace citations
