// The stack of pop-up windows, the window error box and the message box.
//
// OpenWindow saves the cells under a window (its save buffer is taken from the
// platform heap budget), draws it and makes it the current window; CloseWindow
// restores the cells and makes the window below current again. Every
// OpenWindow is matched by exactly one CloseWindow in reverse order; an
// OpenWindow that failed (too many windows, too little heap) has shown the
// window error and left a placeholder, so its CloseWindow closes nothing.
// A CloseWindow with no window open does nothing.
//
// Requires: ResetScreen() for the run, then InitWindows() once the colours are set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace screen {

constexpr int kNoFrame = 0;
constexpr int kDoubleFrame = 3;

constexpr int kHeapSpaceError = 1;
constexpr int kTooManyWindowsError = 2;

// FrameTitle positions and edges.
constexpr int kTitleLeft = 8;
constexpr int kTitleRight = 9;
constexpr int kTitleCentred = 0;
constexpr int kBottomEdge = 5;
constexpr int kTopEdge = 0;

// The colour of the message box: white on blue.
constexpr int kMessageAttr = 31;

// Makes entry 0 the whole screen in the attribute with no frame and the cursor
// at (1, 1), empties the stack (giving back any save buffers still held) and,
// with clear set, fills the screen with spaces in the attribute.
void InitWindows(int attr, bool clear);

// Returns false, after showing the window error, when no window was opened.
bool OpenWindow(int top, int left, int height, int width, int text_attr, int frame_attr, int frame_style);
void CloseWindow();

// Writes the text into the current window's frame line keeping the frame's
// colours: edge kBottomEdge the bottom line, any other the top line; position
// kTitleLeft starts it at left + 2, kTitleRight ends it at right - 1, any other
// centres it between left and right.
void FrameTitle(std::string_view text, int position, int edge);

// "Not enough Heap space!" (kind 1) or "Too many Windows!" (kind 2) in a box on
// rows 12 to 14; waits for a key with a character code.
void WindowError(int kind);

// The message box: the lines of the text (separated by two blanks) in a framed
// white-on-blue window near the row, closed by Esc.
void ShowMessage(int row, std::string_view text);

// The message box as ShowMessage draws it, closed by any key: " Press any key
// to continue " in its bottom frame line.
void ShowNotice(int row, std::string_view text);

// " Press <Esc> to continue " in the current window's bottom frame line, then
// waits for an Esc with no further key typed ahead.
void WaitForEsc();

// Cuts a text at every occurrence of two blanks (the blanks dropped) into at
// most max_lines lines of at most max_length characters; further pieces
// replace the last line. An empty text gives one empty line.
std::vector<std::string> SplitLines(std::string_view text, int max_lines, int max_length);

// The longest line a message or question box holds: with it the box is 78
// columns wide and starts in column 1.
constexpr int kMaxBoxLine = 74;

}  // namespace screen
