// The menu engine behind the programs' main menus.
//
// RunMenu draws a MenuRecord (titles, numbered items, hint line, key-hint
// line) and lets the user choose with the arrows, Home, End, a digit or an
// item's hot letter. It keeps no state between calls: the highlighted item
// always starts at item 1.
//
// Requires: the attributes (attributes.h).
#pragma once

#include <array>
#include <cstdint>

#include "core/platform/pstring.h"
#include "core/screen/keys.h"

namespace screen {

constexpr int kMaxMenuItems = 9;
constexpr uint8_t kNoHotLetter = 255;

struct MenuRecord {
  uint8_t item_count = 0;  // at most 9
  uint8_t width = 0;       // in columns, used to place the items
  std::array<uint8_t, kMaxMenuItems> hot_letters{kNoHotLetter, kNoHotLetter, kNoHotLetter, kNoHotLetter, kNoHotLetter,
                                                 kNoHotLetter, kNoHotLetter, kNoHotLetter, kNoHotLetter};  // upper case
  std::array<platform::PString<80>, kMaxMenuItems> items;
  platform::PString<80> title1;
  platform::PString<80> title2;
  platform::PString<80> hint;      // row 22, omitted when empty
  platform::PString<80> key_hint;  // row 25
};

// Returns the choice: an item's digit character ('1' for item 1; Enter and the
// hot letters arrive as digits too), Esc, or F1.
Key RunMenu(const MenuRecord& menu);

}  // namespace screen
