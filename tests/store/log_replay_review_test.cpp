// Replay of index pages logged without their unchanged leading items: the
// files a replay leaves must equal what a clean close writes from the whole
// images held in memory, whatever the base of those leading items was (the
// file in place, an earlier frame of the same log, a file written back or
// checkpointed in between, a page read again after leaving the page stack,
// a page freed and reused, an index made anew). Also the open-addressed
// table under the page stack and the held images.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/platform/file_io.h"
#include "core/platform/le_bytes.h"
#include "core/store/change_log.h"
#include "core/store/open_table.h"
#include "core/store/page_format.h"
#include "tests/store/log_fixture.h"
#include "tests/store/tree_check.h"

namespace store_test {
namespace {

namespace le = platform::le;

using Snapshot = std::map<std::string, std::vector<uint8_t>>;

// One row: the steps of a run over a database of 200 entries, and the page
// stack's size. Steps: 'a' a change adding and deleting a few entries (the
// pages written twice within it), 'D' a change deleting many (pages merged
// and freed), 'G' a change adding many (pages split, freed records reused),
// 'M' a change deleting many, then adding many (records freed and reused
// within it),
// 'N' a change making the index anew, 'W' WriteBackChanges, 'P' Checkpoint,
// 'E' a walk of the whole index (pages leave the stack and are read again),
// 'R' the index closed and opened again.
struct Scenario {
  const char* steps;
  int page_stack;
};

class LogReplayReviewTest : public LogFixture {
 protected:
  void Fresh(int page_stack) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    setenv("QUILL_PAGE_CACHE", std::to_string(page_stack).c_str(), 1);
    NewRun("Esc");
    Build(200);
    if (long_keys_) LengthenFirstKeys();
    Open();
  }
  // As another program may leave them: in every leaf, item 1's stored key
  // length above K (the tree reads it cut to K).
  void LengthenFirstKeys() {
    std::vector<uint8_t> index = Bytes("T.KNX");
    const size_t page = static_cast<size_t>(store::PageRecordLength(kKeyLength));
    for (size_t at = page; at + page <= index.size(); at += page)
      if (index[at + store::kPageItemCount] > 0 && le::GetI32(index.data() + at + store::kPageLeftChild) == 0)
        index[at + store::kPageItems + store::kItemKey] = kKeyLength + 3;
    WriteBytes("T.KNX", index);
  }

  static bool IsChange(char step) { return step == 'a' || step == 'D' || step == 'G' || step == 'M' || step == 'N'; }
  static int Changes(const std::string& steps) {
    return static_cast<int>(std::count_if(steps.begin(), steps.end(), IsChange));
  }

  // Runs step `step` of the run; `k` counts the changes made before it.
  void Step(char step, int k) {
    switch (step) {
      case 'a': {
        store::ChangeScope scope;
        for (int i = 0; i < 6; ++i) AddOne(1000 + 6 * k + i);
        store::FlushIndex(x);
        for (int i = 5 * k; i < 5 * k + 5; ++i) DeleteOne(i);
        break;
      }
      case 'D': {
        store::ChangeScope scope;
        for (int i = 100; i < 180; ++i) DeleteOne(i);
        break;
      }
      case 'G': {
        store::ChangeScope scope;
        for (int i = 0; i < 120; ++i) AddOne(2000 + 120 * k + i);
        break;
      }
      case 'M': {
        store::ChangeScope scope;
        for (int i = 40; i < 100; ++i) DeleteOne(i);
        for (int i = 0; i < 90; ++i) AddOne(5000 + 90 * k + i);
        break;
      }
      case 'N': {
        store::ChangeScope scope;
        store::MakeIndex(x, "C:T.KNX", kKeyLength, 0);
        for (int32_t r = 1; r < store::RecordCount(d); ++r) {
          std::string key = "N" + std::to_string(r * 37 % 1000);
          store::AddKey(x, r, key);
        }
        break;
      }
      case 'W':
        store::WriteBackChanges();
        break;
      case 'P':
        store::Checkpoint();
        break;
      case 'E': {
        int32_t r = 0;
        std::string key;
        store::ResetIndexPosition(x);
        while (store::NextKey(x, r, key)) {
        }
        break;
      }
      case 'R':
        store::CloseIndex(x);
        store::OpenIndex(x, "C:T.KNX", kKeyLength, 0);
        store::CommitPending();
        break;
      default:
        FAIL() << "no step " << step;
    }
  }
  // Runs the steps up to (not including) the change after the first
  // `changes`; from the change after the first `from` when a run up to
  // `from` came before.
  void RunUpTo(const std::string& steps, int changes, int from = 0) {
    int k = 0;
    for (char step : steps) {
      if (IsChange(step) && k == changes) return;
      if (IsChange(step) ? k >= from : (from == 0 || k > from)) Step(step, k);
      if (IsChange(step)) ++k;
    }
  }

