// The keyed file store's program-wide state.
//
// StoreState owns what all data and index files share: the OK flag of the last
// open or key operation, the error code, the work page (scratch record for
// headers and free-chain links), the page stack of the index files, the
// two-level name record of the running store operations, the address of the
// last run-time error, the list of files flushed since the last sync, and
// the open change log with its running change.
// There is one instance per program run; ResetStore() makes a fresh one so
// that tests can run many program runs in one process. The state is not
// re-entrant: one store operation runs at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// The work page is as large as the largest index page record plus room.
constexpr int kWorkPageSize = 2054;
// Names in the name record hold at most 40 characters.
constexpr int kMaxOperationName = 40;

struct PageCache;       // page_cache.h
struct ChangeLogState;  // change_log.cpp
struct FatalReport;     // error_report.h

struct StoreState {
  bool ok = true;
  int error = 0;  // 0, a DOS or I/O error number, or a store error number from 1000
  std::array<uint8_t, kWorkPageSize> work_page{};

  // Name record: the outermost running operation and the innermost one
  // (names are string literals; see NameScope).
  std::string_view outer_name;
  std::string_view inner_name;
  int depth = 0;

  // The page stack of the index files; null while released.
  std::unique_ptr<PageCache> page_cache;

  // Run-time error trap: whether the report hook writes its two lines, the
  // address of the last run-time error (segment in the upper 16 bits, offset
  // in the lower 16), the exit code it set, and the pending I/O result.
  bool trap_reports = false;
  uint32_t last_error_address = 0;
  int runtime_exit_code = 0;
  int pending_io_result = 0;

  // How the program shows the fatal report (InstallFatalReportHook); null:
  // the command-line form, CommandLineReport.
  int (*fatal_report_hook)(const FatalReport&) = nullptr;

  // Descriptors of the files flushed since the last SyncFlushed().
  std::vector<int> flushed_fds;

  // Every data and index file open in the store, with its identity: the
  // change log stamps them all when it begins a use.
  struct OpenFileIdentity {
    int fd;
    std::string host;
    uint64_t dev;
    uint64_t ino;
  };
  std::vector<OpenFileIdentity> open_files;

  // The open change log and the running change; null when none is open.
  std::unique_ptr<ChangeLogState> change_log;

  StoreState();
  ~StoreState();
  StoreState(const StoreState&) = delete;
  StoreState& operator=(const StoreState&) = delete;
};

// The state of this run.
StoreState& State();
// Replaces the state by a fresh one (no page stack, OK true, error 0, empty
// names, no run-time error, trap without report, the command-line fatal
// report). Pages still cached are
// dropped unwritten.
void ResetStore();

}  // namespace store
