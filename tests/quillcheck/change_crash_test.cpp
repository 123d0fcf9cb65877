// Each kind of change stopped at moments spread over its writes (the fault
// setting's stop, standing in for a killed program), or with a full disk at
// each of them: once the database is opened again (its change log replayed)
// the checker is green without any rebuild, and the fourteen files hold
// exactly what they held before that change or after it in a run that was
// not stopped, never a mixture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/database_checker.h"
#include "core/catalog/database_files.h"
#include "core/platform/file_io.h"
#include "core/platform/machine.h"
#include "core/store/change_log.h"
#include "core/store/store_state.h"
#include "quillconv/quillconv.h"
#include "quillery/quillery.h"
#include "quillutil/quillutil.h"
#include "tests/quillery/search/search_database.h"
#include "tests/support/shared_data.h"

namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

// The fourteen files of C:TEST as they hold every committed change: the
// changes a checkpoint has not written in place yet are taken from the log,
// as its replay would write them.
Files Fourteen(const testing_support::Session& s) {
  Files out;
  for (const catalog::DatabaseFileEntry& e : catalog::kDatabaseFiles) {
    std::string name = "TEST" + std::string(e.extension);
    out[name] = s.Exists(name) ? s.ReadFile(name) : std::vector<uint8_t>{};
  }
  std::string dir = platform::M().current_dir;
  platform::M().current_dir = s.dir();
  store::LogContents log = store::ReadChangeLog("C:TEST.QJL");
  platform::M().current_dir = dir;
  for (const store::LoggedFile& f : log.files) {
    auto it = out.find(std::filesystem::path(f.host).filename().string());
    if (it != out.end()) store::ApplyLogged(f, it->second);
  }
  return out;
}

// The files after every commit of the run being watched.
std::vector<Files>* g_states = nullptr;
const testing_support::Session* g_watched = nullptr;
int g_commits = 0;
void OnCommit() {
  ++g_commits;
  if (g_states) g_states->push_back(Fourteen(*g_watched));
}

struct Kind {
  const char* what;
  bool utility;  // quillutil, else quillery
  std::string keys;
  const char* output = nullptr;  // a shared MEDLINE file to import, put as Output
};

class ChangeCrash : public ::testing::Test {
 protected:
  // Syncing off for a while (what reaches the disk is not what is looked at).
  struct Unsynced {
    Unsynced() { setenv("QUILL_NOSYNC", "1", 1); }
    ~Unsynced() { unsetenv("QUILL_NOSYNC"); }
  };

