/*
 * Feeds the program keys from a script instead of a keyboard. The script text is parsed into a
 * list of key events, from named keys, bare characters and quoted strings, some of them marked as
 * typed ahead. The backend then hands them out strictly in order, and a wait for a key after the
 * last one ends the run by an exception.
 */
#include <cctype>
#include <map>
#include <stdexcept>

#include "core/platform/backend.h"
#include "core/platform/machine.h"

namespace platform {

namespace {

const std::map<std::string, KeyEvent>& KeyNames() {
  static const std::map<std::string, KeyEvent> names = {
      {"Enter", Plain(13, 28)},
      {"Esc", Plain(27, 1)},
      {"Tab", Plain(9, 15)},
      {"Bksp", Plain(8, 14)},
      {"CtrlBksp", Plain(127, 14)},
      {"Space", Plain(' ', 57)},
      {"F1", Extended(scan::kF1)},
      {"F2", Extended(scan::kF2)},
      {"F3", Extended(scan::kF3)},
      {"F4", Extended(scan::kF4)},
      {"F5", Extended(scan::kF5)},
      {"F6", Extended(scan::kF6)},
      {"F7", Extended(scan::kF7)},
      {"F8", Extended(scan::kF8)},
      {"F9", Extended(scan::kF9)},
      {"F10", Extended(scan::kF10)},
      {"Up", Extended(scan::kUp)},
      {"Down", Extended(scan::kDown)},
      {"Left", Extended(scan::kLeft)},
      {"Right", Extended(scan::kRight)},
      {"Home", Extended(scan::kHome)},
      {"End", Extended(scan::kEnd)},
      {"PgUp", Extended(scan::kPgUp)},
      {"PgDn", Extended(scan::kPgDn)},
      {"Ins", Extended(scan::kIns)},
      {"Del", Extended(scan::kDel)},
      {"CtrlLeft", Extended(scan::kCtrlLeft)},
      {"CtrlRight", Extended(scan::kCtrlRight)},
      {"CtrlHome", Extended(scan::kCtrlHome)},
      {"CtrlEnd", Extended(scan::kCtrlEnd)},
      {"CtrlPgUp", Extended(scan::kCtrlPgUp)},
      {"CtrlPgDn", Extended(scan::kCtrlPgDn)},
      {"CtrlC", Plain(3, 46)},
      {"CtrlBreak", Extended(0)},
  };
  return names;
}

}  // namespace

// Blanks only separate tokens. The script ~ab "x y" Enter gives six keys: a and b typed ahead,
// then x, space, y and Enter.
std::vector<KeyEvent> ParseKeyScript(const std::string& script) {
  std::vector<KeyEvent> keys;
  size_t i = 0;
  while (i < script.size()) {
    if (std::isspace(static_cast<unsigned char>(script[i]))) {
      ++i;
      continue;
    }
    bool ahead = false;
    // The mark covers the whole token or string right behind it, not just its first key; before a
    // blank it marks nothing.
    if (script[i] == '~') {
      ahead = true;
      ++i;
    }
    size_t first = keys.size();
    if (i < script.size() && script[i] == '"') {
      ++i;
      bool closed = false;
      while (i < script.size()) {
        char c = script[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash takes the next character literally, so a string can hold a quote or a
        // backslash.
        if (c == '\\' && i < script.size()) c = script[i++];
        keys.push_back(Plain(static_cast<uint8_t>(c)));
      }
      if (!closed) throw std::invalid_argument("key script: unterminated string");
      for (size_t k = first; k < keys.size(); ++k) keys[k].typed_ahead = ahead;
      continue;
    }
    size_t start = i;
    while (i < script.size() && !std::isspace(static_cast<unsigned char>(script[i]))) ++i;
    std::string token = script.substr(start, i - start);
    auto it = KeyNames().find(token);
    // Names must match in full and in case: "Up" is the arrow key, but "up" is the two letters u
    // and p.
    if (it != KeyNames().end()) {
      keys.push_back(it->second);
    } else {
      for (char c : token) keys.push_back(Plain(static_cast<uint8_t>(c)));
    }
    for (size_t k = first; k < keys.size(); ++k) keys[k].typed_ahead = ahead;
  }
  return keys;
}

bool HeadlessBackend::NextKey(KeyEvent* out, bool wait) {
  // A poll without waiting sees a key only if it was typed ahead. An unmarked key at the front
  // also holds back marked ones behind it until a waiting call takes it.
  if (next_ < keys_.size() && (wait || keys_[next_].typed_ahead)) {
    *out = keys_[next_++];
    return true;
  }
  if (!wait) return false;
  ended_ = true;
  // The cursor is recorded before the throw, while the screen state is still that of the last
  // wait.
  cursor_at_end_ = {M().bios.cursor_row + 1, M().bios.cursor_col + 1, !CursorHidden()};
  throw KeyScriptEnded();
}

}  // namespace platform
