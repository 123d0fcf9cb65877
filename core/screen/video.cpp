/*
 * Turns 1-based coordinates and signed attributes into writes of single screen cells. Text and
 * boxes go cell by cell through one helper that drops positions off the screen and picks between a
 * character write and a full cell write. Saving and restoring a box walk the rows and columns in
 * the same order, which is what lets a saved buffer be put back.
 */
#include "core/screen/video.h"

#include "core/platform/machine.h"

namespace screen {

namespace {

bool OnScreen(int row, int col) {
  return row >= 1 && row <= platform::Rows() && col >= 1 && col <= platform::Columns();
}

void Put(int row, int col, int attr, uint8_t ch) {
  if (!OnScreen(row, col)) return;
  if (attr < 0) {
    platform::PutChar(row, col, ch);
  } else {
    platform::PutCell(row, col, ch, static_cast<uint8_t>(attr));
  }
}

constexpr uint16_t kCursorOffBit = 0x2000;  // bit 5 of the start line (high byte)
constexpr uint16_t kCursorBit6 = 0x4000;

}  // namespace

void WriteAt(int row, int col, int attr, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    Put(row, col + static_cast<int>(i), attr, static_cast<uint8_t>(text[i]));
  }
}

void WriteCentred(int row, int first_col, int last_col, int attr, std::string_view text) {
  int length = static_cast<int>(text.size());
  // On column 40 a text of 5 starts at (79 - 5) / 2 + 1 = 38 and ends at 42; one of 4 also starts
  // at 38 and ends at 41.
  WriteAt(row, (first_col + last_col - 1 - length) / 2 + 1, attr, text);
}

void FillBox(int row, int col, int height, int width, int attr, uint8_t ch) {
  for (int r = row; r < row + height; ++r) {
    for (int c = col; c < col + width; ++c) Put(r, c, attr, ch);
  }
}

void SetBoxAttribute(int row, int col, int height, int width, int attr) {
  if (attr < 0) return;
  for (int r = row; r < row + height; ++r) {
    for (int c = col; c < col + width; ++c) {
      if (OnScreen(r, c)) platform::PutAttr(r, c, static_cast<uint8_t>(attr));
    }
  }
}

void SaveBox(int row, int col, int height, int width, std::vector<uint8_t>& buffer) {
  buffer.assign(static_cast<size_t>(height > 0 && width > 0 ? height * width * 2 : 0), 0);
  size_t i = 0;
  for (int r = row; r < row + height; ++r) {
    for (int c = col; c < col + width; ++c) {
      buffer[i++] = platform::CellChar(r, c);
      buffer[i++] = platform::CellAttr(r, c);
    }
  }
}

void RestoreBox(int row, int col, int height, int width, const std::vector<uint8_t>& buffer) {
  size_t i = 0;
  for (int r = row; r < row + height; ++r) {
    for (int c = col; c < col + width; ++c) {
      // A buffer shorter than the rectangle ends the restore at its last whole cell.
      if (i + 2 > buffer.size()) return;
      if (OnScreen(r, c)) platform::PutCell(r, c, buffer[i], buffer[i + 1]);
      // Moves on for skipped cells too, since SaveBox stored a pair for each position.
      i += 2;
    }
  }
}

void SetCursor(int row, int col) { platform::SetHardwareCursor(row, col); }

void HideCursor() {
  uint16_t& type = platform::M().bios.cursor_type;
  // 0607h becomes 2607h; ShowCursor clears bit 5 again but does not bring back a bit 6 cleared
  // here.
  type = static_cast<uint16_t>((type | kCursorOffBit) & ~kCursorBit6);
}

void ShowCursor() {
  uint16_t& type = platform::M().bios.cursor_type;
  type = static_cast<uint16_t>(type & ~kCursorOffBit);
}

uint8_t ReadScreenAttribute(int col, int row) { return platform::CellAttr(row, col); }

}  // namespace screen
