// The change log: a change is all there or not there after a stop at any of
// its writes, after a failed write or sync at any position, and across a
// replay; one sync per change; a log that does not belong to the files is
// set aside, never replayed.
#include "core/store/change_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/platform/file_io.h"
#include "core/platform/le_bytes.h"
#include "tests/store/log_fixture.h"
#include "tests/store/tree_check.h"

namespace store_test {
namespace {

using store::DataFile;
namespace le = platform::le;

using Snapshot = std::map<std::string, std::vector<uint8_t>>;

class ChangeLogTest : public LogFixture {
 protected:
  // One change: adds records and keys (with page splits), deletes others
  // (with merges), rewrites the index anew when `anew`.
  void TheChange(bool anew) {
    store::ChangeScope change;
    if (anew) {
      store::MakeIndex(x, "C:T.KNX", 8, 0);
      for (int32_t r = 1; r < store::RecordCount(d); ++r) {
        std::string key = "N" + std::to_string(r);
        store::AddKey(x, r, key);
      }
      return;
    }
    for (int i = 200; i < 260; ++i) AddOne(i);
    for (int i = 0; i < 40; ++i) DeleteOne(i);
  }

  // The change, then the checkpoint that writes it in place.
  void TheChangeWritten(bool anew) {
    TheChange(anew);
    store::Checkpoint();
  }