  void SetUp() override {
    QUILL_REQUIRE_SHARED_DATA();
    store::SetCommitObserver(&OnCommit);
    // Two subjects with citations (reclassification), a sub-level with one
    // (subject delete), an author to rename, and a MEDLINE file imported
    // twice (duplicates), the file left as Output for the import.
    int16_t smith = db.AddAuthor("Smith Q");
    int16_t lancet = db.AddJournal("LANCET");
    int32_t alpha = db.AddSubject("Alpha");
    db.AddSubject("Beta");
    int32_t top = db.AddSubject("Top");
    int32_t only = db.AddChild(top, "Only");
    db.AddCitation(alpha, {.title = "First title",
                           .authors = {smith},
                           .journal = lancet,
                           .year = 1999,
                           .volume = "12",
                           .first_page = 1,
                           .last_page = 9});
    db.AddCitation(alpha, {.title = "Second title",
                           .authors = {smith},
                           .journal = lancet,
                           .year = 1999,
                           .volume = "12",
                           .first_page = 1,
                           .last_page = 9});
    db.AddCitation(only, {.title = "Kept citation", .authors = {smith}, .journal = lancet});
    db.CloseAll();
    std::string medline = testing_support::ReadSharedMedline("biopython-pubmed_result2.txt");
    db.session.WriteFile("Output", std::vector<uint8_t>(medline.begin(), medline.end()));
    for (int i = 0; i < 2; ++i) db.session.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\" \"8\"");
    ASSERT_EQ(testing_support::Lines(catalog::CheckDatabase(db.db)), "");
    for (auto& e : std::filesystem::directory_iterator(db.session.dir())) {
      std::string name = e.path().filename().string();
      if (e.is_regular_file()) prepared[name] = db.session.ReadFile(name);
    }
  }
  void TearDown() override {
    store::SetCommitObserver(nullptr);
    unsetenv("QUILL_FAULT");
    unsetenv("QUILL_NOSYNC");
    g_states = nullptr;
  }

  // The directory as prepared, every file of the last run gone.
  void Restore(const Kind& k) {
    for (auto& e : std::filesystem::directory_iterator(db.session.dir())) std::filesystem::remove_all(e.path());
    for (auto& [name, bytes] : prepared) db.session.WriteFile(name, bytes);
    if (k.output) {
      std::string medline = testing_support::ReadSharedMedline(k.output);
      db.session.WriteFile("Output", std::vector<uint8_t>(medline.begin(), medline.end()));
    }
  }
  void RunKind(const Kind& k) {
    if (k.utility)
      db.session.Run(quillutil::Main, k.keys);
    else
      db.session.Run(quillery::Main, k.keys);
  }
  // Opens the database as every program does first (the log is replayed).
  void Reopen() {
    Unsynced quick;
    platform::ResetMachine(nullptr);
    platform::M().current_dir = db.session.dir();
    store::ResetStore();
    catalog::ResetDatabase();
    store::OpenChangeLog(catalog::DatabaseLogName(db.db));
    store::CloseChangeLog();
  }

  // The states of a run that is not stopped, and its count of writes.
  struct Uninterrupted {
    std::vector<Files> states;  // before it, then after each commit
    long writes = 0;
    long syncs = 0;
  };
  Uninterrupted Watch(const Kind& k) {
    Uninterrupted u;
    Restore(k);
    u.states.push_back(Fourteen(db.session));
    g_states = &u.states;
    g_watched = &db.session;
    RunKind(k);
    g_states = nullptr;
    u.writes = platform::IoCounts().writes;
    u.syncs = platform::IoCounts().syncs;
    return u;
  }

  // Runs the kind with the fault; then the database must be whole: the state
  // before the change the fault hit, or the one after it.
  void Interrupt(const Kind& k, const Uninterrupted& u, const std::string& fault, bool expect_report) {
    std::string what = std::string(k.what) + " with " + fault;
    Restore(k);
    setenv("QUILL_FAULT", fault.c_str(), 1);
    g_commits = 0;
    bool stopped = false;
    try {
      RunKind(k);
    } catch (const platform::FaultStop&) {
      stopped = true;
    }
    unsetenv("QUILL_FAULT");
    int done = g_commits;
    if (expect_report) {
      EXPECT_TRUE(db.session.Exists("KEYSTORE.ERR")) << what << "\n" << db.session.Dump();
    } else {
      EXPECT_TRUE(stopped) << what;
    }
    Reopen();
    EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db.db)), "") << what;
    Files now = Fourteen(db.session);
    bool whole = false;
    for (int i = done; i <= done + 1 && i < static_cast<int>(u.states.size()); ++i) whole = whole || now == u.states[i];
    EXPECT_TRUE(whole) << what << ": after " << done << " commits the files are neither the state before the next "
                       << "change nor the one after it";
  }

  void CheckKind(const Kind& k) {
    Uninterrupted u = Watch(k);
    ASSERT_GT(u.states.size(), 1u) << k.what << ": no change was made\n"
                                   << db.session.Dump() << "\n"
                                   << db.session.script_ended();
    ASSERT_TRUE(u.states.front() != u.states.back()) << k.what << ": nothing changed\n" << db.session.Dump();
    // Up to 50 stops spread over the run's writes, and a full disk at every
    // write. A stop stands for a killed program, whose writes stay with the
    // operating system synced or not: these runs go without syncs.
    {
      Unsynced quick;
      long step = std::max<long>(1, u.writes / 50);
      for (long n = 1; n <= u.writes; n += step) Interrupt(k, u, "stop:" + std::to_string(n), false);
      for (long n = 1; n <= u.writes; ++n) {
        Interrupt(k, u, "write:" + std::to_string(n) + ":ENOSPC", true);
        Interrupt(k, u, "write:" + std::to_string(n) + "+:ENOSPC", true);  // the disk stays full
      }
    }
    // A full disk at every sync, once or from there on.
    for (long n = 1; n <= u.syncs; ++n) {
      Interrupt(k, u, "sync:" + std::to_string(n) + ":ENOSPC", true);
      Interrupt(k, u, "sync:" + std::to_string(n) + "+:ENOSPC", true);
    }
  }

  testing_support::SearchDatabase db;
  Files prepared;
};

const Kind kKinds[] = {
    {"import", false, "\"1\" Enter \"5\" \"Y\" \"8\"", "biopython-pubmed_result3.txt"},
    {"citation_save", false, "\"1\" Enter \"3\" F3 Up Up Up Up Up Up Up CtrlBksp \"2001\" F10 Esc Esc \"8\""},
    {"citation_delete", false, "\"1\" Enter \"3\" Del F10 \"Y\" Esc Esc \"8\""},
    {"subject_delete", false, "\"1\" Enter \"2\" Down Del \"Y\" Esc Esc \"8\""},
    {"reclassification", false, "\"1\" Enter \"2\" F7 \"R\" Down Enter Esc Esc Esc \"8\""},
    {"duplicate_deletion", true, "\"1\" Enter \"5\" \"Y\" \"8\""},
    {"code_table_edit", true,
     "\"1\" Enter \"2\" \"2\" \"smith q\" F10 Enter CtrlBksp \"Kowalski, Z.\" F10 Esc \"7\" \"8\""},
};

class EveryKind : public ChangeCrash, public ::testing::WithParamInterface<Kind> {};

