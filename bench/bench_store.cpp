// Builds and queries the same key sets with the store's index files and with
// SQLite, and prints one line per comparison: "ratio NAME VALUE", VALUE = our
// time / SQLite's time.
//
// The reference is SQLite set up for the same work and the same durability:
// a WITHOUT ROWID table keyed as our index is (the code keys, which repeat,
// by (k, r); the unique name keys by k alone), so each key is held once, as
// in our B-tree; exclusive locking mode (our session lock: no lock taken per
// statement); a page cache of the bytes our page stack takes for the same run
// (never below SQLite's own default of 2,000 KiB); memory-mapped reads; every
// statement prepared once and reused. Flush points: ours FlushIndex +
// SyncFlushed every 1,000 keys (one change of the change log), SQLite one
// transaction per 1,000 keys.
// Syncing on is compared with WAL and synchronous=FULL (one sync per commit,
// the same durability), syncing off (QUILL_NOSYNC=1) with journal_mode=OFF
// and synchronous=OFF, the fastest SQLite for that work: it writes each
// commit's pages in place and keeps no journal. Our store still keeps its
// change log then, unsynced (each change is appended to the log and written
// in place at a checkpoint), so a killed program leaves every change whole,
// which the reference does not promise.
//
// Run: build/bench_store [--size N] [codes|names] [sync|nosync]
// [page-cache sizes...] (default: both key sets of 100,000 keys each (the
// code keys twice that), both modes, caches 31 and 1024).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/platform/backend.h"
#include "core/platform/machine.h"
#include "core/store/change_log.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"

namespace {

using bench::Clock;
using bench::Exec;
using bench::Seconds;

struct KeySet {
  std::string name;
  int key_length;
  bool duplicates;
  std::vector<std::pair<std::string, int32_t>> entries;  // in insertion order
  std::vector<std::string> probes;                       // keys looked up
  std::vector<size_t> deletions;                         // entries removed, in order
};

constexpr int kFlushEvery = 1000;

KeySet CodeKeys(std::mt19937& rng, int size) {
  KeySet s{"codes", 2, true, {}, {}, {}};
  const int n = 2 * size;
  std::vector<int32_t> records(n);
  for (int i = 0; i < n; ++i) records[i] = i + 1;
  std::shuffle(records.begin(), records.end(), rng);
  std::uniform_int_distribution<int> code(1, 30000);
  auto key = [](int c) { return std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)}; };
  for (int i = 0; i < n; ++i) s.entries.push_back({key(code(rng)), records[i]});
  for (int i = 0; i < n; ++i) s.probes.push_back(key(code(rng)));
  std::vector<size_t> all(n);
  for (int i = 0; i < n; ++i) all[i] = static_cast<size_t>(i);
  std::shuffle(all.begin(), all.end(), rng);
  s.deletions.assign(all.begin(), all.begin() + n / 2);
  return s;
}

KeySet NameKeys(std::mt19937& rng, int size) {
  KeySet s{"names", 25, false, {}, {}, {}};
  static const char* const kSyllables[] = {"ka",  "mor", "ve",  "lin", "dra", "so",   "tep", "ur",  "bel", "chi",
                                           "nos", "ri",  "gal", "fen", "ot",  "quil", "ma",  "zed", "pra", "hu"};
  std::set<std::string> seen;
  std::uniform_int_distribution<int> syl(0, 19), parts(2, 4), initial(0, 25);
  const int n = size;
  while (static_cast<int>(s.entries.size()) < n) {
    std::string name;
    for (int p = parts(rng); p > 0; --p) name += kSyllables[syl(rng)];
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    name += ' ';
    name += static_cast<char>('A' + initial(rng));
    name += static_cast<char>('A' + initial(rng));
    if (name.size() > 25 || !seen.insert(name).second) continue;
    s.entries.push_back({name, static_cast<int32_t>(s.entries.size() + 1)});
  }
  std::uniform_int_distribution<size_t> pick(0, n - 1);
  for (int i = 0; i < n * 2; ++i) s.probes.push_back(s.entries[pick(rng)].first);
  std::vector<size_t> all(n);
  for (int i = 0; i < n; ++i) all[i] = static_cast<size_t>(i);
  std::shuffle(all.begin(), all.end(), rng);
  s.deletions.assign(all.begin(), all.begin() + n / 2);
  return s;
}

