/*
 * Draws a menu and then loops on the keyboard until a key chooses an item or leaves. Arrows, Home
 * and End only move the highlight, which is redrawn at the top of the next pass, while Enter, a
 * digit or a hot letter returns at once. Item numbers count from 1, so array accesses subtract 1.
 */
#include "core/screen/menu.h"

#include <algorithm>
#include <string>

#include "core/platform/keyboard.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/keys.h"
#include "core/screen/video.h"

namespace screen {

Key RunMenu(const MenuRecord& record) {
  const MenuRecord menu = record;
  const Attributes& a = Attr();
  int n = std::min<int>(menu.item_count, kMaxMenuItems);
  int col = (80 - menu.width - 4) / 2;
  WriteCentred(3, 40, 40, a.normal, menu.title1.view());
  WriteCentred(4, 40, 40, a.normal, menu.title2.view());
  // This is the row above item 1: five items give 12 - 2 = 10 and stand on rows 11 to 15.
  int first_row = 12 - n / 2;
  for (int i = 1; i <= n; ++i) {
    std::string line = std::string(1, static_cast<char>('0' + i)) + ") " + menu.items[static_cast<size_t>(i - 1)].str();
    WriteAt(first_row + i, col, a.normal, line);
  }
  if (!menu.hint.empty()) WriteCentred(22, 40, 40, a.normal, menu.hint.view());
  ShowHintLine(menu.key_hint.view());

  // The 3 covers the digit, the bracket and the blank drawn before the item's text.
  auto line_width = [&](int i) { return menu.items[static_cast<size_t>(i - 1)].size() + 3; };
  int current = 1;
  int previous = 1;
  for (;;) {
    if (n > 0) {
      // The old item is reset before the new one is lit; on the first pass both are item 1, and
      // the reverse order would leave it unlit.
      SetBoxAttribute(first_row + previous, col, 1, line_width(previous), a.normal);
      SetBoxAttribute(first_row + current, col, 1, line_width(current), a.highlight);
    }
    previous = current;
    platform::KeyEvent key = platform::ReadKey();
    if (key.extended) {
      if (key.scan == scan::kF1) return ExtendedKey(scan::kF1);
      // Without items there is nothing to move to, so only F1 and Esc end the menu.
      if (n == 0) continue;
      switch (key.scan) {
        case scan::kDown:
          current = current >= n ? 1 : current + 1;
          break;
        case scan::kUp:
          current = current <= 1 ? n : current - 1;
          break;
        case scan::kHome:
          current = 1;
          break;
        case scan::kEnd:
          current = n;
          break;
        default:
          break;
      }
      continue;
    }
    int ch = key.ch;
    if (ch == kEscKey) return kEscKey;
    if (ch == kEnterKey && n > 0) return '0' + current;
    if (ch >= '1' && ch <= '0' + n) return ch;
    if (ch >= 'a' && ch <= 'z') ch = ch - 'a' + 'A';
    if (ch >= 'A' && ch <= 'Z') {
      int chosen = 0;
      for (int i = 1; i <= n; ++i) {
        // If two items share a letter, the later one wins. An item with kNoHotLetter cannot match,
        // as 255 lies outside A to Z.
        if (menu.hot_letters[static_cast<size_t>(i - 1)] == ch) chosen = i;
      }
      if (chosen > 0) return '0' + chosen;
    }
  }
}

}  // namespace screen
