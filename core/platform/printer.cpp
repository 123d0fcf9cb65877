#include "core/platform/printer.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "core/platform/machine.h"

namespace platform {

namespace {

constexpr std::string_view kDefaultSink = "file:PRINTER.OUT";

std::string SinkSetting() {
  std::string sink_setting = Setting("QUILL_PRINTER");
  if (sink_setting.empty()) sink_setting = kDefaultSink;
  return sink_setting;
}

bool OpenSink(Machine& m) {
  if (m.printer.sink) return true;
  std::string sink_setting = SinkSetting();
  if (sink_setting.rfind("pipe:", 0) == 0) {
    m.printer.sink = popen(sink_setting.substr(5).c_str(), "w");
    m.printer.is_pipe = true;
  } else {
    std::string path = sink_setting.rfind("file:", 0) == 0 ? sink_setting.substr(5) : sink_setting;
    if (path.empty()) return false;
    if (path[0] != '/') path = m.current_dir + "/" + path;
    m.printer.sink = std::fopen(path.c_str(), "ab");
    m.printer.is_pipe = false;
  }
  return m.printer.sink != nullptr;
}

// While a write to a print command is under way, SIGPIPE is held back: a
// command that has ended makes the write fail (EPIPE), as a full disk makes a
// file's write fail, instead of ending the program. A SIGPIPE the write
// raised is taken off again before the mask is put back.
class PipeWriteGuard {
 public:
  PipeWriteGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    sigprocmask(SIG_BLOCK, &pipe_, &saved_);
  }
  ~PipeWriteGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      timespec now{0, 0};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  PipeWriteGuard(const PipeWriteGuard&) = delete;
  PipeWriteGuard& operator=(const PipeWriteGuard&) = delete;

 private:
  sigset_t pipe_{}, saved_{};
  bool was_pending_ = false;
};

}  // namespace

uint16_t PrinterPortBase() { return M().bios.printer_base; }
uint8_t PrinterStatus() { return M().printer.status; }

bool PrinterWrite(std::string_view bytes) {
  Machine& m = M();
  if (!OpenSink(m)) return false;
  if (bytes.empty()) return true;
  std::optional<PipeWriteGuard> guard;
  if (m.printer.is_pipe) guard.emplace();
  if (std::fwrite(bytes.data(), 1, bytes.size(), m.printer.sink) != bytes.size()) return false;
  return std::fflush(m.printer.sink) == 0;
}

bool PrinterWriteLn(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return PrinterWrite(line);
}

std::string PrinterSinkDescription() {
  std::string sink_setting = SinkSetting();
  if (sink_setting.rfind("pipe:", 0) == 0) return "the command " + sink_setting.substr(5);
  return sink_setting.rfind("file:", 0) == 0 ? sink_setting.substr(5) : sink_setting;
}

void ClosePrinter() {
  Machine& m = M();
  if (!m.printer.sink) return;
  if (m.printer.is_pipe) {
    PipeWriteGuard guard;  // pclose flushes what is left
    pclose(m.printer.sink);
  } else {
    std::fclose(m.printer.sink);
  }
  m.printer.sink = nullptr;
}

}  // namespace platform