struct Times {
  double add = 0, find = 0, walk = 0, del = 0;
  long found = 0, walked = 0;
};

Times RunStore(const KeySet& s, const std::string& dir, int cache, bool sync) {
  platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(std::vector<platform::KeyEvent>{}));
  platform::M().current_dir = dir;
  ::setenv("QUILL_PAGE_CACHE", std::to_string(cache).c_str(), 1);
  if (sync)
    ::unsetenv("QUILL_NOSYNC");
  else
    ::setenv("QUILL_NOSYNC", "1", 1);
  store::ResetStore();
  store::AllocatePageStack();
  Times t;
  store::IndexFile x;
  store::MakeIndex(x, "C:BENCH.IX", s.key_length, s.duplicates);
  store::FlushIndex(x);
  // Every 1,000 keys are one change of the change log, as in the programs.
  store::OpenChangeLog("C:BENCH.QJL");
  auto a = Clock::now();
  for (size_t i = 0; i < s.entries.size(); ++i) {
    int32_t r = s.entries[i].second;
    std::string k = s.entries[i].first;
    store::AddKey(x, r, k);
    if ((i + 1) % kFlushEvery == 0) {
      store::FlushIndex(x);
      store::SyncFlushed();
    }
  }
  store::FlushIndex(x);
  store::SyncFlushed();
  auto b = Clock::now();
  t.add = Seconds(a, b);
  for (const std::string& p : s.probes) {
    int32_t r = 0;
    std::string k = p;
    if (store::FindKey(x, r, k)) ++t.found;
  }
  auto c = Clock::now();
  t.find = Seconds(b, c);
  store::ResetIndexPosition(x);
  int32_t r = 0;
  std::string k;
  while (store::NextKey(x, r, k)) ++t.walked;
  auto d = Clock::now();
  t.walk = Seconds(c, d);
  for (size_t i = 0; i < s.deletions.size(); ++i) {
    int32_t rr = s.entries[s.deletions[i]].second;
    std::string kk = s.entries[s.deletions[i]].first;
    store::DeleteKey(x, rr, kk);
    if ((i + 1) % kFlushEvery == 0) {
      store::FlushIndex(x);
      store::SyncFlushed();
    }
  }
  store::FlushIndex(x);
  store::SyncFlushed();
  t.del = Seconds(d, Clock::now());
  store::CloseIndex(x);
  store::CloseChangeLog();
  store::ReleasePageStack();
  std::filesystem::remove(dir + "/BENCH.IX");
  std::filesystem::remove(dir + "/BENCH.QJL");
  return t;
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite prepare: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  return st;
}

void RemoveDatabase(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
}

