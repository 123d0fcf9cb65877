#include "core/store/error_report.h"

#include <cstdio>
#include <string>

#include "core/platform/console.h"
#include "core/platform/dos_names.h"
#include "core/platform/keyboard.h"
#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/store/store_state.h"

namespace store {

namespace {

struct ErrorTextEntry {
  int number;
  const char* text;
};

constexpr ErrorTextEntry kErrorTexts[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {1000, "Record size is greater than the largest record size"},
    {1001, "Record size is too small"},
    {1002, "Key length is greater than the largest key length"},
    {1003, "Data File created with different record size"},
    {1004, "Index File created with different key or page size"},
    {1005, "Not enough memory for page stack"},
    {1006, "File is damaged"},
    {1007, "Record number out of range"},
};

// The report box: columns 5 to 75, rows 18 to 23.
constexpr int kBoxLeft = 5, kBoxTop = 18, kBoxRight = 75, kBoxBottom = 23;
constexpr int kWhite = 15, kBlack = 0;
constexpr char kTitle[] = " Keyed Store Error ";

std::string Message(int error) {
  std::string_view text = ErrorText(error);
  return text.empty() ? std::string() : ": " + std::string(text);
}

std::string FailingName() {
  const StoreState& s = State();
  return std::string(s.depth == 1 ? s.outer_name : s.inner_name);
}

bool WriteReportFile(const std::string& text) {
  std::string host;
  if (!platform::ResolveDosName(kReportFileName, &host)) return false;
  std::FILE* f = std::fopen(host.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

void WriteAt(int col, int row, std::string_view text) {
  platform::ConsoleGotoXY(col, row);
  platform::ConsoleWrite(text);
}

void DrawBox(const std::string& number_line, const std::string& last_line) {
  const int width = kBoxRight - kBoxLeft + 1;
  const int inner = width - 2;
  platform::ConsoleWindow(1, 1, platform::kColumns, platform::kRows);
  platform::ConsoleTextColor(kWhite);
  platform::ConsoleTextBackground(kBlack);
  WriteAt(kBoxLeft, kBoxTop, "\xC9" + std::string(inner, '\xCD') + "\xBB");
  for (int row = kBoxTop + 1; row < kBoxBottom; ++row)
    WriteAt(kBoxLeft, row, "\xBA" + std::string(inner, ' ') + "\xBA");
  WriteAt(kBoxLeft, kBoxBottom, "\xC8" + std::string(inner, '\xCD') + "\xBC");
  const int title_len = static_cast<int>(sizeof(kTitle) - 1);
  WriteAt(kBoxLeft + (width - title_len) / 2, kBoxTop, kTitle);
  const int first = kBoxLeft + 1;  // interior column 1
  WriteAt(first + 1, kBoxTop + 2, number_line.substr(0, inner - 1));
  std::string last = last_line.substr(0, inner);
  WriteAt(first + (inner - static_cast<int>(last.size())) / 2, kBoxTop + 4, last);
}

}  // namespace

std::string_view ErrorText(int number) {
  for (const ErrorTextEntry& e : kErrorTexts)
    if (e.number == number) return e.text;
  return {};
}

void NameScope::Enter(std::string_view name) {
  StoreState& s = State();
  ++s.depth;
  std::string_view cut = name.substr(0, kMaxOperationName);
  if (s.depth == 1)
    s.outer_name = cut;
  else
    s.inner_name = cut;
}

NameScope::~NameScope() { --State().depth; }

void CheckError(std::string_view file_name, int32_t record) {
  if (State().error == 0) return;
  Report(file_name, record);
}

void Fail(int error, std::string_view file_name, int32_t record) {
  State().error = error;
  Report(file_name, record);
}

std::string ReportFileText(std::string_view file_name, int32_t record) {
  const StoreState& s = State();
  platform::DateTime t = platform::Now();
  std::string out;
  auto line = [&](const std::string& text) { out += text + "\r\n"; };
  line("Keyed Store Fatal Error generated at  " + std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
       std::to_string(t.second) + " " + std::to_string(t.month) + "/" + std::to_string(t.day) + "/" +
       std::to_string(t.year));
  line("");
  line("Error " + std::to_string(s.error) + Message(s.error));
  line("");
  line("Address: " + FormatAddress(s.last_error_address));
  if (!file_name.empty()) {
    line("File: " + std::string(file_name));
    line("Record: " + std::to_string(record));
  }
  line("");
  line("Error occured in procedure/function " + FailingName());
  if (s.depth >= 2) line("As a result from a call to " + std::string(s.outer_name));
  return out;
}

void Report(std::string_view file_name, int32_t record) {
  platform::Sound(220, 200);
  const StoreState& s = State();
  bool written = WriteReportFile(ReportFileText(file_name, record));
  std::string last = written ? std::string("See ") + kReportFileName + " for more information"
                             : std::string("Could not create error file ") + kReportFileName;
  DrawBox(std::to_string(s.error) + Message(s.error), last);
  platform::ReadKey();
  platform::ConsoleWindow(1, 1, platform::kColumns, platform::kRows);
  platform::ConsoleGotoXY(1, 24);
  platform::Console().text_attr &= static_cast<uint8_t>(~0x08);
  platform::ConsoleClrEol();
  throw platform::ProgramExit{0, false};
}

std::string FormatAddress(uint32_t address) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", static_cast<unsigned>(address >> 16),
                static_cast<unsigned>(address & 0xFFFF));
  return buf;
}

void InstallRuntimeErrorTrap(bool with_report) { State().trap_reports = with_report; }

void RuntimeError(int number, uint32_t address) {
  StoreState& s = State();
  s.last_error_address = address;
  s.runtime_exit_code = number;
  if (!s.trap_reports) return;
  TakeIoResult();
  char buf[8];
  std::snprintf(buf, sizeof buf, "%3d", number);
  platform::ConsoleWriteLn(std::string("Error number: ") + buf);
  platform::ConsoleWriteLn("Address: " + FormatAddress(address));
}

void SetIoResult(int number) { State().pending_io_result = number; }

int TakeIoResult() {
  int n = State().pending_io_result;
  State().pending_io_result = 0;
  return n;
}

}  // namespace store
