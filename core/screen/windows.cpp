/*
 * Keeps the pop-up windows as a stack whose top entry lives apart as the current descriptor, and
 * builds the message boxes on it. Opening charges the heap budget, notes the cursor, saves the
 * covered cells, draws and then makes the window current; closing undoes this from the descriptor.
 * A failed open pushes a placeholder, so callers close either way. The whole-screen entry must be
 * set up before the first window is opened.
 */
#include "core/screen/windows.h"

#include <algorithm>

#include "core/platform/console.h"
#include "core/platform/keyboard.h"
#include "core/platform/machine.h"
#include "core/screen/keys.h"
#include "core/screen/screen_state.h"
#include "core/screen/video.h"

namespace screen {

namespace {

constexpr int kErrorAttr = 240;  // black on white, blinking background bit set
// With the 4 columns added in MessageBox, 23 gives a box of 27 with 25 inside the frame, just the
// length of the Esc text; the notice minimum of 25 leaves 27 for its longer text.
constexpr int kMinMessageLine = 23;
constexpr int kMaxMessageLines = 10;
constexpr int kMinNoticeLine = 25;

// Frame characters in the order top-left, top, top-right, left side, right
// side, bottom-left, bottom, bottom-right (code page 437 box drawing).
constexpr uint8_t kDoubleFramePieces[8] = {201, 205, 187, 186, 186, 200, 205, 188};
constexpr uint8_t kSingleFramePieces[8] = {218, 196, 191, 179, 179, 192, 196, 217};

void DrawFrame(const WindowDescriptor& w) {
  const uint8_t* p = w.frame_style == kDoubleFrame ? kDoubleFramePieces : kSingleFramePieces;
  int fa = w.frame_attr;
  FillBox(w.top, w.left, 1, 1, fa, p[0]);
  FillBox(w.top, w.left + 1, 1, w.width - 2, fa, p[1]);
  FillBox(w.top, w.right, 1, 1, fa, p[2]);
  FillBox(w.top + 1, w.left, w.height - 2, 1, fa, p[3]);
  FillBox(w.top + 1, w.right, w.height - 2, 1, fa, p[4]);
  FillBox(w.bottom, w.left, 1, 1, fa, p[5]);
  FillBox(w.bottom, w.left + 1, 1, w.width - 2, fa, p[6]);
  FillBox(w.bottom, w.right, 1, 1, fa, p[7]);
}

// Makes the descriptor the current window for the console and the cursor.
void MakeCurrent(const WindowDescriptor& w) {
  if (platform::M().bios.active_page == 0) {
    // Under 3 cells either way a frame leaves no inside, so the console gets the full rectangle.
    bool framed = w.frame_style != kNoFrame && w.height >= 3 && w.width >= 3;
    if (framed) {
      platform::ConsoleWindow(w.left + 1, w.top + 1, w.right - 1, w.bottom - 1);
    } else {
      platform::ConsoleWindow(w.left, w.top, w.right, w.bottom);
    }
  }
  platform::ConsoleState& con = platform::Console();
  // The console counts from its window's corner: a cursor in column 11 of a console window
  // starting at 11 becomes 1. The descriptor and SetCursor use screen positions.
  platform::ConsoleGotoXY(w.cursor_col - con.left + 1, w.cursor_row - con.top + 1);
  SetCursor(w.cursor_row, w.cursor_col);
}

// The copy keeps the rectangle of the window still in view but not its save buffer, which stays
// with the entry below, so those bytes are given back to the budget once. It is taken before the
// move empties s.current.
void PushPlaceholder() {
  ScreenState& s = Screen();
  WindowDescriptor copy = s.current;
  copy.save.clear();
  copy.placeholder = true;
  s.stack.push_back(std::move(s.current));
  s.current = std::move(copy);
}

}  // namespace

void InitWindows(int attr, bool clear) {
  ScreenState& s = Screen();
  // A placeholder holds no save buffer.
  platform::HeapGive(static_cast<long>(s.current.save.size()));
  // Must run before the clear, which drops the buffers whose sizes are needed here.
  for (const WindowDescriptor& w : s.stack) platform::HeapGive(static_cast<long>(w.save.size()));
  s.stack.clear();
  s.open_windows = 0;
  WindowDescriptor whole;
  whole.top = 1;
  whole.left = 1;
  whole.height = s.rows;
  whole.width = s.columns;
  whole.bottom = s.rows;
  whole.right = s.columns;
  whole.text_attr = static_cast<int16_t>(attr);
  whole.frame_attr = static_cast<int16_t>(attr);
  whole.frame_style = kNoFrame;
  whole.cursor_row = 1;
  whole.cursor_col = 1;
  s.current = std::move(whole);
  if (clear) FillBox(1, 1, s.rows, s.columns, attr, ' ');
}

bool OpenWindow(int top, int left, int height, int width, int text_attr, int frame_attr, int frame_style) {
  ScreenState& s = Screen();
  if (s.open_windows >= kMaxWindows) {
    WindowError(kTooManyWindowsError);
    PushPlaceholder();
    return false;
  }
  // Has to equal the size SaveBox gives the buffer, since CloseWindow gives back save.size(): a
  // box of 5 by 40 takes 400 bytes, a negative side takes none.
  long save_size = static_cast<long>(std::max(height, 0)) * std::max(width, 0) * 2;
  if (platform::MaxAvail() < save_size || !platform::HeapTake(save_size)) {
    WindowError(kHeapSpaceError);
    PushPlaceholder();
    return false;
  }

  const platform::BiosData& bios = platform::M().bios;
  // The BIOS cursor counts from 0. The position is noted in the entry going onto the stack, so
  // that CloseWindow can put the cursor back there.
  s.current.cursor_row = static_cast<uint8_t>(bios.cursor_row + 1);
  s.current.cursor_col = static_cast<uint8_t>(bios.cursor_col + 1);
  s.stack.push_back(std::move(s.current));

  WindowDescriptor w;
  w.top = static_cast<uint8_t>(top);
  w.left = static_cast<uint8_t>(left);
  w.height = static_cast<uint8_t>(height);
  w.width = static_cast<uint8_t>(width);
  w.bottom = static_cast<uint8_t>(top + height - 1);
  w.right = static_cast<uint8_t>(left + width - 1);
  w.text_attr = static_cast<int16_t>(text_attr);
  w.frame_attr = static_cast<int16_t>(frame_attr);
  w.frame_style = static_cast<uint8_t>(frame_style);
  bool framed = frame_style != kNoFrame;
  w.cursor_row = static_cast<uint8_t>(framed ? top + 1 : top);
  w.cursor_col = static_cast<uint8_t>(framed ? left + 1 : left);
  // Must come before the drawing below, or the buffer would hold the new window instead of what it
  // covers.
  SaveBox(top, left, height, width, w.save);

  if (!framed) {
    FillBox(top, left, height, width, text_attr, ' ');
  } else if (height >= 2 && width >= 2) {
    DrawFrame(w);
    FillBox(top + 1, left + 1, height - 2, width - 2, text_attr, ' ');
  }
  s.current = std::move(w);
  s.open_windows++;
  MakeCurrent(s.current);
  return true;
}

void CloseWindow() {
  ScreenState& s = Screen();
  if (s.stack.empty()) return;
  if (s.current.placeholder) {
    s.current = std::move(s.stack.back());
    s.stack.pop_back();
    return;
  }
  WindowDescriptor& w = s.current;
  RestoreBox(w.top, w.left, w.height, w.width, w.save);
  platform::HeapGive(static_cast<long>(w.save.size()));
  s.open_windows--;
  s.current = std::move(s.stack.back());
  s.stack.pop_back();
  MakeCurrent(s.current);
}

void FrameTitle(std::string_view text, int position, int edge) {
  const WindowDescriptor& w = Screen().current;
  int row = edge == kBottomEdge ? w.bottom : w.top;
  int length = static_cast<int>(text.size());
  if (position == kTitleLeft) {
    WriteAt(row, w.left + 2, -1, text);
  } else if (position == kTitleRight) {
    WriteAt(row, w.right - length, -1, text);
  } else {
    WriteCentred(row, w.left, w.right, -1, text);
  }
}

// Runs when OpenWindow has failed, so it does without a window and keeps the covered cells in a
// local buffer outside the heap budget. The heap text has 22 characters, so its box is 38 wide and
// starts at column 22 of 80.
void WindowError(int kind) {
  std::string text = kind == kHeapSpaceError ? "Not enough Heap space!" : "Too many Windows!";
  int columns = Screen().columns;
  int width = static_cast<int>(text.size()) + 16;
  int left = (columns - width) / 2 + 1;
  std::vector<uint8_t> under;
  SaveBox(12, left, 3, width, under);
  FillBox(12, left, 3, width, kErrorAttr, ' ');
  WriteCentred(13, 1, columns, kErrorAttr, text + " Press a key");
  platform::Sound(100, 30);
  while (platform::ReadKey().ch == 0) {
  }
  RestoreBox(12, left, 3, width, under);
}

std::vector<std::string> SplitLines(std::string_view text, int max_lines, int max_length) {
  std::vector<std::string> lines;
  std::string rest(text);
  // The added separator lets the last piece be cut like the others.
  rest += "  ";
  while (!rest.empty()) {
    size_t p = rest.find("  ");
    // A piece over max_length is cut off there; its rest is dropped, not wrapped.
    std::string piece = rest.substr(0, std::min<size_t>(p, static_cast<size_t>(max_length)));
    rest.erase(0, p + 2);
    if (static_cast<int>(lines.size()) < max_lines) {
      lines.push_back(std::move(piece));
    } else {
      // With max_lines 2, "a  b  c" ends as "a" and "c". max_lines must be at least 1, as back()
      // needs a line.
      lines.back() = std::move(piece);
    }
  }
  return lines;
}

namespace {

enum class Closing { kEsc, kAnyKey };

void MessageBox(int row, std::string_view text, Closing closing) {
  if (row > 22 || row < 1) row = 1;
  std::vector<std::string> lines = SplitLines(text, kMaxMessageLines, kMaxBoxLine);
  // The box is wide enough for its closing text in the bottom frame line.
  int longest = closing == Closing::kEsc ? kMinMessageLine : kMinNoticeLine;
  for (const std::string& line : lines) longest = std::max(longest, static_cast<int>(line.size()));
  int width = longest + 4;
  int left = (80 - width) / 2;
  int height = static_cast<int>(lines.size()) + 3;
  // The height counts two frame rows and a blank row under the text. Ten lines give 13, so row 12
  // moves to 11 and the box ends at row 23.
  if (row + height >= 25) row = 24 - height;
  if (!OpenWindow(row, left, height, width, kMessageAttr, kMessageAttr, kDoubleFrame)) {
    // Nothing drawn can be restored without the window: the box is skipped.
    CloseWindow();
    return;
  }
  int centre = width / 2 + left;
  for (size_t i = 0; i < lines.size(); ++i) {
    WriteCentred(row + 1 + static_cast<int>(i), centre, centre, kMessageAttr, lines[i]);
  }
  if (closing == Closing::kEsc) {
    WaitForEsc();
  } else {
    FrameTitle(" Press any key to continue ", kTitleCentred, kBottomEdge);
    platform::ReadKey();
  }
  CloseWindow();
}

}  // namespace

void ShowMessage(int row, std::string_view text) { MessageBox(row, text, Closing::kEsc); }

void ShowNotice(int row, std::string_view text) { MessageBox(row, text, Closing::kAnyKey); }

void WaitForEsc() {
  FrameTitle(" Press <Esc> to continue ", kTitleCentred, kBottomEdge);
  for (;;) {
    platform::KeyEvent key = platform::ReadKey();
    // An Esc with more keys waiting is dropped and the loop reads on through them.
    if (!key.extended && key.ch == kEscKey && !platform::KeyPressed()) return;
  }
}

}  // namespace screen