Times RunSqlite(const KeySet& s, const std::string& dir, int cache, bool sync) {
  std::string path = dir + "/bench.sqlite";
  RemoveDatabase(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, "PRAGMA locking_mode=EXCLUSIVE");
  Exec(db, sync ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=OFF");
  Exec(db, sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  long cache_kib = std::max(2000L, (static_cast<long>(cache) * store::kPageStackEntryBytes + 1023) / 1024);
  Exec(db, ("PRAGMA cache_size=-" + std::to_string(cache_kib)).c_str());
  Exec(db, "PRAGMA mmap_size=1073741824");
  Exec(db, s.duplicates ? "CREATE TABLE t (k BLOB, r INTEGER, PRIMARY KEY (k, r)) WITHOUT ROWID"
                        : "CREATE TABLE t (k BLOB PRIMARY KEY, r INTEGER) WITHOUT ROWID");
  sqlite3_stmt* ins = Prepare(db, "INSERT INTO t (k, r) VALUES (?1, ?2)");
  sqlite3_stmt* find =
      Prepare(db, s.duplicates ? "SELECT r FROM t WHERE k = ?1 ORDER BY r LIMIT 1" : "SELECT r FROM t WHERE k = ?1");
  sqlite3_stmt* walk = Prepare(db, "SELECT k, r FROM t ORDER BY k, r");
  sqlite3_stmt* del = Prepare(db, "DELETE FROM t WHERE k = ?1 AND r = ?2");
  Times t;
  auto a = Clock::now();
  Exec(db, "BEGIN");
  for (size_t i = 0; i < s.entries.size(); ++i) {
    sqlite3_bind_blob(ins, 1, s.entries[i].first.data(), static_cast<int>(s.entries[i].first.size()), SQLITE_STATIC);
    sqlite3_bind_int(ins, 2, s.entries[i].second);
    sqlite3_step(ins);
    sqlite3_reset(ins);
    if ((i + 1) % kFlushEvery == 0) {
      Exec(db, "COMMIT");
      Exec(db, "BEGIN");
    }
  }
  Exec(db, "COMMIT");
  auto b = Clock::now();
  t.add = Seconds(a, b);
  for (const std::string& p : s.probes) {
    sqlite3_bind_blob(find, 1, p.data(), static_cast<int>(p.size()), SQLITE_STATIC);
    if (sqlite3_step(find) == SQLITE_ROW) ++t.found;
    sqlite3_reset(find);
  }
  auto c = Clock::now();
  t.find = Seconds(b, c);
  while (sqlite3_step(walk) == SQLITE_ROW) {
    sqlite3_column_blob(walk, 0);
    sqlite3_column_int(walk, 1);
    ++t.walked;
  }
  sqlite3_reset(walk);
  auto d = Clock::now();
  t.walk = Seconds(c, d);
  Exec(db, "BEGIN");
  for (size_t i = 0; i < s.deletions.size(); ++i) {
    const auto& e = s.entries[s.deletions[i]];
    sqlite3_bind_blob(del, 1, e.first.data(), static_cast<int>(e.first.size()), SQLITE_STATIC);
    sqlite3_bind_int(del, 2, e.second);
    sqlite3_step(del);
    sqlite3_reset(del);
    if ((i + 1) % kFlushEvery == 0) {
      Exec(db, "COMMIT");
      Exec(db, "BEGIN");
    }
  }
  Exec(db, "COMMIT");
  t.del = Seconds(d, Clock::now());
  for (sqlite3_stmt* st : {ins, find, walk, del}) sqlite3_finalize(st);
  sqlite3_close(db);
  RemoveDatabase(path);
  return t;
}

void Ratio(const std::string& name, double ours, double theirs) {
  std::printf("ratio %s %.3f\n", name.c_str(), theirs > 0 ? ours / theirs : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> caches;
  std::string only_set, only_mode;
  int size = 100000;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc)
      size = std::max(1000, std::atoi(argv[++i]));
    else if (arg == "codes" || arg == "names")
      only_set = arg;
    else if (arg == "sync" || arg == "nosync")
      only_mode = arg;
    else
      caches.push_back(std::atoi(argv[i]));
  }
  if (caches.empty()) caches = {31, 1024};
  std::string dir = (std::filesystem::temp_directory_path() / ("quill_bench_" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  std::mt19937 rng(2024);
  std::vector<KeySet> sets = {CodeKeys(rng, size), NameKeys(rng, size)};
  for (const KeySet& s : sets) {
    if (!only_set.empty() && s.name != only_set) continue;
    for (bool sync : {true, false}) {
      const char* mode = sync ? "sync" : "nosync";
      if (!only_mode.empty() && only_mode != mode) continue;
      for (int cache : caches) {
        Times ref = RunSqlite(s, dir, cache, sync);
        std::fprintf(stderr,
                     "sqlite %s %s cache %d: add %.3fs find %.3fs walk %.3fs delete %.3fs (found %ld, walked %ld)\n",
                     s.name.c_str(), mode, cache, ref.add, ref.find, ref.walk, ref.del, ref.found, ref.walked);
        Times our = RunStore(s, dir, cache, sync);
        std::fprintf(stderr,
                     "store  %s %s cache %d: add %.3fs find %.3fs walk %.3fs delete %.3fs (found %ld, walked %ld)\n",
                     s.name.c_str(), mode, cache, our.add, our.find, our.walk, our.del, our.found, our.walked);
        if (our.found != ref.found || our.walked != ref.walked) {
          std::fprintf(stderr, "results differ from SQLite\n");
          return 1;
        }
        std::string tag = s.name + "_cache" + std::to_string(cache) + "_" + mode;
        Ratio(tag + "_add", our.add, ref.add);
        Ratio(tag + "_find", our.find, ref.find);
        Ratio(tag + "_walk", our.walk, ref.walk);
        Ratio(tag + "_delete", our.del, ref.del);
      }
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
