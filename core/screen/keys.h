// Keys as the screens see them.
//
// A Key is a plain key (its character code) or an extended key (arrows, Home,
// End, PgUp, PgDn, Ins, Del, function keys: its BIOS scan code). Every screen
// function that reads keys returns one: the line editor, the form field, the
// key filter, the menu. A plain key converts from its character code, so a
// screen compares with kEscKey or 'Y' directly; ExtendedKey(scan::kF1) names
// an extended one.
#pragma once

#include <cstdint>

#include "core/platform/backend.h"

namespace screen {

struct Key {
  int code = 0;  // the character code of a plain key, the scan code of an extended one
  bool extended = false;

  constexpr Key() = default;
  constexpr Key(int plain_code) : code(plain_code) {}  // NOLINT: a plain key is its character code
  // Scan codes are uint8_t: a comparison of a key with a bare scan code would
  // take it for a plain key, so it does not compile (use ExtendedKey).
  Key(uint8_t) = delete;
  constexpr Key(int key_code, bool is_extended) : code(key_code), extended(is_extended) {}

  constexpr bool operator==(const Key& other) const = default;
  constexpr bool IsPlain() const { return !extended; }
};

constexpr Key ExtendedKey(uint8_t scan_code) { return Key(scan_code, true); }
inline Key KeyOf(const platform::KeyEvent& e) { return e.extended ? ExtendedKey(e.scan) : Key(int{e.ch}); }

constexpr int kBackspaceKey = 8;
constexpr int kTabKey = 9;
constexpr int kEnterKey = 13;
constexpr int kEscKey = 27;
constexpr int kCtrlBackspaceKey = 127;

namespace scan = platform::scan;

// How a screen ended: kBack, back to the screen that opened it; kToMenu, F1:
// every screen up to the program's menu closes. A screen that opens another
// passes kToMenu on by returning it in turn.
enum class ScreenEnd { kBack, kToMenu };

}  // namespace screen
