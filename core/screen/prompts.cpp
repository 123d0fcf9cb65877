/*
 * Puts questions to the user on top of the window stack and reads single keys. A question is cut
 * into lines, measured and drawn in a framed window that stays open while the answer is read; one
 * close then takes it away, even after a failed open.
 */
#include "core/screen/prompts.h"

#include <algorithm>
#include <vector>

#include "core/platform/keyboard.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"

namespace screen {

namespace {
constexpr int kMaxQuestionLines = 10;
constexpr int kMinQuestionLine = 23;
constexpr int kQuestionRow = 12;

bool Contains(std::initializer_list<int> set, int key) { return std::find(set.begin(), set.end(), key) != set.end(); }
}  // namespace

bool OpenQuestion(int row, std::string_view text) {
  if (row < 1 || row > 22) row = 1;
  std::vector<std::string> lines = SplitLines(text, kMaxQuestionLines, kMaxBoxLine);
  int longest = kMinQuestionLine;
  for (const std::string& line : lines) longest = std::max(longest, static_cast<int>(line.size()));
  // An even length makes 80 - width even, so the halving is exact: 31 becomes 32, the width 36 and
  // the left column 22.
  if (longest % 2 != 0) longest++;
  int width = longest + 4;
  int left = (80 - width) / 2;
  int height = static_cast<int>(lines.size()) + 2;
  // Keeps the bottom frame line at row 23 or above: ten lines give height 12, so row 13 moves up
  // to 12.
  if (row + height >= 25) row = 24 - height;
  int normal = Attr().normal;
  if (!OpenWindow(row, left, height, width, normal, normal, kDoubleFrame)) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    WriteCentred(row + 1 + static_cast<int>(i), 40, 40, normal, lines[i]);
  }
  return true;
}

std::string AskYesNo(std::string_view question, int answer_row, int answer_col, std::string_view allowed, int options) {
  std::string answer;
  if (OpenQuestion(kQuestionRow, question)) {
    EditLine(allowed, answer, Attr().normal, answer_row, answer_col, 1, options);
  }
  CloseWindow();
  return answer;
}

Key GetKey(std::initializer_list<int> plain, std::initializer_list<int> extended_keys) {
  for (;;) {
    platform::KeyEvent key = platform::ReadKey();
    // Scan codes and character codes overlap in number, so each set is compared only with its own
    // kind of key.
    if (key.extended && Contains(extended_keys, key.scan)) return ExtendedKey(key.scan);
    if (!key.extended && Contains(plain, key.ch)) return Key(int{key.ch});
  }
}

void Beep() {
  for (int hz = 400; hz <= 1100; hz += 100) platform::Sound(hz, 10);
}

}  // namespace screen