  // The files after the first k changes of each row, as a clean close
  // writes them from the whole images held in memory.
  std::vector<Snapshot> Reference(const Scenario& row) {
    std::vector<Snapshot> states;
    for (int k = 0; k <= Changes(row.steps); ++k) {
      Fresh(row.page_stack);
      RunUpTo(row.steps, k);
      Close();
      states.push_back(Files());
      if (!long_keys_) {  // else the checker names the stored key lengths above K
        EXPECT_EQ(CheckTree(Host("T.KNX"), kKeyLength, false).problem, "") << row.steps << " after " << k;
      }
    }
    return states;
  }

  // Index pages the log writes from inside (not from their start): pages
  // logged without their leading items.
  int PartialFrames() {
    store::LogContents log = store::ReadChangeLog("C:T.QJL");
    const int64_t page = store::PageRecordLength(kKeyLength);
    int partial = 0;
    for (const store::LoggedFile& f : log.files) {
      if (std::filesystem::path(f.host).filename() != "T.KNX") continue;
      for (const store::LoggedOp& op : f.ops)
        if (!op.cut && op.offset % page != 0) ++partial;
    }
    return partial;
  }

  // What a read-only look at the files and the log gives.
  Snapshot FilesWithLogApplied() {
    Snapshot files = Files();
    store::LogContents log = store::ReadChangeLog("C:T.QJL");
    for (const store::LoggedFile& f : log.files) {
      std::string name = std::filesystem::path(f.host).filename().string();
      store::ApplyLogged(f, files[name]);
    }
    return files;
  }

