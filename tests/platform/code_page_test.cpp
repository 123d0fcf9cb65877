/*
 * Checks the translation of code page 437 bytes to Unicode and on to UTF-8, with fixed samples for
 * letters, arrows and frames and with sweeps over whole ranges.
 */
#include "core/platform/code_page.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using platform::Cp437ToUnicode;

TEST(CodePage, BlanksAsciiFacesAndArrows) {
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(Cp437ToUnicode(255), U' ');
  // The loop stops before 127, which code page 437 shows as a picture and not as the ASCII control
  // character.
  for (int c = 32; c < 127; ++c) EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(c)), static_cast<char32_t>(c)) << c;
  EXPECT_EQ(Cp437ToUnicode(1), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(24), U'\u2191');
  EXPECT_EQ(Cp437ToUnicode(25), U'\u2193');
  EXPECT_EQ(Cp437ToUnicode(26), U'\u2192');
}

TEST(CodePage, FramesAndBlocks) {
  // 176..223 are the shades, blocks and box-drawing characters.
  for (int c = 176; c <= 223; ++c) {
    char32_t u = Cp437ToUnicode(static_cast<uint8_t>(c));
    // The range spans two neighbouring Unicode blocks, Box Drawing and Block Elements.
    EXPECT_TRUE(u >= 0x2500 && u <= 0x259F) << c;
  }
  struct Case {
    uint8_t c;
    char32_t u;
  } frames[] = {
      {218, U'┌'}, {196, U'─'}, {191, U'┐'}, {179, U'│'}, {192, U'└'}, {217, U'┘'}, {195, U'├'}, {180, U'┤'},
      {194, U'┬'}, {193, U'┴'}, {197, U'┼'}, {201, U'╔'}, {205, U'═'}, {187, U'╗'}, {186, U'║'}, {200, U'╚'},
      {188, U'╝'}, {204, U'╠'}, {185, U'╣'}, {203, U'╦'}, {202, U'╩'}, {206, U'╬'}, {213, U'╒'}, {184, U'╕'},
      {212, U'╘'}, {190, U'╛'}, {214, U'╓'}, {183, U'╖'}, {211, U'╙'}, {189, U'╜'}, {176, U'░'}, {177, U'▒'},
      {178, U'▓'}, {219, U'█'}, {220, U'▄'}, {221, U'▌'}, {222, U'▐'}, {223, U'▀'},
  };
  for (const Case& f : frames) EXPECT_EQ(Cp437ToUnicode(f.c), f.u) << int(f.c);
}

TEST(CodePage, EveryVisibleCharacterIsDistinct) {
  std::map<char32_t, int> seen;
  // Bytes 0 and 255 are left out because both show as a blank and would clash with 32.
  for (int c = 1; c < 255; ++c) {
    // emplace keeps the entry already there, so on a clash the message can name the earlier byte.
    auto [it, fresh] = seen.emplace(Cp437ToUnicode(static_cast<uint8_t>(c)), c);
    EXPECT_TRUE(fresh) << c << " shows as the character of " << it->second;
  }
}

TEST(CodePage, Utf8Encoding) {
  EXPECT_EQ(platform::Cp437ToUtf8('A'), "A");
  // U+00E9 needs two bytes in UTF-8, and the frame character U+2550 below needs three.
  EXPECT_EQ(platform::Cp437ToUtf8(130), "\xc3\xa9");      // é
  EXPECT_EQ(platform::Cp437ToUtf8(205), "\xe2\x95\x90");  // ═
  EXPECT_EQ(platform::Cp437ToUtf8(0), " ");
}

}  // namespace
