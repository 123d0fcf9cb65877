// The headless session driver of the whole-program tests.
//
// A Session makes a fresh temporary directory (the DOS current directory of
// the run), and runs a program's entry procedure in-process on the headless
// backend with a key script. After the run the screen cells, the exit code and
// the files of the directory can be inspected. A CONTROL file with the
// monochrome settings is written first unless the test asks for none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/backend.h"
#include "core/platform/runner.h"

namespace testing_support {

class Session {
 public:
  explicit Session(bool with_control = true);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs the entry procedure with the keys (ParseKeyScript notation). Returns
  // the exit code; script_ended() tells whether the keys ran out.
  int Run(platform::EntryProcedure entry, const std::string& keys);
  // Called at every present of the following runs, the throttled ones of a
  // long run included (each then reaches the backend), and before each key read.
  void OnPresent(std::function<void()> hook) { on_present_ = std::move(hook); }

  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  bool script_ended() const { return script_ended_; }

  // Screen after the run: row text (80 bytes, code page 437) and attributes.
  std::string Row(int row) const;
  uint8_t Attr(int row, int col) const;
  std::string Dump() const;  // 25 lines, for failure messages
  bool ScreenContains(const std::string& text) const;
  // The hardware cursor when the keys ran out: where typing would go.
  const platform::HeadlessBackend::Cursor& CursorAtEnd() const { return cursor_; }

  std::vector<uint8_t> ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
  bool Exists(const std::string& name) const;

 private:
  std::string dir_;
  bool script_ended_ = false;
  std::vector<uint8_t> video_;
  platform::HeadlessBackend::Cursor cursor_;
  std::function<void()> on_present_;
};

// The 10-byte CONTROL record of a monochrome setup: text 7, background 0,
// normal 7, highlight 112, selection 112, background 0, drive C.
std::vector<uint8_t> MonochromeControl();

}  // namespace testing_support
