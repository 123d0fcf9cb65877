#include "quillery/citations/text_area.h"

#include <string>
#include <vector>

#include "core/platform/console.h"
#include "core/platform/keyboard.h"
#include "core/platform/machine.h"

namespace citations {

namespace {

constexpr int kWidth = kTextAreaColumns;
constexpr char kBlank = ' ';
constexpr uint8_t kEnter = 13, kBackspace = 8, kEsc = 27;
constexpr uint8_t kFirstTyped = 32, kLastTyped = 127;
// The extended key that blanks the rest of the row (through column 78).
constexpr uint8_t kScanBlankRest = 166;
constexpr int kBlankRestLastColumn = 78;

// A working copy of the area's cells for one key; the screen stays the text.
// The cursor is x (column 1..80; 81 only while it is being moved on) and y
// (row index 0..n-1).
struct Area {
  int top = 1;
  int n = 0;
  std::vector<std::string> rows;
  int x = 1;
  int y = 0;
};

Area LoadArea(int top, int n) {
  Area a;
  a.top = top;
  a.n = n;
  a.rows.assign(n, std::string(kWidth, kBlank));
  for (int r = 0; r < n; ++r) {
    for (int c = 1; c <= kWidth; ++c) a.rows[r][c - 1] = static_cast<char>(platform::CellChar(top + r, c));
  }
  return a;
}

// Writes the cells that differ from the screen in the console's attribute.
void StoreArea(const Area& a) {
  uint8_t attr = platform::Console().text_attr;
  for (int r = 0; r < a.n; ++r) {
    for (int c = 1; c <= kWidth; ++c) {
      uint8_t ch = static_cast<uint8_t>(a.rows[r][c - 1]);
      if (platform::CellChar(a.top + r, c) != ch) platform::PutCell(a.top + r, c, ch, attr);
    }
  }
}

std::string RTrim(const std::string& s) {
  size_t end = s.find_last_not_of(kBlank);
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string Pad(std::string s) {
  s.resize(kWidth, kBlank);
  return s;
}

bool InArea(const Area& a) { return a.y >= 0 && a.y < a.n && a.x >= 1 && a.x <= kWidth; }

// A cursor pushed past column 80 goes on at column 1 of the next row; past the
// last row it has left the area.
void MoveCursorOn(Area& a) {
  if (a.x > kWidth) {
    a.x = 1;
    ++a.y;
  }
}

// Lays out `text` as the content of row r and pushes what does not fit into
// the rows below: each row keeps its text up to the start of the word that
// would reach column 80 (a word longer than a row is cut at column 80), and
// the rest goes to the start of the next row, before that row's own text,
// with a blank between them unless the row's end ran on into the next row.
// `cursor` is the cursor's 0-based index in `text`, or -1 when the cursor is
// not in it; the cursor follows its character. Returns false and changes
// nothing when text would be pushed past the last cell of the area.
bool Settle(Area& a, int r, std::string text, int cursor) {
  std::vector<std::string> rows = a.rows;
  int cx = a.x, cy = a.y;
  for (;;) {
    bool runs_on = !text.empty() && text.back() != kBlank;
    std::string core = RTrim(text);
    if (core.size() < static_cast<size_t>(kWidth) || r == a.n - 1) {
      if (core.size() > static_cast<size_t>(kWidth)) return false;
      rows[r] = Pad(core);
      if (cursor >= 0) {
        cx = cursor + 1;
        cy = r;
      }
      break;
    }
    size_t keep;
    if (core[kWidth - 1] == kBlank) {
      keep = kWidth;
    } else {
      size_t start = kWidth - 1;
      while (start > 0 && core[start - 1] != kBlank) --start;
      keep = start == 0 ? kWidth : start;
    }
    std::string rest = core.substr(keep);
    size_t dropped = 0;
    while (dropped < rest.size() && rest[dropped] == kBlank) ++dropped;
    rest.erase(0, dropped);
    rows[r] = Pad(core.substr(0, keep));
    if (cursor >= 0) {
      int k = static_cast<int>(keep);
      if (cursor < k || (cursor == k && k < kWidth)) {
        cx = cursor + 1;
        cy = r;
        cursor = -1;
      } else {
        cursor -= k + static_cast<int>(dropped);
        if (cursor < 0) cursor = 0;
      }
    }
    const std::string& next = rows[r + 1];
    bool separate = !runs_on && !rest.empty() && next[0] != kBlank;
    text = rest + (separate ? std::string(1, kBlank) : std::string()) + next;
    ++r;
  }
  a.rows = std::move(rows);
  a.x = cx;
  a.y = cy;
  MoveCursorOn(a);
  return true;
}

// Reflows from row r: a row whose last cell is not blank breaks before its
// last word (see Settle).
void Reflow(Area& a, int r) {
  int cursor = a.y == r ? a.x - 1 : -1;
  Settle(a, r, a.rows[r], cursor);
}

// Removes the cell at (col, row), moving the rest of the row one place back
// and blanking its last cell. When the row ran on into the next row (a long
// word through column 80), the next row's first character is pulled up so the
// word stays whole.
void RemoveCell(Area& a, int row, int col) {
  std::string& line = a.rows[row];
  bool ran_on = line[kWidth - 1] != kBlank;
  line.erase(col - 1, 1);
  line.push_back(kBlank);
  if (a.y == row && a.x > col) --a.x;
  if (ran_on && row + 1 < a.n && a.rows[row + 1][0] != kBlank) {
    line[kWidth - 1] = a.rows[row + 1][0];
    RemoveCell(a, row + 1, 1);
  }
}

// In every row, between column 2 and the row's last non-blank cell, one of
// every two adjacent blanks is deleted until no two blanks stand together.
void CollapseBlanks(Area& a) {
  for (int r = 0; r < a.n; ++r) {
    std::string& line = a.rows[r];
    size_t last = line.find_last_not_of(kBlank);
    if (last == std::string::npos) continue;
    for (size_t i = 1; i + 1 <= last;) {
      if (line[i] == kBlank && line[i + 1] == kBlank) {
        line.erase(i + 1, 1);
        line.push_back(kBlank);
        if (a.y == r && a.x - 1 > static_cast<int>(i) + 1) --a.x;
        --last;
      } else {
        ++i;
      }
    }
  }
}

// Types c at the cursor. Returns false when nothing was typed.
bool Type(Area& a, char c, bool insert) {
  int x = a.x;
  int y = a.y;
  if (y == a.n - 1 && x == kWidth) return false;
  const std::string& line = a.rows[y];
  std::string text;
  if (insert) {
    text = line.substr(0, x - 1) + c + line.substr(x - 1);
  } else {
    text = line;
    text[x - 1] = c;
    // A word typed into column 80 is a new word: it does not run on into the
    // next row's text.
    if (x == kWidth && line[kWidth - 1] == kBlank) text.push_back(kBlank);
  }
  Area trial = a;
  if (!Settle(trial, y, text, x)) return false;
  CollapseBlanks(trial);
  a = std::move(trial);
  return true;
}

// Deletes the cell before the cursor: at column 1 that is the last cell of the
// row above, where the row's first character then lands.
void DeleteBefore(Area& a) {
  if (a.x == 1 && a.y == 0) return;
  int target_row = a.y, target_col = a.x - 1;
  if (a.x == 1) {
    target_row = a.y - 1;
    target_col = kWidth;
  }
  int row = a.y;
  if (target_row == row) {
    RemoveCell(a, row, target_col);
  } else {
    a.rows[target_row][kWidth - 1] = a.rows[row][0];
    RemoveCell(a, row, 1);
  }
  a.x = target_col;
  a.y = target_row;
  // Reflow before collapsing: a character that landed in column 80 still runs
  // on into the row below and must go back to its word, not be drawn in to
  // the row's text by the collapse.
  Reflow(a, target_row);
  CollapseBlanks(a);
}

int Linear(const Area& a) { return a.y * kWidth + a.x - 1; }
char CellAt(const Area& a, int p) { return a.rows[p / kWidth][p % kWidth]; }
void SetLinear(Area& a, int p) {
  a.y = p / kWidth;
  a.x = p % kWidth + 1;
}

void PreviousWord(Area& a) {
  int i = Linear(a) - 1;
  while (i >= 0 && CellAt(a, i) == kBlank) --i;
  if (i < 0) return;
  while (i > 0 && CellAt(a, i - 1) != kBlank) --i;
  SetLinear(a, i);
}

void NextWord(Area& a) {
  int end = a.n * kWidth;
  int i = Linear(a);
  while (i < end && CellAt(a, i) != kBlank) ++i;
  while (i < end && CellAt(a, i) == kBlank) ++i;
  if (i < end) SetLinear(a, i);
}

bool LastCellFilled(const Area& a) { return a.rows[a.n - 1][kWidth - 1] != kBlank; }

}  // namespace

screen::Key EditTextArea(int top, int rows) {
  int x = 1, y = 0;
  bool insert = true;
  for (;;) {
    platform::SetHardwareCursor(top + y, x);
    platform::KeyEvent key = platform::ReadKey();
    Area a = LoadArea(top, rows);
    a.x = x;
    a.y = y;
    screen::Key code = screen::KeyOf(key);
    bool end = false;
    bool collapse = true;
    if (!key.extended) {
      if (key.ch >= kFirstTyped && key.ch <= kLastTyped) {
        Type(a, static_cast<char>(key.ch), insert);
      } else if (key.ch == kEnter) {
        if (a.y == a.n - 1) {
          end = true;
        } else {
          a.x = 1;
          ++a.y;
        }
      } else if (key.ch == kBackspace) {
        DeleteBefore(a);
      } else if (key.ch == kEsc) {
        for (std::string& line : a.rows) line.assign(kWidth, kBlank);
        end = true;
        collapse = false;
      }
    } else {
      switch (key.scan) {
        case platform::scan::kUp:
          if (a.y == 0)
            end = true;
          else
            --a.y;
          break;
        case platform::scan::kDown:
          if (a.y == a.n - 1)
            end = true;
          else
            ++a.y;
          break;
        case platform::scan::kLeft:
          if (a.x > 1) {
            --a.x;
          } else if (a.y > 0) {
            a.x = kWidth;
            --a.y;
          }
          break;
        case platform::scan::kRight:
          if (a.x < kWidth) ++a.x;
          break;
        case platform::scan::kCtrlLeft:
          PreviousWord(a);
          break;
        case platform::scan::kCtrlRight:
          NextWord(a);
          break;
        case platform::scan::kHome:
          a.x = 1;
          break;
        case platform::scan::kEnd:
          a.x = kWidth;
          break;
        case platform::scan::kCtrlHome:
          a.x = 1;
          a.y = 0;
          break;
        case platform::scan::kCtrlEnd:
          a.x = kWidth;
          a.y = a.n - 1;
          break;
        case platform::scan::kIns:
          insert = !insert;
          break;
        case platform::scan::kDel:
          // Del removes the cell under the cursor; in column 80 there is no
          // cell to its right to step onto, so that cell is blanked.
          if (a.x < kWidth) {
            ++a.x;
            DeleteBefore(a);
          } else {
            a.rows[a.y][kWidth - 1] = kBlank;
          }
          break;
        case kScanBlankRest:
          for (int c = a.x; c <= kBlankRestLastColumn; ++c) a.rows[a.y][c - 1] = kBlank;
          Reflow(a, a.y);
          CollapseBlanks(a);
          break;
        case platform::scan::kF5:
        case platform::scan::kF6:
        case platform::scan::kF7:
        case platform::scan::kF8:
        case platform::scan::kF10:
          end = true;
          break;
        case platform::scan::kPgUp:
        case platform::scan::kPgDn:
          end = true;
          collapse = false;
          break;
        default:
          break;
      }
    }
    if (!end && (LastCellFilled(a) || !InArea(a))) {
      end = true;
      code = kAreaFilled;
    }
    if (end && collapse) CollapseBlanks(a);
    StoreArea(a);
    if (end) return code;
    x = a.x;
    y = a.y;
  }
}

void ReadTextArea(TextBuffer& buffer, bool collapse, int top, int rows) {
  buffer.fill(kBlank);
  int stored = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 1; c <= kWidth && stored < kTextBufferLength; ++c) {
      buffer[stored++] = platform::CellChar(top + r, c);
      if (collapse && stored > 2 && buffer[stored - 1] == kBlank && buffer[stored - 2] == kBlank) --stored;
    }
  }
  for (int i = stored; i < kTextBufferLength; ++i) buffer[i] = kBlank;
  for (int i = kTextBufferLength - 1; i >= 0 && buffer[i] == kBlank; --i) buffer[i] = kTextEnd;
}

void ShowText(const TextBuffer& buffer, int top, int rows) {
  Area a = LoadArea(top, rows);
  for (int i = 0; i < kTextBufferLength && buffer[i] != kTextEnd; ++i) {
    uint8_t ch = buffer[i];
    if (ch == kEnter) {
      a.x = 1;
      ++a.y;
      if (a.y >= a.n) break;
    } else if (ch >= kFirstTyped && ch <= kLastTyped) {
      // Text that cannot be placed ends the display, so what is shown keeps
      // its order.
      if (!Type(a, static_cast<char>(ch), true) || !InArea(a)) break;
    }
  }
  StoreArea(a);
}

}  // namespace citations
