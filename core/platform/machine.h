// The stand-in for the PC the system was written for.
//
// Machine owns what the modules read from the BIOS data area and video memory:
// the text cells (character and attribute byte per cell, laid out as video
// memory is: offset (row - 1) * 160 + (column - 1) * 2), the video mode,
// equipment word, cursor type and position, keyboard flags, printer port base
// and status, the heap budget, the current directory and the drive mapping.
// There is one Machine per program run; ResetMachine() makes a fresh one, so
// tests can run many program runs in one process.
//
// Code writes cells here; it never writes to the terminal. A Backend (terminal
// or headless) shows the cells and supplies keys.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/backend.h"

namespace platform {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Keyboard flag bits of 0040:0017.
constexpr uint8_t kCapsLockFlag = 0x40;

struct BiosData {
  uint8_t video_mode = 3;        // 7 = monochrome
  uint8_t columns = kColumns;    // 0040:004A
  uint8_t ega_rows = kRows - 1;  // 0040:0084
  uint16_t equipment = 0x0020;   // bits 4-5: 10 = 80x25 colour, 11 = monochrome
  uint16_t cursor_type = 0x0607;
  uint8_t cursor_row = 0;  // 0-based, as the BIOS keeps it
  uint8_t cursor_col = 0;
  uint8_t active_page = 0;
  uint8_t keyboard_flags = 0;
  uint16_t printer_base = 0x378;  // 0 = no parallel port
  uint8_t model_byte = 0xFC;
  bool ega_present = true;
};

struct PrinterPort {
  uint8_t status = 0x80;  // bit 7 set = not busy, bit 5 set = out of paper
  std::FILE* sink = nullptr;
  bool is_pipe = false;
};

struct Heap {
  // Bytes the "largest free block" starts from: enough for a sorted list of
  // every citation of a database of 1,000,000 (176 bytes of heap each).
  long budget = 256L * 1024 * 1024;
  long used = 0;
};

struct Machine {
  BiosData bios;
  std::vector<uint8_t> video = std::vector<uint8_t>(kRows * kColumns * 2, 0);
  PrinterPort printer;
  Heap heap;
  std::string current_dir = ".";     // host directory that DOS's current directory maps to
  std::string drive_dir[26];         // host directory per drive letter; empty = current_dir
  std::unique_ptr<Backend> backend;  // never null while a program runs
  bool break_seen = false;           // Ctrl+C / Ctrl+Break typed at the keyboard
  bool caps_upper = true;            // letters arrive in upper case while Caps Lock is set
};

// The machine of this run.
Machine& M();
// Replaces the machine by a fresh one with the given backend, reading QUILL_
// settings (drives, heap budget, printer port) from the environment. Without a
// backend (null) it is a command-line program's machine: nothing is shown, and
// a wait for a key ends the run (ProgramExit with kNoKeyboardExitCode).
inline constexpr int kNoKeyboardExitCode = 70;
void ResetMachine(std::unique_ptr<Backend> backend);

// Video memory access (1-based row and column; out-of-screen cells are ignored
// by writers and read as a blank in attribute 7).
inline int Rows() { return kRows; }
inline int Columns() { return kColumns; }
uint8_t CellChar(int row, int col);
uint8_t CellAttr(int row, int col);
void PutCell(int row, int col, uint8_t ch, uint8_t attr);
void PutChar(int row, int col, uint8_t ch);
void PutAttr(int row, int col, uint8_t attr);
// Text of one screen row (80 bytes, code page 437).
std::string RowText(int row);

// Hardware cursor (1-based, absolute screen position).
void SetHardwareCursor(int row, int col);
bool CursorHidden();

// Shows the cells now (the terminal flushes changed cells; headless does nothing).
void Present();
// Presents at a capped rate; cheap to call from long loops.
void PresentThrottled();

// Sound through the speaker: the terminal backend rings the bell for short
// beeps, the headless one is silent.
void Sound(int hz, int ms);
void Delay(int ms);

// Heap budget: the largest free block in bytes and in 16-byte paragraphs.
long MaxAvail();
bool HeapTake(long bytes);
void HeapGive(long bytes);

struct DateTime {
  int year, month, day, hour, minute, second, hundredths, day_of_week;
};
DateTime Now();

// Reads a QUILL_ setting; empty when unset.
std::string Setting(const char* name);

}  // namespace platform
