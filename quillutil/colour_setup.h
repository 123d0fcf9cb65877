// Change Colors/ Create CONTROL (utilities menu item 7): the colour dialog on
// a colour display, fixed settings on a monochrome one, and the writing of
// CONTROL and Control.BAK. The new attributes take effect at once.
#pragma once

#include <cstdint>

namespace quillutil {

// attribute(text colour, background) = (t + 16 x b) masked to 7 bits, so a
// background of 16 acts as black.
inline int16_t ColourAttribute(int text, int background) {
  return static_cast<int16_t>((text + 16 * background) & 127);
}

void ColourSetup();

}  // namespace quillutil
