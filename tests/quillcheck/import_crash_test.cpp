// An import killed with SIGKILL at random moments: once the database is
// opened again (its change log replayed) the checker is green without any
// rebuild, every citation whose filing had completed stays intact and is
// found by author, and a further import succeeds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "core/catalog/word_index.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/store/change_log.h"
#include "core/store/store_state.h"
#include "quillery/quillery.h"
#include "tests/catalog/database_fixture.h"
#include "tests/quillcheck/run_quillcheck.h"
#include "tests/support/child_process.h"
#include "tests/support/session.h"
#include "tests/support/shared_data.h"

namespace {

using testing_support::Session;
using testing_support::StartQuillery;
namespace le = platform::le;

// Opens the database's change log as every program does first: what the
// killed run committed is replayed.
void Reopen(const std::string& dir) {
  platform::ResetMachine(nullptr);
  platform::M().current_dir = dir;
  store::ResetStore();
  store::OpenChangeLog("C:CRASH.QJL");
  store::CloseChangeLog();
}

int Check(const std::string& db, bool rebuild) { return testing_support::RunQuillcheck(db, rebuild); }

struct Citation {
  int32_t number;
  int16_t author1;
  std::string title;
};

std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The citations on the chain of the level-1 subject "Imported".
std::vector<Citation> ImportedChain(const Session& s) {
  std::vector<uint8_t> sbj = s.ReadFile("CRASH.Sbj"), cit = s.ReadFile("CRASH.CIT");
  std::vector<Citation> out;
  int32_t first = 0;
  for (size_t off = 46; off + 46 <= sbj.size(); off += 46) {
    catalog::SubjectRecord r;
    r.Load(sbj.data() + off);
    if (r.free_link == 0 && r.level == 1 && r.name == "Imported") first = r.first_citation;
  }
  for (int32_t n = first; n > 0 && out.size() < 100000;) {
    if (static_cast<size_t>(n + 1) * 146 > cit.size()) break;
    catalog::CitationRecord c;
    c.Load(cit.data() + static_cast<size_t>(n) * 146);
    out.push_back({n, c.author1, c.title.str()});
    n = c.next_citation;
  }
  return out;
}

// The (author code, record) entries of the leaf and inner pages of .CAX.
std::set<std::pair<int16_t, int32_t>> CaxEntries(const Session& s) {
  std::vector<uint8_t> cax = s.ReadFile("CRASH.CAX");
  const size_t page = 11 * 60 + 5;
  std::set<std::pair<int16_t, int32_t>> out;
  for (size_t off = page; off + page <= cax.size(); off += page) {
    int items = cax[off];
    if (items > 60) continue;
    for (int i = 0; i < items; ++i) {
      const uint8_t* item = cax.data() + off + 5 + static_cast<size_t>(i) * 11;
      if (item[8] != 2) continue;
      int16_t code = static_cast<int16_t>((item[9] << 8) | item[10]);
      out.insert({code, le::GetI32(item)});
    }
  }
  return out;
}

// Waits (up to about four seconds) until a change of the running program is
// in the database's change log.
void WaitForAChange(const Session& s) {
  for (int i = 0; i < 2000; ++i) {
    std::error_code error;
    if (std::filesystem::file_size(s.Path("CRASH.QJL"), error) > 0 && !error) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(ImportCrash, KilledImportsLoseNothingFiledBefore) {
  QUILL_REQUIRE_SHARED_DATA();
  std::string source = testing_support::SharedDataDir() + "/medline/converted-old-format.txt";
  Session s;
  s.Run(quillery::Main, "\"6\" \"crash\" Enter \"C\" F10 Esc Esc \"8\"");
  ASSERT_TRUE(s.Exists("CRASH.CIT")) << s.Dump();
  std::filesystem::copy_file(source, s.Path("Output"));

  std::mt19937 random(20261222);
  std::vector<Citation> before;
  for (int round = 0; round < 20; ++round) {
    pid_t pid = StartQuillery(s.dir(), "\"1\" Enter \"5\" \"Y\" Esc \"8\"");
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 900)(random)));
    kill(pid, SIGKILL);
    testing_support::WaitForExit(pid);
    ASSERT_EQ(Check(s.dir() + "/CRASH", false), 0) << "round " << round;  // what the replay will leave
    Reopen(s.dir());
    ASSERT_EQ(Check(s.dir() + "/CRASH", false), 0) << "round " << round;
    std::vector<Citation> now = ImportedChain(s);
    ASSERT_GE(now.size(), before.size()) << "round " << round;
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(now[i].number, before[i].number) << "round " << round << " citation " << i;
      EXPECT_EQ(now[i].title, before[i].title) << "round " << round << " citation " << i;
    }
    std::set<std::pair<int16_t, int32_t>> cax = CaxEntries(s);
    for (const Citation& c : now) EXPECT_TRUE(cax.count({c.author1, c.number})) << "citation " << c.number;
    before = now;
  }
  EXPECT_GT(before.size(), 0u) << "no kill came after a filed citation";
  int rc = testing_support::WaitForExit(StartQuillery(s.dir(), "\"1\" Enter \"5\" \"Y\" Esc \"8\""));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Check(s.dir() + "/CRASH", false), 0);
  EXPECT_GT(ImportedChain(s).size(), before.size());
}

