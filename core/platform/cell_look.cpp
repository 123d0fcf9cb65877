/*
 * Splits a BIOS attribute byte into foreground, background and blink, then sets the pair and flags
 * the mode can show. Both colour modes get their pair number from the same function, while mono
 * leaves it at 0.
 */
#include "core/platform/cell_look.h"

namespace platform {

int PairOf(int fg, int bg, ColourMode mode) {
  if (mode == ColourMode::kSixteen) return 1 + bg * 16 + fg;
  if (mode == ColourMode::kMono) return 0;
  constexpr int kWhiteOnBlack = 7, kBlackOnBlack = 0;
  int k = bg * 8 + fg;
  return k == kWhiteOnBlack ? 0 : k == kBlackOnBlack ? kWhiteOnBlack : k;
}

CellLook LookOf(uint8_t attr, ColourMode mode) {
  CellLook look;
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  look.blink = (attr & 0x80) != 0;
  switch (mode) {
    case ColourMode::kSixteen:
      look.pair = PairOf(fg, bg, mode);
      break;
    case ColourMode::kEight:
      // Attribute 0x1F has foreground 15 and background 1: pair 15 with bold here, but pair 32
      // without bold in kSixteen.
      look.pair = PairOf(fg & 7, bg, mode);
      look.bold = (fg & 8) != 0;
      break;
    case ColourMode::kMono:
      look.blank = (fg & 7) == 0 && bg == 0;
      look.bold = (fg & 8) != 0;
      look.underline = (fg & 7) == 1;
      look.reverse = bg == 7;
      break;
  }
  return look;
}

}  // namespace platform
