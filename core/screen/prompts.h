// Questions, the key reader and the beep.
//
// OpenQuestion opens a framed window with the lines of a question and leaves
// it open: the caller reads the answer and closes it with CloseWindow.
// AskYesNo does all of it for a single-key answer.
//
// Requires: the attributes (attributes.h) and the window stack (windows.h).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/screen/fields.h"
#include "core/screen/keys.h"

namespace screen {

// The question box near the row (outside 1 to 22 it opens at row 1): lines of
// the text cut at two blanks, centred on column 40, in the normal attribute.
// Returns false when the window could not be opened (the window error has been
// shown and nothing is drawn; CloseWindow still matches it).
bool OpenQuestion(int row, std::string_view text);

// Asks the question at row 12 and reads a one-character answer at (answer_row,
// answer_col) in the normal attribute. Returns "Y", "N", or "" after Esc or
// Enter (with allowed "YyNn" and options kFinishWhenFull, "y" and "n" too).
// When the question box cannot be opened nothing is asked and "" is returned.
std::string AskYesNo(std::string_view question, int answer_row, int answer_col, std::string_view allowed = "YN",
                     int options = kUpperCase | kFinishWhenFull);

// Waits for a key from one of the sets (plain character codes, extended scan
// codes), ignoring all others.
Key GetKey(std::initializer_list<int> plain, std::initializer_list<int> extended_keys);

// Tones of 400, 500, ... 1100 Hz, 10 ms each.
void Beep();

}  // namespace screen
