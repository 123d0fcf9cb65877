/*
 * Pads a copy of the title with blanks so that words start at the cuts, then slices it at fixed
 * offsets.
 */
#include "core/catalog/title_wrap.h"

#include <algorithm>
#include <string>

namespace catalog {

TitleLines WrapTitle(std::string_view title) {
  TitleLines title_lines;
  auto& lines = title_lines.lines;
  std::string t(title);
  if (t.size() < 80) {
    lines[0] = t;
    return title_lines;
  }
  auto wrap_at = [&](size_t boundary, size_t floor) {
    // boundary = 80 or 160: a word running across it is moved to start there.
    if (t.size() > boundary && t[boundary - 1] != ' ' && t[boundary] != ' ') {
      // With floor 0, i wraps below zero, so i + 1 is 0 and the loop ends.
      for (size_t i = boundary - 2; i + 1 > floor; --i) {
        if (t[i] == ' ') {
          // A blank at 75 gets four more, so the word starts at 80.
          t.insert(i, boundary - 1 - i, ' ');
          return;
        }
      }
    }
  };
  wrap_at(80, 0);
  // Comes second, since the first wrap can push text across 160.
  wrap_at(160, 80);
  lines[0] = std::string_view(t).substr(0, 80);
  if (t.size() - 80 >= 80) {
    lines[1] = std::string_view(t).substr(80, 80);
    lines[2] = std::string_view(t).substr(160, std::min<size_t>(80, t.size() - 160));
  } else {
    lines[1] = std::string_view(t).substr(80);
  }
  return title_lines;
}

}  // namespace catalog