  // Snapshots before and after the change of an uninterrupted run, and the
  // count of writes and syncs of the change and its checkpoint.
  struct Run {
    Snapshot before, after;
    long writes = 0, syncs = 0;
  };
  Run Uninterrupted(bool anew) {
    Run run;
    Build(200);
    run.before = Files();
    Open();
    platform::SetFileFault("");
    TheChangeWritten(anew);
    run.writes = platform::IoCounts().writes;
    run.syncs = platform::IoCounts().syncs;
    Drop();  // what the change and its checkpoint left on disk
    Open();
    Close();
    run.after = Files();
    return run;
  }
};

TEST_F(ChangeLogTest, OneSyncPerChangeAndTheChangeReadsItsOwnWrites) {
  Build(200);
  Open();
  platform::SetFileFault("");
  Snapshot before = Files();
  {
    store::ChangeScope change;
    AddOne(500);
    // Not on disk yet, but read back as written.
    EXPECT_EQ(Files(), before);
    int32_t r = 0;
    std::string key = Key(500);
    EXPECT_TRUE(store::FindKey(x, r, key));
    uint8_t rec[30];
    store::GetRec(d, r, rec);
    EXPECT_EQ(le::GetI32(rec + 4), 500);
  }
  EXPECT_EQ(platform::IoCounts().syncs, 1);
  // Durable in the log; the files are written at the next checkpoint.
  EXPECT_EQ(Files(), before);
  {
    store::ChangeScope change;
    AddOne(501);
  }
  EXPECT_EQ(platform::IoCounts().syncs, 2);
  Close();
  EXPECT_NE(Files(), before);
  EXPECT_EQ(std::filesystem::file_size(Host("T.QJL")), 0u);
}

TEST_F(ChangeLogTest, AChangeStoppedAtAnyWriteIsWholeOrAbsentAfterTheNextOpen) {
  for (bool anew : {false, true}) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    NewRun("Esc");
    Run run = Uninterrupted(anew);
    ASSERT_NE(run.before, run.after);
    ASSERT_GT(run.writes, 3);
    int befores = 0, afters = 0;
    // A stop stands for a killed process: what reached the operating system
    // stays, synced or not.
    Unsynced quick;
    long step = std::max<long>(1, run.writes / 50);
    for (long n = 1; n <= run.writes; n += step) {
      std::string what = std::string(anew ? "anew" : "add/delete") + " stopped at write " + std::to_string(n);
      std::filesystem::remove_all(dir_);
      std::filesystem::create_directories(dir_);
      NewRun("Esc");
      Build(200);
      Open();
      ASSERT_TRUE(platform::SetFileFault("stop:" + std::to_string(n)));
      bool stopped = false;
      try {
        TheChangeWritten(anew);
      } catch (const platform::FaultStop&) {
        stopped = true;
      }
      EXPECT_TRUE(stopped) << what;
      Drop();
      Open();
      Close();
      Snapshot now = Files();
      if (now == run.before)
        ++befores;
      else if (now == run.after)
        ++afters;
      else
        ADD_FAILURE() << what << ": neither the state before nor the one after";
      TreeReport tree = CheckTree(Host("T.KNX"), 8, false);
      EXPECT_EQ(tree.problem, "") << what;
    }
    EXPECT_GT(befores, 0);
    EXPECT_GT(afters, 0);
  }
}

// A write or sync failing (full disk, I/O error) ends in the fatal report;
// before the log is synced the files stay as they were, after it the next
// open completes the change.
TEST_F(ChangeLogTest, AFailedWriteOrSyncLeavesTheChangeWholeOrAbsent) {
  Run run = Uninterrupted(false);
  struct Fault {
    std::string kind;
    long count;
  };
  std::vector<Fault> faults;
  for (long n = 1; n <= run.writes; ++n) faults.push_back({"write", n});
  for (long n = 1; n <= run.syncs; ++n) faults.push_back({"sync", n});
  // Every position with a full disk; an I/O error at the first and last
  // of each kind.
  std::vector<std::pair<std::string, Fault>> cases;
  for (const Fault& f : faults) cases.push_back({"ENOSPC", f});
  cases.push_back({"EIO", {"write", 1}});
  cases.push_back({"EIO", {"write", run.writes}});
  cases.push_back({"EIO", {"sync", 1}});
  for (auto& [err, f] : cases) {
    {
      std::string setting = f.kind + ":" + std::to_string(f.count) + ":" + err;
      std::filesystem::remove_all(dir_);
      std::filesystem::create_directories(dir_);
      NewRun("Esc");
      Build(200);
      Open();
      ASSERT_TRUE(platform::SetFileFault(setting));
      int error = ExpectReport([&] { TheChangeWritten(false); });
      EXPECT_TRUE(error == store::kErrDiskWrite || error == 5) << setting << " gave " << error;
      // The log append (the first write) and its sync fail before any file is
      // touched: the state before. Later ones are completed by the next open.
      bool in_log = f.count == 1;  // the first write and the first sync
      Drop();
      Open();
      Close();
      EXPECT_EQ(Files(), in_log ? run.before : run.after) << setting;
    }
  }
}

TEST_F(ChangeLogTest, ALogThatDoesNotMatchItsFilesIsSetAsideNotReplayed) {
  Build(200);
  Open();
  TheChange(false);
  Drop();  // killed between two changes: the log still holds the last
  ASSERT_GT(std::filesystem::file_size(Host("T.QJL")), 0u);
  // Another program, knowing nothing of the log, adds a record.
  std::vector<uint8_t> dat = Bytes("T.DAT");
  dat.resize(dat.size() + 30, 0x41);
  WriteBytes("T.DAT", dat);
  Snapshot changed = Files();
  Open();
  EXPECT_TRUE(log_open.set_aside);
  EXPECT_EQ(log_open.replayed, 0);
  EXPECT_NE(log_open.message.find("T.QJX"), std::string::npos) << log_open.message;
  EXPECT_TRUE(std::filesystem::exists(Host("T.QJX")));
  Drop();
  EXPECT_EQ(Files(), changed);
}

// After a checkpoint the log keeps its size and the frames of its earlier use;
// a replay takes only the changes of the use that follows.
TEST_F(ChangeLogTest, AfterACheckpointOnlyTheNewChangesAreReplayed) {
  for (int stop : {1, 3}) {  // in the log append, or in the first write in place
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    NewRun("Esc");
    Build(200);
    Open();
    TheChange(false);
    store::Checkpoint();
    uintmax_t used = std::filesystem::file_size(Host("T.QJL"));
    EXPECT_GT(used, 0u) << "the file keeps its size";
    Snapshot first = Files();
    ASSERT_TRUE(platform::SetFileFault("stop:" + std::to_string(stop)));
    EXPECT_THROW(
        {
          {
            store::ChangeScope change;
            AddOne(900);
          }
          store::Checkpoint();
        },
        platform::FaultStop);
    Drop();
    Open();
    EXPECT_EQ(log_open.replayed, stop == 1 ? 0 : 1) << "stop " << stop;
    Close();
    EXPECT_EQ(Files() == first, stop == 1) << "stop " << stop;
    EXPECT_EQ(CheckTree(Host("T.KNX"), 8, false).problem, "") << "stop " << stop;
  }
}

// With syncing on, a log that grows past its file's end is grown by zeros
// written with the change; the next change follows its predecessor, not
// the zeros, and a kill after several leaves every one of them to replay.
TEST_F(ChangeLogTest, ASyncedLogGrownAheadReplaysEveryChange) {
  Build(200);
  Open();
  platform::SetFileFault("");
  for (int i = 500; i < 503; ++i) {
    store::ChangeScope change;
    AddOne(i);
  }
  EXPECT_EQ(platform::IoCounts().syncs, 3);
  Drop();
  Open();
  EXPECT_EQ(log_open.replayed, 3);
  for (int i = 500; i < 503; ++i) {
    int32_t r = 0;
    std::string key = Key(i);
    EXPECT_TRUE(store::FindKey(x, r, key)) << i;
  }
  Close();
}

// Changes written in place for readers outside the store stay in the log
// until a checkpoint: killed after a later change, the next open replays
// them all over the files written in between.
TEST_F(ChangeLogTest, ChangesWrittenBackStayInTheLogUntilACheckpoint) {
  Build(200);
  Open();
  Snapshot before = Files();
  {
    store::ChangeScope change;
    AddOne(500);
  }
  EXPECT_EQ(Files(), before);
  store::WriteBackChanges();
  Snapshot written = Files();
  EXPECT_NE(written, before);
  {
    store::ChangeScope change;
    AddOne(501);
    store::DeleteRec(d, 7);
  }
  EXPECT_EQ(Files(), written);
  Drop();
  Open();
  EXPECT_FALSE(log_open.set_aside);
  EXPECT_EQ(log_open.replayed, 2);
  for (int i : {500, 501}) {
    int32_t r = 0;
    std::string key = Key(i);
    EXPECT_TRUE(store::FindKey(x, r, key)) << i;
  }
  EXPECT_EQ(store::UsedRecordCount(d), 201);
  Close();
  EXPECT_EQ(CheckTree(Host("T.KNX"), 8, false).problem, "");
}

// Several changes held at once: the index grown by one, written back for a
// reader outside the store, then cut and made anew by the next, and the data
// file grown by both. Stopped at any write of the second change or of the
// checkpoint, the next open leaves the files as after the first change or
// after the second.
TEST_F(ChangeLogTest, HeldChangesGrownThenCutAreWholeAfterAStopAtAnyWrite) {
  auto first = [&] {
    TheChange(false);
    store::WriteBackChanges();
  };
  auto second = [&] {
    {
      store::ChangeScope change;
      for (int i = 300; i < 320; ++i) AddOne(i);
      TheChange(true);
    }
    store::Checkpoint();
  };
  auto fresh = [&] { BuildAnewAndOpen(200); };
  Snapshot after_first, after_second;
  long writes = 0;
  for (bool both : {false, true}) {
    fresh();
    first();
    platform::SetFileFault("");
    if (both) second();
    writes = platform::IoCounts().writes;
    Drop();
    Open();
    Close();
    (both ? after_second : after_first) = Files();
  }
  ASSERT_NE(after_first, after_second);
  Unsynced quick;
  int seconds = 0;
  for (long n = 1; n <= writes; ++n) {
    const std::string what = "stopped at write " + std::to_string(n);
    fresh();
    first();
    ASSERT_TRUE(platform::SetFileFault("stop:" + std::to_string(n)));
    EXPECT_THROW(second(), platform::FaultStop) << what;
    Drop();
    Open();
    EXPECT_FALSE(log_open.set_aside) << what;
    Close();
    Snapshot now = Files();
    if (now == after_second)
      ++seconds;
    else if (now != after_first)
      ADD_FAILURE() << what << ": neither the state after the first change nor the one after the second";
    EXPECT_EQ(CheckTree(Host("T.KNX"), 8, false).problem, "") << what;
  }
  EXPECT_GT(seconds, 0);
}

// Pages that several changes rewrite in turn, held between them: each
// change logs a page by the bytes it changed, the rest being as the change
// before left it. Stopped at any write of those changes or of the
// checkpoint after them, the next open leaves the files as after one of the
// changes (or before them), never a mixture.
TEST_F(ChangeLogTest, PagesRewrittenByHeldChangesAreWholeAfterAStopAtAnyWrite) {
  constexpr int kChanges = 4;
  auto change = [&](int k) {
    store::ChangeScope scope;
    for (int i = 0; i < 8; ++i) AddOne(300 + 8 * k + i);
    store::FlushIndex(x);  // the pages are written twice within the change
    for (int i = 8 * k; i < 8 * k + 8; ++i) DeleteOne(i);
  };
  auto fresh = [&] { BuildAnewAndOpen(200); };
  // The files after k changes, each replayed from the log as a kill leaves it.
  std::vector<Snapshot> states;
  for (int k = 0; k <= kChanges; ++k) {
    fresh();
    for (int j = 0; j < k; ++j) change(j);
    Drop();
    Open();
    Close();
    states.push_back(Files());
    if (k > 0) {
      ASSERT_NE(states[k], states[k - 1]) << k;
    }
  }
  fresh();
  platform::SetFileFault("");
  for (int k = 0; k < kChanges; ++k) change(k);
  store::Checkpoint();
  const long writes = platform::IoCounts().writes;
  Close();
  ASSERT_EQ(Files(), states[kChanges]);
  Unsynced quick;
  std::vector<int> seen(kChanges + 1, 0);
  for (long n = 1; n <= writes; ++n) {
    const std::string what = "stopped at write " + std::to_string(n);
    fresh();
    ASSERT_TRUE(platform::SetFileFault("stop:" + std::to_string(n)));
    EXPECT_THROW(
        {
          for (int k = 0; k < kChanges; ++k) change(k);
          store::Checkpoint();
        },
        platform::FaultStop)
        << what;
    Drop();
    Open();
    EXPECT_FALSE(log_open.set_aside) << what;
    Close();
    Snapshot now = Files();
    auto found = std::find(states.begin(), states.end(), now);
    if (found == states.end())
      ADD_FAILURE() << what << ": not the state after any number of the changes";
    else
      ++seen[static_cast<size_t>(found - states.begin())];
    EXPECT_EQ(CheckTree(Host("T.KNX"), 8, false).problem, "") << what;
  }
  EXPECT_GT(seen[1] + seen[2] + seen[3], 0) << "a stop between the changes";
  EXPECT_GT(seen[kChanges], 0) << "a stop in the checkpoint";
}

// A log of the earlier form (each change written in place after its commit,
// then an applied frame with the sizes and times it left) is replayed when
// its files are as it says, and set aside when another program changed them
// after the applied frame.
TEST_F(ChangeLogTest, ALogOfTheEarlierFormIsReadByItsRules) {
  auto crc32 = [](const std::vector<uint8_t>& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  auto u16 = [](std::vector<uint8_t>& b, uint16_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u64 = [](std::vector<uint8_t>& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint32_t generation = 0x1234567u;
  std::vector<uint8_t> log;
  auto frame = [&](const std::vector<uint8_t>& body, bool first) {
    std::vector<uint8_t> covered(4);
    le::PutU32(covered.data(), first ? 0 : generation);
    covered.insert(covered.end(), body.begin(), body.end());
    uint8_t head[8];
    le::PutU32(head, static_cast<uint32_t>(body.size()));
    le::PutU32(head + 4, crc32(covered));
    log.insert(log.end(), head, head + 8);
    log.insert(log.end(), body.begin(), body.end());
  };
  auto stat_of = [&](const std::string& name) {
    struct stat st;
    EXPECT_EQ(::stat(Host(name).c_str(), &st), 0);
    return st;
  };
  enum class Then { kKilledBeforeWriting, kApplied, kAppliedThenChangedElsewhere };
  for (Then then : {Then::kKilledBeforeWriting, Then::kApplied, Then::kAppliedThenChangedElsewhere}) {
    const std::string what = "case " + std::to_string(static_cast<int>(then));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    NewRun("Esc");
    Build(20);
    std::vector<uint8_t> dat = Bytes("T.DAT");
    std::vector<uint8_t> record(dat.begin() + 30, dat.begin() + 60);
    le::PutI32(record.data() + 4, 4242);
    struct stat st = stat_of("T.DAT");
    log.clear();
    std::vector<uint8_t> b = {7};  // begin, without the form byte
    u64(b, generation);
    frame(b, true);
    b = {1};  // stamp
    u16(b, 0);
    u64(b, static_cast<uint64_t>(st.st_dev));
    u64(b, static_cast<uint64_t>(st.st_ino));
    u64(b, static_cast<uint64_t>(st.st_size));
    u64(b, static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec));
    u16(b, 5);
    b.insert(b.end(), {'T', '.', 'D', 'A', 'T'});
    frame(b, false);
    b = {3};  // image of record 1
    u16(b, 0);
    u64(b, 30);
    b.insert(b.end(), record.begin(), record.end());
    frame(b, false);
    b = {5};  // commit
    u64(b, 1);
    frame(b, false);
    if (then != Then::kKilledBeforeWriting) {
      std::copy(record.begin(), record.end(), dat.begin() + 30);
      WriteBytes("T.DAT", dat);
      st = stat_of("T.DAT");
      b = {6};  // applied
      u16(b, 1);
      u16(b, 0);
      u64(b, static_cast<uint64_t>(st.st_size));
      u64(b, static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec));
      frame(b, false);
    }
    if (then == Then::kAppliedThenChangedElsewhere) {
      dat.resize(dat.size() + 30, 0);
      WriteBytes("T.DAT", dat);
    }
    WriteBytes("T.QJL", log);
    Open();
    const bool aside = then == Then::kAppliedThenChangedElsewhere;
    EXPECT_EQ(log_open.set_aside, aside) << what;
    EXPECT_EQ(log_open.replayed, aside ? 0 : 1) << what;
    uint8_t got[30];
    store::GetRec(d, 1, got);
    EXPECT_EQ(le::GetI32(got + 4), 4242) << what;
    EXPECT_EQ(store::RecordCount(d), aside ? 22 : 21) << what;
    Close();
  }
}

// What the committed changes hold in memory stays bounded: once the log
// has passed its bound, the next change begins with a checkpoint that
// writes them in place, without a call of Checkpoint.
TEST_F(ChangeLogTest, ALongRunOfChangesIsCheckpointedOnItsOwn) {
  Build(200);
  Open();
  Unsynced quick;
  const uintmax_t before = std::filesystem::file_size(Host("T.DAT"));
  int i = 1000;
  // Several records per change keep the number of changes that fill the
  // log's bound small.
  while (std::filesystem::file_size(Host("T.QJL")) <= static_cast<uintmax_t>(store::kCheckpointLogBytes)) {
    store::ChangeScope change;
    for (int k = 0; k < 8; ++k) AddOne(i++);
  }
  {
    store::ChangeScope change;
    AddOne(i++);
  }
  EXPECT_GT(std::filesystem::file_size(Host("T.DAT")), before);
  Close();
  store::OpenFile(d, "C:T.DAT", 30);
  EXPECT_EQ(store::UsedRecordCount(d), 200 + (i - 1000));
  store::CloseFile(d);
}

// Images ending in zeros take little room in the log but their whole size
// in memory: what is held counts towards the bound on its own.
TEST_F(ChangeLogTest, HeldImagesMostlyZerosAreCheckpointedOnTheirOwnBound) {
  Build(0);
  Unsynced quick;
  DataFile z;
  store::MakeFile(z, "C:Z.DAT", store::kMaxRecordLength);
  store::CloseFile(z);
  Open();
  store::OpenFile(z, "C:Z.DAT", store::kMaxRecordLength);
  const uintmax_t before = std::filesystem::file_size(Host("Z.DAT"));
  const int records = static_cast<int>(store::kCheckpointHeldBytes / store::kMaxRecordLength) + 100;
  const std::vector<uint8_t> zeros(store::kMaxRecordLength, 0);
  {
    store::ChangeScope change;
    for (int i = 0; i < records; ++i) {
      int32_t r = 0;
      store::AddRec(z, r, zeros.data());
    }
  }
  ASSERT_LT(std::filesystem::file_size(Host("T.QJL")), static_cast<uintmax_t>(store::kCheckpointLogBytes));
  EXPECT_EQ(std::filesystem::file_size(Host("Z.DAT")), before);
  {
    store::ChangeScope change;
    int32_t r = 0;
    store::AddRec(z, r, zeros.data());
  }
  EXPECT_GE(std::filesystem::file_size(Host("Z.DAT")), static_cast<uintmax_t>(records + 1) * store::kMaxRecordLength);
  store::CloseFile(z);
  Close();
}

TEST_F(ChangeLogTest, LogicalEntriesAreReplayedWithTheirChange) {
  static std::vector<std::string> replayed;
  replayed.clear();
  store::RegisterLogicalEntry(7, [](const std::string&, std::string_view payload) { replayed.emplace_back(payload); });
  Build(10);
  Open();
  ASSERT_TRUE(platform::SetFileFault("stop:3"));  // in the first write in place
  EXPECT_THROW(
      {
        {
          store::ChangeScope change;
          AddOne(20);
          store::AddLogicalEntry(7, "row 20");
        }
        store::Checkpoint();
      },
      platform::FaultStop);
  Drop();
  Open();
  EXPECT_EQ(log_open.replayed, 1);
  EXPECT_EQ(replayed, std::vector<std::string>{"row 20"});
  Close();
}

// A read-only look at a waiting log gives the files as a replay would leave them.
TEST_F(ChangeLogTest, AWaitingLogReadsAsTheFilesAfterItsReplay) {
  Run run = Uninterrupted(false);
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  NewRun("Esc");
  Build(200);
  Open();
  ASSERT_TRUE(platform::SetFileFault("stop:3"));  // in the first write in place
  EXPECT_THROW(TheChangeWritten(false), platform::FaultStop);
  Drop();
  store::LogContents log = store::ReadChangeLog("C:T.QJL");
  ASSERT_TRUE(log.present);
  EXPECT_TRUE(log.stamps_match);
  Snapshot seen = Files();
  for (const store::LoggedFile& f : log.files)
    store::ApplyLogged(f, seen[std::filesystem::path(f.host).filename().string()]);
  EXPECT_EQ(seen, run.after);
}

TEST_F(ChangeLogTest, AnIndexCutInsideAPageIsADamagedFile) {
  Build(200);
  std::vector<uint8_t> knx = Bytes("T.KNX");
  knx.resize(knx.size() - 10);
  WriteBytes("T.KNX", knx);
  EXPECT_EQ(ExpectReport([&] { store::OpenIndex(x, "C:T.KNX", 8, 0); }), store::kErrFileDamaged);
}

}  // namespace
}  // namespace store_test
