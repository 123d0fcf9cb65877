/*
 * Keeps one window, cursor and text attribute in a single shared state and turns text and clearing
 * calls into cell writes. Each printed byte goes to the cursor's cell, and a line step on the
 * window's bottom row scrolls instead of moving down. The helpers that step lines leave the
 * hardware cursor alone, so their callers set it once when the text is laid out.
 */
#include "core/platform/console.h"

#include "core/platform/machine.h"

namespace platform {

namespace {

ConsoleState& State() {
  static ConsoleState state;  // the one console of the run; ResetConsole() renews it
  return state;
}

void ScrollUp() {
  ConsoleState& c = State();
  // Goes from top to bottom so that each row is copied before it is overwritten.
  for (int r = c.top; r < c.bottom; ++r)
    for (int col = c.left; col <= c.right; ++col) PutCell(r, col, CellChar(r + 1, col), CellAttr(r + 1, col));
  for (int col = c.left; col <= c.right; ++col) PutCell(c.bottom, col, ' ', c.text_attr);
}

void NewLine() {
  ConsoleState& c = State();
  c.col = c.left;
  if (c.row >= c.bottom) {
    ScrollUp();
    c.row = c.bottom;
  } else {
    ++c.row;
  }
}

}  // namespace

ConsoleState& Console() { return State(); }
void ResetConsole() { State() = ConsoleState{}; }

void ConsoleWindow(int left, int top, int right, int bottom) {
  // A window that leaves the screen or has crossed edges is ignored, and the old window and cursor
  // stay.
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) return;
  ConsoleState& c = State();
  c.left = left;
  c.top = top;
  c.right = right;
  c.bottom = bottom;
  c.row = top;
  c.col = left;
  SetHardwareCursor(c.row, c.col);
}

void ConsoleGotoXY(int x, int y) {
  ConsoleState& c = State();
  int col = c.left + x - 1, row = c.top + y - 1;
  if (col < c.left || col > c.right || row < c.top || row > c.bottom) return;
  c.col = col;
  c.row = row;
  SetHardwareCursor(row, col);
}

void ConsoleTextColor(int fg) {
  ConsoleState& c = State();
  // Bit 4 of fg becomes the blink bit and the background stays: 0x17 with fg 0x1E gives 0x9E.
  c.text_attr = static_cast<uint8_t>((c.text_attr & 0x70) | (fg & 0x0F) | ((fg & 0x10) ? 0x80 : 0));
}

void ConsoleTextBackground(int bg) {
  ConsoleState& c = State();
  c.text_attr = static_cast<uint8_t>((c.text_attr & 0x8F) | ((bg & 0x07) << 4));
}

void ConsoleClrScr() {
  ConsoleState& c = State();
  for (int r = c.top; r <= c.bottom; ++r)
    for (int col = c.left; col <= c.right; ++col) PutCell(r, col, ' ', c.text_attr);
  c.row = c.top;
  c.col = c.left;
  SetHardwareCursor(c.row, c.col);
}

void ConsoleClrEol() {
  ConsoleState& c = State();
  // Blanks the cursor's own cell too; the cursor does not move.
  for (int col = c.col; col <= c.right; ++col) PutCell(c.row, col, ' ', c.text_attr);
}

void ConsoleWrite(std::string_view text) {
  ConsoleState& c = State();
  for (char ch : text) {
    uint8_t b = static_cast<uint8_t>(ch);
    if (b == '\r') {
      c.col = c.left;
    } else if (b == '\n') {
      NewLine();
    } else if (b == 7) {
      Sound(800, 100);
    } else {
      PutCell(c.row, c.col, b, c.text_attr);
      // The wrap comes at once, not with the next character, so filling the bottom right cell
      // already scrolls the window.
      if (++c.col > c.right) NewLine();
    }
  }
  SetHardwareCursor(c.row, c.col);
}

void ConsoleWriteLn(std::string_view text) {
  ConsoleWrite(text);
  NewLine();
  SetHardwareCursor(State().row, State().col);
}

}  // namespace platform
