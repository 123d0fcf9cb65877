// What every benchmark shares: the clock and its seconds, failing loudly with
// the benchmark's name, running SQL on the reference, the reference's durable
// settings, and the headless machine the store runs on.
//
// Header-only: the bench build makes one program of each bench/*.cpp.
#pragma once

#include <errno.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/platform/backend.h"
#include "core/platform/machine.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Ends the benchmark with `what` when `ok` is false.
inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::exit(1);
  }
}

// Runs SQL on the reference; a failure ends the benchmark naming the statement.
inline void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: sqlite: %s: %s\n", program_invocation_short_name, sql, err ? err : "?");
    std::exit(1);
  }
}

// The reference kept as durably as our store: one writer, a write-ahead log
// synced at every commit, a 64 MiB page cache and reads through a mapping.
inline constexpr const char* kDurableSqlite =
    "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
    " PRAGMA cache_size=-65536; PRAGMA mmap_size=1073741824;";

// Opens (or makes) the reference database at `path` with kDurableSqlite.
inline sqlite3* OpenDurableSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    std::fprintf(stderr, "%s: cannot open %s\n", program_invocation_short_name, path.c_str());
    std::exit(1);
  }
  Exec(db, kDurableSqlite);
  return db;
}

// 0 -> "a", 25 -> "z", 26 -> "ab": a short distinct word for each number.
inline std::string Letters(int i) {
  std::string s;
  do {
    s.push_back(static_cast<char>('a' + i % 26));
    i /= 26;
  } while (i > 0);
  return s;
}

// A fresh headless machine working in `dir`, with an empty store and no
// database in use, and the page stack allocated.
inline void StartHeadless(const std::string& dir) {
  platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(std::vector<platform::KeyEvent>{}));
  platform::M().current_dir = dir;
  store::ResetStore();
  catalog::ResetDatabase();
  store::AllocatePageStack();
}

}  // namespace bench
