// How a cell's BIOS attribute looks on a curses terminal.
//
// The attribute byte holds the foreground in bits 0-3 (bit 3 intensity), the
// background in bits 4-6 and blink in bit 7. The BIOS colour order is blue =
// 1, green = 2, red = 4; curses has red = 1, green = 2, blue = 4, so red and
// blue trade places. Three ways of showing it, picked by what the terminal
// offers:
//   kSixteen  16 foregrounds (8 to 15 bright) on 8 backgrounds, one colour
//             pair each: pairs 1 to 128;
//   kEight    8 foregrounds, intensity as bold; the 64 combinations use pairs
//             0 to 63, pair 0 (the terminal's default pair) being white on
//             black, the most common attribute, and black on black taking
//             its number;
//   kMono     the monochrome adapter: intensity as bold, foreground 1 as
//             underline, background 7 as reverse, black on black (any
//             intensity) as blank.
// Blink is blink in every mode. Pure functions; the backend does the drawing.
#pragma once

#include <cstdint>

namespace platform {

enum class ColourMode { kSixteen, kEight, kMono };

struct CellLook {
  int pair = 0;  // curses colour pair (kMono: 0)
  bool bold = false, underline = false, reverse = false, blink = false;
  bool blank = false;  // the character is not shown
};

// The curses colour number of a BIOS colour 0 to 7.
inline int CursesColour(int bios) { return ((bios & 1) << 2) | (bios & 2) | ((bios & 4) >> 2); }

// The pair of a foreground and background in the given colour mode (fg 0 to
// 15 in kSixteen, 0 to 7 in kEight; bg 0 to 7).
int PairOf(int fg, int bg, ColourMode mode);

CellLook LookOf(uint8_t attr, ColourMode mode);

}  // namespace platform