  bool long_keys_ = false;
};

const Scenario kScenarios[] = {
    {"aWaWa", 31},     // the base of the leading items is the file written back
    {"aPaa", 31},      // after a checkpoint emptied the log
    {"aEaEa", 4},      // pages leave the stack inside and between changes
    {"DGa", 4},        // pages freed, then their records reused
    {"aNaa", 31},      // the index made anew, then changed again
    {"aRaRa", 31},     // the index closed and opened between changes
    {"aWPaEWa", 4},    // all of it at once
    {"aaGWDaPa", 31},  // grown, written back, shrunk
    {"aMEaMa", 4},     // records freed and reused within a change
};

// Killed after each change (and the steps after it), the next open replays
// the log to exactly the files a clean close would have written; a
// read-only look through the log gives them too.
TEST_F(LogReplayReviewTest, AKillAfterAnyChangeReplaysToTheFilesOfACleanClose) {
  for (const Scenario& row : kScenarios) {
    const std::string steps = row.steps;
    std::vector<Snapshot> states = Reference(row);
    for (size_t k = 1; k < states.size(); ++k) ASSERT_NE(states[k], states[k - 1]) << steps << " change " << k;
    int partial = 0;
    for (int k = 1; k <= Changes(steps); ++k) {
      const std::string what = steps + " killed after change " + std::to_string(k);
      Fresh(row.page_stack);
      RunUpTo(steps, k);
      partial += PartialFrames();
      EXPECT_EQ(FilesWithLogApplied(), states[static_cast<size_t>(k)]) << what << " (read through the log)";
      Drop();
      Open();
      EXPECT_FALSE(log_open.set_aside) << what;
      Close();
      EXPECT_EQ(Files(), states[static_cast<size_t>(k)]) << what;
      EXPECT_EQ(CheckTree(Host("T.KNX"), kKeyLength, false).problem, "") << what;
    }
    EXPECT_GT(partial, 0) << steps << ": no page was logged without its leading items";
  }
}

// Runs drawn at random from the same steps (each mass delete at most once,
// since they delete fixed entries), killed after their last change: the
// replay gives the files of a clean close.
TEST_F(LogReplayReviewTest, RandomRunsKilledAfterTheirLastChangeReplayToTheFilesOfACleanClose) {
  std::mt19937 random(2026);
  const std::string kinds = "aaaaGNWPER";
  for (int trial = 0; trial < 60; ++trial) {
    std::string steps;
    for (int i = 0; i < 7; ++i) steps += kinds[random() % kinds.size()];
    steps.insert(random() % (steps.size() + 1), 1, random() % 2 ? 'D' : 'M');
    steps += 'a';
    const Scenario row{steps.c_str(), random() % 2 ? 4 : 31};
    const int n = Changes(steps);
    Fresh(row.page_stack);
    RunUpTo(steps, n);
    Close();
    const Snapshot clean = Files();
    Fresh(row.page_stack);
    RunUpTo(steps, n);
    Drop();
    Open();
    EXPECT_FALSE(log_open.set_aside) << steps;
    Close();
    EXPECT_EQ(Files(), clean) << steps << " with a page stack of " << row.page_stack;
    EXPECT_EQ(CheckTree(Host("T.KNX"), kKeyLength, false).problem, "") << steps;
  }
}

// A page whose stored key lengths were cut when it was read differs from
// its record in its leading items too: logged whole, the replay leaves the
// cut lengths a clean close writes.
TEST_F(LogReplayReviewTest, APageReadWithKeyLengthsCutIsReplayedAsACleanCloseWritesIt) {
  long_keys_ = true;
  const Scenario row{"aWa", 31};
  std::vector<Snapshot> states = Reference(row);
  for (int k = 1; k <= Changes(row.steps); ++k) {
    Fresh(row.page_stack);
    RunUpTo(row.steps, k);
    Drop();
    Open();
    Close();
    EXPECT_EQ(Files(), states[static_cast<size_t>(k)]) << "killed after change " << k;
  }
}

// Stopped at any write of the whole run and its final checkpoint (a torn
// write where it stops), the next open leaves the files as after some
// number of the changes, a number that never falls as the stop comes later.
TEST_F(LogReplayReviewTest, AStopAtAnyWriteLeavesTheFilesOfAWholeChange) {
  for (const Scenario& row : kScenarios) {
    const std::string steps = row.steps;
    std::vector<Snapshot> states = Reference(row);
    Fresh(row.page_stack);
    platform::SetFileFault("");
    RunUpTo(steps, Changes(steps));
    store::Checkpoint();
    const long writes = platform::IoCounts().writes;
    Close();
    ASSERT_EQ(Files(), states.back()) << steps;
    Unsynced quick;
    size_t last = 0;
    for (long n = 1; n <= writes; ++n) {
      const std::string what = steps + " stopped at write " + std::to_string(n);
      Fresh(row.page_stack);
      ASSERT_TRUE(platform::SetFileFault("stop:" + std::to_string(n)));
      EXPECT_THROW(
          {
            RunUpTo(steps, Changes(steps));
            store::Checkpoint();
          },
          platform::FaultStop)
          << what;
      Drop();
      Open();
      EXPECT_FALSE(log_open.set_aside) << what;
      Close();
      auto found = std::find(states.begin(), states.end(), Files());
      if (found == states.end()) {
        ADD_FAILURE() << what << ": not the files after any number of the changes";
        continue;
      }
      const size_t k = static_cast<size_t>(found - states.begin());
      EXPECT_GE(k, last) << what;
      last = std::max(last, k);
      EXPECT_EQ(CheckTree(Host("T.KNX"), kKeyLength, false).problem, "") << what;
    }
    EXPECT_EQ(last, states.size() - 1) << steps << ": a stop in the checkpoint";
  }
}

// The log cut at any point of its last change (a write torn at the log's
// end by a crash): the next open drops that change whole and replays the
// ones before, partial page frames included. With syncing on, the log
// grows by steps of zeros: cut anywhere in them, every change is replayed.
TEST_F(LogReplayReviewTest, ALogCutInsideItsLastChangeReplaysTheChangesBefore) {
  const Scenario row{"aEaWa", 4};
  std::vector<Snapshot> states = Reference(row);
  const size_t n = states.size() - 1;
  // Where the last change begins and ends in the log: the frames are the
  // same with and without syncing, only the zeros after them differ.
  size_t last_from = 0, last_to = 0;
  {
    Unsynced quick;
    Fresh(row.page_stack);
    RunUpTo(row.steps, static_cast<int>(n) - 1);
    last_from = static_cast<size_t>(std::filesystem::file_size(Host("T.QJL")));
    RunUpTo(row.steps, static_cast<int>(n), static_cast<int>(n) - 1);
    last_to = static_cast<size_t>(std::filesystem::file_size(Host("T.QJL")));
    ASSERT_GT(last_to, last_from);
  }
  for (bool synced : {false, true}) {
    Fresh(row.page_stack);
    if (!synced) setenv("QUILL_NOSYNC", "1", 1);
    RunUpTo(row.steps, static_cast<int>(n));
    ASSERT_GT(PartialFrames(), 0);
    Drop();
    unsetenv("QUILL_NOSYNC");
    const std::vector<uint8_t> log = Bytes("T.QJL");
    ASSERT_EQ(log.size() > last_to, synced);
    // The files as the kill left them, with their times, restored for each cut.
    const Snapshot killed = Files();
    std::map<std::string, struct timespec> times;
    for (const auto& [name, bytes] : killed) {
      struct stat st;
      ASSERT_EQ(::stat(Host(name).c_str(), &st), 0);
      times[name] = st.st_mtim;
    }
    auto restore = [&](size_t cut) {
      for (const auto& [name, bytes] : killed) {
        WriteBytes(name, bytes);
        struct timespec t[2] = {times[name], times[name]};
        ASSERT_EQ(::utimensat(AT_FDCWD, Host(name).c_str(), t, 0), 0);
      }
      WriteBytes("T.QJL", std::vector<uint8_t>(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(cut)));
    };
    std::vector<size_t> cuts;
    for (size_t c = last_from; c < last_to; c += 11) cuts.push_back(c);
    for (size_t c = last_to - 24; c <= last_to + 24 && c <= log.size(); ++c) cuts.push_back(c);
    if (synced) cuts.insert(cuts.end(), {last_to + 4096, log.size() - 1, log.size()});
    for (size_t cut : cuts) {
      const size_t whole = cut >= last_to ? n : n - 1;
      const std::string what = std::string(synced ? "synced" : "unsynced") + " log cut at " + std::to_string(cut) +
                               " (last change " + std::to_string(last_from) + " to " + std::to_string(last_to) + ")";
      restore(cut);
      Drop();
      Open();
      EXPECT_FALSE(log_open.set_aside) << what;
      EXPECT_EQ(log_open.replayed, static_cast<int>(whole)) << what;
      Close();
      EXPECT_EQ(Files(), states[whole]) << what;
    }
  }
}

// A crash of the machine after changes written back in place but not
// synced: the files may hold any mixture of the states they passed through
// since the log began (each page from one of them). The replay, which
// starts from the log's first change, makes each of them the files after
// the last change.
TEST_F(LogReplayReviewTest, FilesInAnyMixOfTheirStatesSinceTheLogBeganReplayToTheLastChange) {
  const Scenario row{"aWaEaWa", 4};
  std::vector<Snapshot> states = Reference(row);
  const int n = Changes(row.steps);
  Fresh(row.page_stack);
  std::vector<Snapshot> passed{Files()};  // the files as they were at each step
  for (int k = 0; k < n; ++k) {
    RunUpTo(row.steps, k + 1, k);
    passed.push_back(Files());
  }
  ASSERT_GT(PartialFrames(), 0);
  Drop();
  const std::vector<uint8_t> log = Bytes("T.QJL");
  const size_t page = static_cast<size_t>(store::PageRecordLength(kKeyLength));
  // Record by record from a or b: even records from a, odd ones from b.
  auto mix = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t record) {
    std::vector<uint8_t> out(std::max(a.size(), b.size()));
    for (size_t at = 0; at < out.size(); at += record) {
      const std::vector<uint8_t>& from = (at / record) % 2 == 0 ? (at < a.size() ? a : b) : (at < b.size() ? b : a);
      for (size_t i = at; i < std::min(out.size(), at + record); ++i) out[i] = i < from.size() ? from[i] : 0;
    }
    return out;
  };
  int tried = 0;
  for (size_t i = 0; i < passed.size(); ++i) {
    for (size_t j = 0; j < passed.size(); ++j) {
      if (passed[i] == passed[j] && i != j) continue;
      const std::string what = "records of the states at steps " + std::to_string(i) + " and " + std::to_string(j);
      WriteBytes("T.KNX", mix(passed[i].at("T.KNX"), passed[j].at("T.KNX"), page));
      WriteBytes("T.DAT", mix(passed[j].at("T.DAT"), passed[i].at("T.DAT"), 30));
      WriteBytes("T.QJL", log);
      Drop();
      Open();
      EXPECT_FALSE(log_open.set_aside) << what;
      EXPECT_EQ(log_open.replayed, n) << what;
      Close();
      EXPECT_EQ(Files(), states.back()) << what;
      ++tried;
    }
  }
  EXPECT_GT(tried, 4);
}

