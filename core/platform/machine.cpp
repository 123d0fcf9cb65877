/*
 * Keeps the process's one Machine behind a file-local pointer and serves the cells, cursor, heap
 * budget, clock and settings from it. ResetMachine replaces that object and fills it from the
 * environment; the accessors reach it through M(), so a reference kept from before a reset dangles
 * afterwards. Cell writes change only the video bytes, and nothing is shown until a Present call
 * passes control to the backend.
 */
#include "core/platform/machine.h"

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "core/platform/console.h"
#include "core/platform/file_io.h"
#include "core/platform/keyboard.h"
#include "core/platform/printer.h"

namespace platform {

namespace {

Machine* g_machine = nullptr;

bool OnScreen(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kColumns; }
// Each row takes 160 bytes, two per cell: row 2, column 3 gives 160 + 4 = 164 for the character
// and 165 for the attribute. Check OnScreen first, since nothing here limits the result.
size_t Offset(int row, int col) { return static_cast<size_t>((row - 1) * 160 + (col - 1) * 2); }

// A command-line program's machine: nothing is shown and no key can come.
class NoDisplay : public Backend {
 public:
  bool NextKey(KeyEvent*, bool wait) override {
    // Returning false from a waiting call would make ReadKey try again forever, so the wait ends
    // the run instead.
    if (wait) throw ProgramExit{kNoKeyboardExitCode, false};
    return false;
  }
  void Present(bool) override {}
};

}  // namespace

Machine& M() {
  if (!g_machine) {
    g_machine = new Machine();
    // First use without ResetMachine gets an empty key script, zeroed cells and no settings from
    // the environment.
    g_machine->backend = std::make_unique<HeadlessBackend>(std::vector<KeyEvent>{});
  }
  return *g_machine;
}

void ResetMachine(std::unique_ptr<Backend> backend) {
  // Must come before the delete: ClosePrinter finds the sink through M(), and Machine has no
  // destructor that would close it.
  if (g_machine) ClosePrinter();
  delete g_machine;
  g_machine = new Machine();
  Machine& m = *g_machine;
  m.backend = backend ? std::move(backend) : std::make_unique<NoDisplay>();
  ResetConsole();
  ResetKeyboard();
  ResetFileIo();
  for (int i = 0; i < kRows * kColumns; ++i) {
    m.video[i * 2] = ' ';
    m.video[i * 2 + 1] = 7;
  }
  std::string cwd = Setting("QUILL_DIR");
  if (!cwd.empty()) m.current_dir = cwd;
  for (int d = 0; d < 26; ++d) {
    std::string name = "QUILL_DRIVE_";
    name += static_cast<char>('A' + d);
    m.drive_dir[d] = Setting(name.c_str());
  }
  std::string heap = Setting("QUILL_HEAP");
  // Text that does not begin with a number gives 0, after which HeapTake refuses every positive
  // request.
  if (!heap.empty()) m.heap.budget = std::strtol(heap.c_str(), nullptr, 10);
  if (Setting("QUILL_NO_PRINTER_PORT") == "1") m.bios.printer_base = 0;
  std::string status = Setting("QUILL_PRINTER_STATUS");
  // Base 0 takes both "0x90" and "144"; the cast keeps the low 8 bits.
  if (!status.empty()) m.printer.status = static_cast<uint8_t>(std::strtol(status.c_str(), nullptr, 0));
  if (Setting("QUILL_MONO") == "1") {
    m.bios.video_mode = 7;
    m.bios.equipment |= 0x0030;
  }
}

uint8_t CellChar(int row, int col) { return OnScreen(row, col) ? M().video[Offset(row, col)] : ' '; }
uint8_t CellAttr(int row, int col) { return OnScreen(row, col) ? M().video[Offset(row, col) + 1] : 7; }

void PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  if (!OnScreen(row, col)) return;
  auto& v = M().video;
  v[Offset(row, col)] = ch;
  v[Offset(row, col) + 1] = attr;
}
void PutChar(int row, int col, uint8_t ch) {
  if (OnScreen(row, col)) M().video[Offset(row, col)] = ch;
}
void PutAttr(int row, int col, uint8_t attr) {
  if (OnScreen(row, col)) M().video[Offset(row, col) + 1] = attr;
}

std::string RowText(int row) {
  std::string s;
  for (int c = 1; c <= kColumns; ++c) s += static_cast<char>(CellChar(row, c));
  return s;
}

// Unlike the cell writers, this clamps: row 30 becomes 25 and is stored as 24.
void SetHardwareCursor(int row, int col) {
  if (row < 1) row = 1;
  if (row > kRows) row = kRows;
  if (col < 1) col = 1;
  if (col > kColumns) col = kColumns;
  M().bios.cursor_row = static_cast<uint8_t>(row - 1);
  M().bios.cursor_col = static_cast<uint8_t>(col - 1);
}

// Bit 5 of the cursor start line turns the hardware cursor off.
bool CursorHidden() { return (M().bios.cursor_type & 0x2000) != 0; }

void Present() { M().backend->Present(false); }

void PresentThrottled() {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last;  // rate limiter only: holds no program state
  auto now = Clock::now();
  // A call that comes too early shows nothing and schedules nothing, so a loop's last changes need
  // a later Present.
  if (now - last >= std::chrono::milliseconds(40) || M().backend->PresentsEveryTime()) {
    last = now;
    M().backend->Present(false);
  }
}

void Sound(int hz, int ms) { M().backend->Sound(hz, ms); }
void Delay(int ms) { M().backend->Delay(ms); }

long MaxAvail() {
  long free = M().heap.budget - M().heap.used;
  return free < 0 ? 0 : free;
}
bool HeapTake(long bytes) {
  if (bytes > MaxAvail()) return false;
  M().heap.used += bytes;
  return true;
}
void HeapGive(long bytes) {
  // Giving back more than was taken stops at 0, so the free amount cannot grow past the budget.
  M().heap.used -= bytes;
  if (M().heap.used < 0) M().heap.used = 0;
}

DateTime Now() {
  DateTime d{};
  std::string fixed = Setting("QUILL_CLOCK");  // "YYYY-MM-DD HH:MM:SS" for reproducible output
  if (!fixed.empty()) {
    std::sscanf(fixed.c_str(), "%d-%d-%d %d:%d:%d", &d.year, &d.month, &d.day, &d.hour, &d.minute, &d.second);
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    // Noon keeps an hour's daylight saving shift from moving the date; mktime is called for the
    // weekday it fills in (0 = Sunday).
    tm.tm_hour = 12;
    std::mktime(&tm);
    d.day_of_week = tm.tm_wday;
    return d;
  }
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  // Nanoseconds to hundredths: 987654321 / 10000000 gives 98.
  d.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  d.day_of_week = tm.tm_wday;
  return d;
}

std::string Setting(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace platform
