/*
 * Checks how a PC text attribute byte is shown through curses: the colour numbers, the colour pair
 * for a foreground and background, and the full look in sixteen-colour, eight-colour and mono
 * mode.
 */
#include "core/platform/cell_look.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::ColourMode;
using platform::LookOf;
using platform::PairOf;

// curses colour numbers
constexpr int kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7;

// BIOS keeps blue in bit 0 and red in bit 2, curses the other way round. Cyan, 3 in BIOS,
// therefore becomes 6.
TEST(CellLook, BiosColoursSwapRedAndBlue) {
  // BIOS order: black, blue, green, cyan, red, magenta, brown, light grey.
  const int want[8] = {kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kYellow, kWhite};
  for (int bios = 0; bios < 8; ++bios) EXPECT_EQ(platform::CursesColour(bios), want[bios]) << bios;
}

TEST(CellLook, EveryCombinationHasItsOwnPair) {
  std::set<int> sixteen, eight;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      int p = PairOf(fg, bg, ColourMode::kSixteen);
      EXPECT_TRUE(p >= 1 && p <= 128) << fg << " on " << bg;
      sixteen.insert(p);
      // Eight-colour mode has pairs for the dark foregrounds alone; the bright ones are shown by
      // bold.
      if (fg < 8) {
        int q = PairOf(fg, bg, ColourMode::kEight);
        EXPECT_TRUE(q >= 0 && q <= 63) << fg << " on " << bg;
        eight.insert(q);
      }
    }
  }
  EXPECT_EQ(sixteen.size(), 128u);
  EXPECT_EQ(eight.size(), 64u);
  EXPECT_EQ(PairOf(7, 0, ColourMode::kEight), 0);  // the default pair is white on black
}

// The low four bits are the foreground, the next three the background and the top bit is blink.
// 0x1E is 14 on 1: pair 1 + 16 + 14 with sixteen colours, but 8 + 6 and bold with eight. Mono mode
// stays on pair 0 and uses underline for foreground 1, reverse for 0x70 and blank for 0x00.
TEST(CellLook, AttributesPerMode) {
  struct Case {
    uint8_t attr;
    ColourMode mode;
    int pair;
    bool bold, underline, reverse, blink, blank;
  } cases[] = {
      {0x1E, ColourMode::kSixteen, 1 + 16 + 14, false, false, false, false, false},
      {0x9F, ColourMode::kSixteen, 1 + 16 + 15, false, false, false, true, false},
      {0x1E, ColourMode::kEight, 8 + 6, true, false, false, false, false},
      {0x07, ColourMode::kEight, 0, false, false, false, false, false},
      {0x00, ColourMode::kEight, 7, false, false, false, false, false},
      {0x07, ColourMode::kMono, 0, false, false, false, false, false},
      {0x0F, ColourMode::kMono, 0, true, false, false, false, false},
      {0x01, ColourMode::kMono, 0, false, true, false, false, false},
      {0x09, ColourMode::kMono, 0, true, true, false, false, false},
      {0x70, ColourMode::kMono, 0, false, false, true, false, false},
      {0xF0, ColourMode::kMono, 0, false, false, true, true, false},
      {0x00, ColourMode::kMono, 0, false, false, false, false, true},
      {0x08, ColourMode::kMono, 0, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    platform::CellLook l = LookOf(c.attr, c.mode);
    // The casts print numbers; a uint8_t would go out as a character.
    SCOPED_TRACE(testing::Message() << "attribute " << int(c.attr) << " mode " << int(c.mode));
    EXPECT_EQ(l.pair, c.pair);
    EXPECT_EQ(l.bold, c.bold);
    EXPECT_EQ(l.underline, c.underline);
    EXPECT_EQ(l.reverse, c.reverse);
    EXPECT_EQ(l.blink, c.blink);
    EXPECT_EQ(l.blank, c.blank);
  }
}

}  // namespace