TEST_P(EveryKind, IsWholeOrAbsentAfterAStopOrAFullDisk) { CheckKind(GetParam()); }

INSTANTIATE_TEST_SUITE_P(ChangeCrash, EveryKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.what); });

// A log left by a crash, then a change by a program that knows nothing of
// it: the pick sets the log aside with a message and replays nothing.
TEST_F(ChangeCrash, ALogTheFilesNoLongerMatchIsSetAsideAtThePick) {
  const Kind& del = kKinds[2];
  Restore(del);
  setenv("QUILL_FAULT", "stop:2", 1);  // after the log of the deletion was synced
  EXPECT_THROW(RunKind(del), platform::FaultStop);
  unsetenv("QUILL_FAULT");
  std::vector<uint8_t> cit = db.session.ReadFile("TEST.CIT");
  cit.resize(cit.size() + catalog::kCitationRecordLength, 0);  // the old program adds a record
  db.session.WriteFile("TEST.CIT", cit);
  Files changed = Fourteen(db.session);
  db.session.Run(quillery::Main, "\"1\" Enter");
  EXPECT_TRUE(db.session.ScreenContains("Change log set aside as C:TEST.QJX")) << db.session.Dump();
  EXPECT_TRUE(db.session.Exists("TEST.QJX"));
  Reopen();
  EXPECT_TRUE(Fourteen(db.session) == changed) << "the set-aside log was replayed";
}

// The conversion writes the new citation file beside the old one and renames
// it over the old one: stopped, or with a full disk at any write or sync, the
// citation file is the old one or the whole new one, and a full disk is
// reported.
TEST(ChangeCrashConversion, TheCitationFileIsTheOldOrTheWholeNewOne) {
  testing_support::Session s;
  std::vector<uint8_t> list(30, 0);  // DBList: a header and the entry OLD on drive C
  list[0] = list[1] = list[2] = list[3] = 0xFF;
  list[12] = 15;
  list[19] = 3;
  list[20] = 'O', list[21] = 'L', list[22] = 'D';
  list[28] = 1;
  list[29] = 'C';
  s.WriteFile("DBList", list);
  std::vector<uint8_t> old(142, 0);  // an empty free chain, then main records at the old offsets
  old[0] = old[1] = old[2] = old[3] = 0xFF;
  old[12] = 142;
  for (int r = 1; r <= 40; ++r) {
    std::vector<uint8_t> rec(142, 0);
    rec[9] = 7;
    std::string title = "Title " + std::to_string(r % 10);
    std::copy(title.begin(), title.end(), rec.begin() + 10);
    old.insert(old.end(), rec.begin(), rec.end());
  }
  platform::FileIoCounts last;
  int exit_code = 0;
  auto run = [&](const std::string& fault) {
    std::filesystem::remove(s.Path("OLD.new"));
    std::filesystem::remove(s.Path("OLD.QJL"));
    std::filesystem::remove(s.Path("KEYSTORE.ERR"));
    s.WriteFile("old.cit", old);
    if (!fault.empty()) setenv("QUILL_FAULT", fault.c_str(), 1);
    exit_code = -1;
    try {
      exit_code = s.Run(quillconv::Main, "Enter");
    } catch (const platform::FaultStop&) {
    }
    unsetenv("QUILL_FAULT");
    last = platform::IoCounts();
    platform::ResetMachine(nullptr);
    platform::M().current_dir = s.dir();
    store::ResetStore();
    catalog::ResetDatabase();
    store::OpenChangeLog("C:OLD.QJL");
    store::CloseChangeLog();
    return s.ReadFile("old.cit");
  };
  std::vector<uint8_t> converted = run("");
  platform::FileIoCounts counts = last;
  ASSERT_EQ(exit_code, 0) << s.Dump();
  ASSERT_EQ(converted.size(), 41u * 146);
  ASSERT_GT(counts.writes, 2);
  ASSERT_GE(counts.syncs, 2);  // the new file and the folder of the rename
  std::vector<std::string> stops, full;
  for (long n = 1; n <= counts.writes; n += std::max<long>(1, counts.writes / 50))
    stops.push_back("stop:" + std::to_string(n));
  for (const char* stays : {"", "+"}) {
    for (long n = 1; n <= counts.writes; ++n) full.push_back("write:" + std::to_string(n) + stays + ":ENOSPC");
    for (long n = 1; n <= counts.syncs; ++n) full.push_back("sync:" + std::to_string(n) + stays + ":ENOSPC");
  }
  for (const std::string& f : stops) {
    std::vector<uint8_t> now = run(f);
    EXPECT_TRUE(now == old || now == converted) << f << ": " << now.size() << " bytes";
  }
  for (const std::string& f : full) {
    std::vector<uint8_t> now = run(f);
    EXPECT_TRUE(now == old || now == converted) << f << ": " << now.size() << " bytes";
    EXPECT_GT(exit_code, 0) << f << ": the full disk went unreported\n" << s.Dump();
  }
}

}  // namespace
