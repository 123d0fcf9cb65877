// The screen state: what the adapter detection found and the stack of pop-up
// windows.
//
// One instance per program run. ResetScreen() detects the adapter from the
// BIOS values of the current machine and empties the window stack without
// touching the heap budget, so call it right after platform::ResetMachine();
// InitWindows() (windows.h) then makes entry 0 the whole screen.
//
// The window stack holds the whole-screen entry and at most kMaxWindows
// windows above it. A placeholder entry stands for an OpenWindow that failed:
// it saved nothing and its CloseWindow restores nothing, so every OpenWindow
// can be matched by one CloseWindow whether it succeeded or not.
#pragma once

#include <cstdint>
#include <vector>

namespace screen {

constexpr int kMaxWindows = 30;

constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;

struct WindowDescriptor {
  uint8_t top = 1, left = 1, height = 25, width = 80;
  uint8_t bottom = 25, right = 80;  // top + height - 1, left + width - 1
  int16_t text_attr = 7;
  int16_t frame_attr = 7;
  uint8_t frame_style = 0;  // 0 = no frame, 3 = double-line frame
  uint8_t cursor_row = 1, cursor_col = 1;
  std::vector<uint8_t> save;  // the cells under the window: character and attribute per cell, row by row
  bool placeholder = false;   // stands for an OpenWindow that failed
};

struct ScreenState {
  uint16_t video_segment = kColourSegment;
  uint16_t attribute_segment = kColourSegment;  // ReadScreenAttribute's own copy, from the equipment word
  uint8_t columns = 80;
  uint8_t rows = 25;
  // Set for an 80-column colour mode on a CGA. The cell buffer has no retrace,
  // so the writers never wait; the flag is kept for what reads it.
  bool snow_avoidance = false;

  WindowDescriptor current;             // working copy of the top entry
  std::vector<WindowDescriptor> stack;  // entries below the current one; [0] is the whole screen
  int open_windows = 0;                 // real windows above the whole screen (placeholders not counted)
};

ScreenState& Screen();

// Fresh state for a new program run: adapter detected, no windows.
void ResetScreen();

// Fills the adapter values (segment, columns, rows, snow avoidance) from the
// BIOS data of the machine.
void DetectAdapter();

// The start-up correction of the BIOS cursor type word done once by quillery:
// 0607h becomes 0B0Ch in video mode 7, and 0067h becomes 0607h.
void CorrectCursorType();

}  // namespace screen