// The word index after kills of imports: whatever a kill cut off, the index
// either agrees with the citations or knows it is out of date, the replay of
// the change log brings it in step with them without a whole build, and the
// next word search finds it so.
TEST(ImportCrash, AfterEveryKillTheWordIndexAgreesWithTheCitations) {
  QUILL_REQUIRE_SHARED_DATA();
  std::string source = testing_support::SharedDataDir() + "/medline/converted-old-format.txt";
  Session s;
  s.Run(quillery::Main, "\"6\" \"crash\" Enter \"C\" F10 Esc Esc \"8\"");
  std::filesystem::copy_file(source, s.Path("Output"));
  const std::string search = "\"1\" Enter \"4\" F3 \"the\" F10 Esc Esc \"8\"";
  ASSERT_EQ(testing_support::WaitForExit(StartQuillery(s.dir(), search)), 0);  // builds the index
  std::mt19937 random(20261224);
  for (int round = 0; round < 8; ++round) {
    pid_t pid = StartQuillery(s.dir(), "\"1\" Enter \"5\" \"Y\" Esc \"8\"");
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 600)(random)));
    kill(pid, SIGKILL);
    testing_support::WaitForExit(pid);
    catalog::DatabaseListRecord db;
    db.name = "CRASH";
    db.drive = "C";
    platform::M().current_dir = s.dir();
    EXPECT_EQ(testing_support::Lines(catalog::CheckWordIndex(db, nullptr)), "") << "round " << round;
    // The replay of the killed run's log brings the index in step: no whole build.
    EXPECT_TRUE(testing_support::WordIndexInStepOnReopen(s.dir(), db)) << "round " << round;
    std::string reopened;
    EXPECT_EQ(testing_support::Lines(catalog::CheckWordIndex(db, &reopened)), "") << "round " << round;
    EXPECT_EQ(reopened, "") << "round " << round;
    ASSERT_EQ(testing_support::WaitForExit(StartQuillery(s.dir(), search)), 0) << "round " << round;
    std::string note;
    EXPECT_EQ(testing_support::Lines(catalog::CheckWordIndex(db, &note)), "") << "round " << round;
    EXPECT_EQ(note, "") << "round " << round << ": the search left the index in step";
    ASSERT_EQ(Check(s.dir() + "/CRASH", false), 0) << "round " << round;
  }
}

// INT, TERM and HUP end a long import within a second, in order: the program
// exits with its signal's code, and the database is sound without a rebuild,
// holding the citations filed before the signal whole.
TEST(ImportSignals, EndALongImportInOrderWithinASecond) {
  QUILL_REQUIRE_SHARED_DATA();
  std::vector<uint8_t> source = Slurp(testing_support::SharedDataDir() + "/medline/converted-old-format.txt");
  struct Case {
    int sig;
    int code;
  } cases[] = {{SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGINT, 255}};
  for (const Case& c : cases) {
    Session s;
    s.Run(quillery::Main, "\"6\" \"crash\" Enter \"C\" F10 Esc Esc \"8\"");
    ASSERT_TRUE(s.Exists("CRASH.CIT")) << s.Dump();
    std::vector<uint8_t> output;
    for (int copy = 0; copy < 3; ++copy) output.insert(output.end(), source.begin(), source.end());
    s.WriteFile("Output", output);
    pid_t pid = StartQuillery(s.dir(), "\"1\" Enter \"5\" \"Y\" Esc \"8\"");
    // Signal once the filing is under way: its first citation is in the
    // change log (the files are written at a checkpoint).
    WaitForAChange(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto sent = std::chrono::steady_clock::now();
    kill(pid, c.sig);
    int rc = testing_support::WaitForExit(pid);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_EQ(rc, c.code) << "signal " << c.sig;
    EXPECT_LT(seconds, 1.0) << "signal " << c.sig;
    EXPECT_EQ(Check(s.dir() + "/CRASH", false), 0) << "signal " << c.sig;
    size_t filed = ImportedChain(s).size();
    EXPECT_GT(filed, 0u) << "signal " << c.sig;
    EXPECT_LT(filed, 3u * 584) << "signal " << c.sig << ": the run was not cut short";
    EXPECT_FALSE(s.Exists("UseDB")) << "signal " << c.sig << ": the database was closed";
  }
}

// quillcheck while quillery imports: the files are in the middle of changes,
// so nothing is read and no problem is reported; the database is in use.
TEST(ImportSignals, QuillcheckDuringAnImportSaysTheDatabaseIsInUse) {
  QUILL_REQUIRE_SHARED_DATA();
  std::vector<uint8_t> source = Slurp(testing_support::SharedDataDir() + "/medline/converted-old-format.txt");
  Session s;
  s.Run(quillery::Main, "\"6\" \"crash\" Enter \"C\" F10 Esc Esc \"8\"");
  ASSERT_TRUE(s.Exists("CRASH.CIT")) << s.Dump();
  std::vector<uint8_t> output;
  for (int copy = 0; copy < 3; ++copy) output.insert(output.end(), source.begin(), source.end());
  s.WriteFile("Output", output);
  pid_t pid = StartQuillery(s.dir(), "\"1\" Enter \"5\" \"Y\" Esc \"8\"");
  WaitForAChange(s);
  int rc = 0;
  std::string out;
  for (int round = 0; round < 5; ++round) {
    testing::internal::CaptureStdout();
    rc = Check(s.dir() + "/CRASH", false);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 2) << "round " << round;
    EXPECT_EQ(out, "") << "round " << round;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  testing_support::WaitForExit(pid);
  EXPECT_EQ(Check(s.dir() + "/CRASH", false), 0) << "free again once quillery has ended";
}

}  // namespace
