// The text-area editor: a rectangle of whole 80-column screen rows in which
// titles (three rows) and notes (five rows) are typed.
//
// The area's text is the characters of its screen cells; the editor keeps no
// text between calls, so whatever stands in the area when EditTextArea starts
// is the text being edited, and nothing is stored until a caller reads the
// area back with ReadTextArea. Characters are written in the console's current
// text attribute.
//
// Layout rules the editor keeps after every key: a word (a run of non-blank
// cells) never runs over the end of a row, except a word longer than a whole
// row, which fills its row to column 80 and goes on at column 1 of the next;
// so column 80 of a row is blank unless such a word passes through it. A word
// that no longer fits its row moves, with the text after it on that row, to
// the start of the next row, and what that row cannot hold moves on in turn.
// Typing that would push text past the last cell of the area is refused, so
// text is never lost off the end and always keeps its order. Runs of blanks
// inside a row shrink to one blank (a blank in column 1 stays).
//
// Requires the platform machine (cells, keyboard, console attribute).
#pragma once

#include <array>
#include <cstdint>

#include "core/screen/keys.h"

namespace citations {

inline constexpr int kTextAreaColumns = 80;
inline constexpr int kTextBufferLength = 400;
inline constexpr uint8_t kTextEnd = 255;

// A read-back or display buffer: the text from position 1, then kTextEnd in
// every position after it; a buffer whose first byte is kTextEnd is empty.
using TextBuffer = std::array<uint8_t, kTextBufferLength>;

// How EditTextArea ended: the key that ended it, or kAreaFilled when the
// editor ended by itself because the last cell of the area got a character:
// the key typed then may be any character, and its code must not be taken for
// a command. No key of the keyboard has kAreaFilled's code.
inline constexpr screen::Key kAreaFilled{512};

// Edits rows top .. top + rows - 1 from the area's top-left cell and returns
// how it ended. Enter on the last row, Up on the top row, Down on the last
// row, F5 to F8, F10, PgUp, PgDn and Esc end it (Esc first blanks the area);
// a filled last cell ends it with kAreaFilled. Except after Esc, PgUp and
// PgDn, runs of blanks are collapsed before it returns.
screen::Key EditTextArea(int top, int rows);

// Reads the area's cells, 80 per row, into the buffer (blanks first, then the
// cells, then every trailing blank turned into kTextEnd). With collapse set,
// runs of blanks, also those across a row end, shrink to one blank.
void ReadTextArea(TextBuffer& buffer, bool collapse, int top, int rows);

// Writes the buffer's text into the area from its top-left cell as if typed in
// insert mode (words wrapped at column 80; character 13 goes to the next row;
// other characters outside 32..127 are passed over). Text that does not fit
// the area is not shown; the area's last cell is never written.
void ShowText(const TextBuffer& buffer, int top, int rows);

}  // namespace citations