// The open-addressed table against a map, with keys that share a home at
// the table's last slot, so their probe runs wrap to its start and mix with
// keys at home there; erased in every order, the rest stay found.
TEST(OpenTableTest, EraseKeepsEveryOtherKeyFoundAcrossTheTablesWrap) {
  // Keys k share the home of k / 100; the table holds 16 slots while it
  // holds fewer than 8 keys.
  struct Mix {
    uint64_t operator()(int64_t k) const { return static_cast<uint64_t>(k / 100); }
  };
  auto home = [](uint64_t m) { return static_cast<size_t>((m * 0x9E3779B97F4A7C15ull) >> 60); };
  auto group = [&](size_t slot) {
    for (uint64_t m = 1;; ++m)
      if (home(m) == slot) return static_cast<int64_t>(m);
  };
  const int64_t last = group(15), first = group(0), second = group(1);
  const std::vector<int64_t> keys = {last * 100,      last * 100 + 1, last * 100 + 2,  first * 100,
                                     first * 100 + 1, second * 100,   second * 100 + 1};
  std::mt19937 random(7);
  for (int trial = 0; trial < 3000; ++trial) {
    store::OpenTable<int64_t, Mix> table;
    table.Reset(4);
    std::map<int64_t, int32_t> model;
    std::vector<int64_t> order = keys;
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size(); ++i) {
      table.Insert(order[i], static_cast<int32_t>(i));
      model[order[i]] = static_cast<int32_t>(i);
    }
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size(); ++i) {
      table.Erase(order[i]);
      model.erase(order[i]);
      if (i % 3 == 1) {  // a key put back among the holes
        table.Insert(order[i - 1], 100 + trial % 50);
        model[order[i - 1]] = 100 + trial % 50;
      }
      for (int64_t k : keys) {
        auto it = model.find(k);
        ASSERT_EQ(table.Find(k), it == model.end() ? -1 : it->second)
            << "trial " << trial << ", key " << k << " after erasing " << i + 1;
      }
    }
  }
}

}  // namespace
}  // namespace store_test
