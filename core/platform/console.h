// The console: a text window on the screen cells with a cursor and a text
// attribute, written with scrolling, as the system's "console" output.
//
// Coordinates of the window are absolute and 1-based; GotoXY is relative to
// the window. Writing past the window's right edge wraps, past its bottom
// scrolls the window up. Standard output of the programs (the run-time error
// report) is written here too.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct ConsoleState {
  int top = 1, left = 1, bottom = 25, right = 80;  // text window
  int row = 1, col = 1;                            // absolute cursor
  uint8_t text_attr = 7;
};

ConsoleState& Console();
void ResetConsole();

void ConsoleWindow(int left, int top, int right, int bottom);
void ConsoleGotoXY(int x, int y);  // window-relative, 1-based
void ConsoleTextColor(int fg);
void ConsoleTextBackground(int bg);
void ConsoleClrScr();
void ConsoleClrEol();
void ConsoleWrite(std::string_view text);
void ConsoleWriteLn(std::string_view text = {});

}  // namespace platform
