/*
 * Composes the fatal report from the shared store state and ends the program with it, and
 * separately records run-time errors that the program survives. The error code, the nesting depth,
 * the two operation names and the last address all live in State(); Fail stores the code there and
 * Report reads it back, so the code must be set before Report is called. Report writes the report
 * file first, then calls the hook, then throws with the hook's exit code. RuntimeError takes the
 * other path: it notes the address and number, may print two lines, and returns to its caller.
 */
#include "core/store/error_report.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/platform/console.h"
#include "core/platform/dos_names.h"
#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/store/store_state.h"

namespace store {

namespace {

struct ErrorTextEntry {
  int number;
  const char* text;
};

// Searched from the top by ErrorText. A number without an entry, such as 7, gives an empty text,
// and Message then leaves off the colon: the report line is "Error 7" rather than "Error 1006:
// File is damaged".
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

std::string Message(int error) {
  std::string_view text = ErrorText(error);
  return text.empty() ? std::string() : ": " + std::string(text);
}

// At depth 1 only outer_name belongs to the running operation, since inner_name may still hold a
// name from a nest that has ended. The depth therefore decides which one is read.
std::string FailingName() {
  const StoreState& s = State();
  return std::string(s.depth == 1 ? s.outer_name : s.inner_name);
}

// Binary mode keeps the CR LF line ends as they were built. fclose stands first in the last
// condition so that the file is closed even after a short write, and its result counts because
// buffered bytes may fail only then.
bool WriteReportFile(const std::string& text) {
  std::string host;
  if (!platform::ResolveDosName(kReportFileName, &host)) return false;
  std::FILE* f = std::fopen(host.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

std::string_view ErrorText(int number) {
  for (const ErrorTextEntry& e : kErrorTexts)
    if (e.number == number) return e.text;
  return {};
}

// The first scope of a nest sets outer_name and each deeper one overwrites inner_name. The
// destructor lowers the depth and leaves both names as they are.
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

// The code goes into the state first because Report and ReportFileText take it from there, not as
// an argument.
void Fail(int error, std::string_view file_name, int32_t record) {
  State().error = error;
  Report(file_name, record);
}

// Each line gets its CR LF here. Times and dates are not padded, so five past nine and seven
// seconds is written 9:5:7, and the date runs month/day/year.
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
  // Without a file name the record number would mean nothing, so both lines are left out.
  if (!file_name.empty()) {
    line("File: " + std::string(file_name));
    line("Record: " + std::to_string(record));
  }
  line("");
  line("Error occured in procedure/function " + FailingName());
  if (s.depth >= 2) line("As a result from a call to " + std::string(s.outer_name));
  return out;
}

void InstallFatalReportHook(FatalReportHook hook) { State().fatal_report_hook = hook; }

int CommandLineReport(const FatalReport& report) {
  std::string where;
  if (!report.file_name.empty()) where = " in " + report.file_name + " record " + std::to_string(report.record);
  // The temporary string behind c_str() lives until the whole fprintf call has ended, so its
  // pointer stays valid while the line is written.
  std::fprintf(stderr, "%s: store error %s%s; %s\n", program_invocation_short_name, report.number_line.c_str(),
               where.c_str(),
               report.file_written ? ("see " + std::string(kReportFileName)).c_str() : report.file_line.c_str());
  return kFatalExitCode;
}

// The texts are built before the throw, while the NameScope objects of the failing operation still
// count in the depth; unwinding would lower it and change the names reported.
void Report(std::string_view file_name, int32_t record) {
  const StoreState& s = State();
  FatalReport report;
  report.error = s.error;
  report.file_name = file_name;
  report.record = record;
  report.number_line = std::to_string(s.error) + Message(s.error);
  report.file_written = WriteReportFile(ReportFileText(file_name, record));
  report.file_line = report.file_written ? std::string("See ") + kReportFileName + " for more information"
                                         : std::string("Could not create error file ") + kReportFileName;
  // A hook that is null, or was never installed, falls back to the command-line form.
  FatalReportHook hook = s.fatal_report_hook ? s.fatal_report_hook : &CommandLineReport;
  throw platform::ProgramExit{hook(report), false};
}

// The high 16 bits come before the colon: 0x0012000A gives "0012:000A".
std::string FormatAddress(uint32_t address) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", static_cast<unsigned>(address >> 16),
                static_cast<unsigned>(address & 0xFFFF));
  return buf;
}

void InstallRuntimeErrorTrap(bool with_report) { State().trap_reports = with_report; }

// The address and number are kept even when nothing is printed, and a later fatal report shows
// this address.
void RuntimeError(int number, uint32_t address) {
  StoreState& s = State();
  s.last_error_address = address;
  s.runtime_exit_code = number;
  if (!s.trap_reports) return;
  // Clears the pending I/O result, so the next TakeIoResult returns 0 unless another result is set
  // in between.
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
