#include "core/platform/printer.h"

#include <cstdio>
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

}  // namespace

uint16_t PrinterPortBase() { return M().bios.printer_base; }
uint8_t PrinterStatus() { return M().printer.status; }

bool PrinterWrite(std::string_view bytes) {
  Machine& m = M();
  if (!OpenSink(m)) return false;
  if (bytes.empty()) return true;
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
  if (m.printer.is_pipe)
    pclose(m.printer.sink);
  else
    std::fclose(m.printer.sink);
  m.printer.sink = nullptr;
}

}  // namespace platform
