// Keyboard events and the backend interface that shows the cells.
//
// A KeyEvent carries what the BIOS keyboard service returned: the character
// code, the scan code and whether the key is an extended one (character 0
// followed by a scan code: arrows, Home, End, PgUp, PgDn, Ins, Del, F1-F10 and
// Ctrl combinations). Two backends exist: terminal (ncursesw) and headless
// (a script of keys, cells kept for inspection).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/program_exit.h"

namespace platform {

struct KeyEvent {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool extended = false;
  bool typed_ahead = false;  // headless scripts: already waiting when the key before it is read
  bool operator==(const KeyEvent& o) const { return ch == o.ch && scan == o.scan && extended == o.extended; }
};

// BIOS scan codes of the extended keys the system uses.
namespace scan {
constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68;
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81,
                  kIns = 82, kDel = 83;
constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118, kCtrlHome = 119, kCtrlPgUp = 132;
}  // namespace scan

inline KeyEvent Plain(uint8_t ch, uint8_t scan_code = 0) { return KeyEvent{ch, scan_code, false}; }
inline KeyEvent Extended(uint8_t scan_code) { return KeyEvent{0, scan_code, true}; }

// Thrown when a headless run reads past the end of its key script; it unwinds
// like any other way out of the program.
struct KeyScriptEnded : ProgramExit {
  KeyScriptEnded() : ProgramExit{3, true} {}
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Returns the next key. With wait false, returns false when none is waiting.
  // A non-waiting call on the headless backend only returns typed-ahead keys.
  virtual bool NextKey(KeyEvent* out, bool wait) = 0;
  // Shows the cells of M().video; force repaints everything.
  virtual void Present(bool force) = 0;
  virtual void Sound(int /*hz*/, int /*ms*/) {}
  virtual void Delay(int /*ms*/) {}
  // Restores the device (terminal modes); called once at the end of a run.
  virtual void Shutdown() {}
  virtual bool IsHeadless() const { return false; }
  // True when every throttled present is to reach the backend (a test that
  // acts in the middle of a run); a terminal is presented at a capped rate.
  virtual bool PresentsEveryTime() const { return false; }
};

// Parses the readable key notation of QUILL_KEYS and of the tests:
// tokens separated by blanks; "text" types its characters (\" and \\ escape);
// names: Enter Esc Tab Bksp CtrlBksp Space F1..F10 Up Down Left Right Home End
// PgUp PgDn Ins Del CtrlLeft CtrlRight CtrlHome CtrlEnd CtrlPgUp CtrlPgDn
// CtrlC CtrlBreak; any other token types its characters as they are.
// A key normally arrives only when the program waits for one, so "is a key
// waiting" is false between keys; a token prefixed with ~ (~"abc", ~Esc) is
// typed ahead: it is already waiting when the key before it is read.
std::vector<KeyEvent> ParseKeyScript(const std::string& script);

// The headless backend: keys come from the script; reading past its end throws
// KeyScriptEnded.
class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(std::vector<KeyEvent> keys) : keys_(std::move(keys)) {}
  bool NextKey(KeyEvent* out, bool wait) override;
  bool KeyWaiting() const { return next_ < keys_.size() && keys_[next_].typed_ahead; }
  void Present(bool) override {
    if (on_present) on_present();
  }
  bool PresentsEveryTime() const override { return static_cast<bool>(on_present); }
  // Called at every present, throttled ones included (tests use it to act in
  // the middle of a run).
  std::function<void()> on_present;
  bool IsHeadless() const override { return true; }
  size_t KeysLeft() const { return keys_.size() - next_; }
  bool ScriptEnded() const { return ended_; }
  // The hardware cursor when the script ran out (1-based; shown or hidden),
  // before anything unwinding from the read could move it.
  struct Cursor {
    int row = 0, col = 0;
    bool shown = false;
  };
  const Cursor& CursorAtEnd() const { return cursor_at_end_; }

 private:
  std::vector<KeyEvent> keys_;
  size_t next_ = 0;
  bool ended_ = false;
  Cursor cursor_at_end_;
};

}  // namespace platform
