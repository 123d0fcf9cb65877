// The store's fatal error report and the run-time error trap.
//
// Every error inside a store operation on an open file is fatal: Report()
// writes KEYSTORE.ERR in the current directory, hands the report to the hook
// the program installed (the screen programs show the "Keyed Store Error" box
// and wait for a key; the command-line programs write one line on standard
// error) and ends the program by throwing platform::ProgramExit{code, false}
// with the exit code the hook returned. It closes and flushes nothing: writing
// back half-changed pages or headers after a failure could only make things
// worse.
//
// The name record: each named store operation holds a NameScope while it runs;
// the first one of a nest is the outer name, the deepest the inner name. The
// report names the inner one and, when nested, the outer one.
//
// Run-time errors outside the store (plain-file I/O, range checks, divisions)
// go through RuntimeError(), which remembers the address, writes "Error
// number: " and "Address: " to the console when the program installed the
// report (quillery, quillutil) and nothing otherwise (quillconv), and returns:
// the caller abandons the failed operation and goes on.
//
// An address is a fixed number per place in the code that can fail, written
// as four hexadecimal digits of a module number, ":", and four of the place in
// that module (TrapAddress). 0000:0000 means no run-time error occurred.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace store {

// The store's own error numbers.
constexpr int kErrRecordTooLong = 1000;
constexpr int kErrRecordTooShort = 1001;
constexpr int kErrKeyTooLong = 1002;
constexpr int kErrRecordLengthDiffers = 1003;
constexpr int kErrPageSizeDiffers = 1004;
constexpr int kErrNoPageStackMemory = 1005;
constexpr int kErrFileDamaged = 1006;
constexpr int kErrBadRecordNumber = 1007;

// Run-time and I/O error numbers the store and the trap use.
constexpr int kErrPathNotFound = 3;
constexpr int kErrDiskRead = 100;
constexpr int kErrDiskWrite = 101;
constexpr int kErrDivisionByZero = 200;
constexpr int kErrRangeCheck = 201;

// The file the fatal report writes, in the current directory.
constexpr const char* kReportFileName = "KEYSTORE.ERR";

// The text of an error number; empty when it has none.
std::string_view ErrorText(int number);

// Holds an operation's name on the name record while it runs.
// The name is a string literal: the record keeps a view of it.
class NameScope {
 public:
  template <size_t N>
  explicit NameScope(const char (&name)[N]) {
    Enter(std::string_view(name, N - 1));
  }
  ~NameScope();
  NameScope(const NameScope&) = delete;
  NameScope& operator=(const NameScope&) = delete;

 private:
  static void Enter(std::string_view name);
};

// What the fatal report hands to the program's hook, KEYSTORE.ERR written.
struct FatalReport {
  int error = 0;
  std::string file_name;  // empty: none known
  int32_t record = 0;
  std::string number_line;  // "1003: Data File created with different record size"
  bool file_written = false;
  std::string file_line;  // "See KEYSTORE.ERR for more information" or why it is missing
};

// Shows the report to the user and returns the program's exit code. The hook
// must not touch the store.
using FatalReportHook = int (*)(const FatalReport&);
// Installs the hook of this run (ResetStore puts back CommandLineReport).
void InstallFatalReportHook(FatalReportHook hook);
// The command-line form: one line on standard error naming the error, the file
// and record and KEYSTORE.ERR; exit code kFatalExitCode.
inline constexpr int kFatalExitCode = 2;
int CommandLineReport(const FatalReport& report);

// Returns at once when the store's error code is 0; otherwise reports it for
// the named file (empty name: none known) and record and never returns.
void CheckError(std::string_view file_name, int32_t record);
// Sets the error code and reports it.
[[noreturn]] void Fail(int error, std::string_view file_name, int32_t record);
[[noreturn]] void Report(std::string_view file_name, int32_t record);

// The lines of KEYSTORE.ERR for the current state (without line ends); the
// report writes them with CR LF.
std::string ReportFileText(std::string_view file_name, int32_t record);

// Run-time error trap.
constexpr uint32_t TrapAddress(uint16_t module, uint16_t place) {
  return (static_cast<uint32_t>(module) << 16) | place;
}
// SSSS:OOOO in upper-case hexadecimal.
std::string FormatAddress(uint32_t address);
// Installs the trap; with_report true makes RuntimeError write its two lines.
void InstallRuntimeErrorTrap(bool with_report);
// Reports and passes over a run-time error that arose at the given place.
void RuntimeError(int number, uint32_t address);
// The programs' read-and-clear of the last plain-file I/O result.
void SetIoResult(int number);
int TakeIoResult();

}  // namespace store
