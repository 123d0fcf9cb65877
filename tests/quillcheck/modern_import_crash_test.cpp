// A modern import killed with SIGKILL at random moments: the fixed files stay
// sound, no side row ever disagrees with the citation it names and no
// citation lacks its row (both are one change of the store's log, the row a
// logical entry replayed when the log is opened), and a further import
// completes the file with one citation and one row per record. The word
// index follows: after each kill the replay brings it in step with the
// citations and their rows, without a whole build.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/catalog/modern_medline.h"
#include "core/catalog/record_layouts.h"
#include "core/catalog/side_store.h"
#include "core/catalog/word_index.h"
#include "quillery/quillery.h"
#include "tests/catalog/database_fixture.h"
#include "tests/quillcheck/run_quillcheck.h"
#include "tests/support/child_process.h"
#include "tests/support/session.h"
#include "tests/support/shared_data.h"

namespace {

using testing_support::Session;
using testing_support::StartQuillery;

int Check(const std::string& db, bool rebuild) {
  testing::internal::CaptureStdout();
  int rc = testing_support::RunQuillcheck(db, rebuild);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("no longer agrees"), std::string::npos) << out;
  if (rc != 0) ADD_FAILURE() << out;
  return rc;
}

// Main records in use of the citation file, by number.
std::map<int32_t, catalog::CitationRecord> MainRecords(const Session& s) {
  std::vector<uint8_t> cit = s.ReadFile("CRASH.CIT");
  std::map<int32_t, catalog::CitationRecord> out;
  for (size_t n = 1; (n + 1) * catalog::kCitationRecordLength <= cit.size(); ++n) {
    const uint8_t* r = cit.data() + n * catalog::kCitationRecordLength;
    if (!catalog::IsMainCitationRecord(r)) continue;
    catalog::CitationRecord c;
    c.Load(r);
    if (c.subject != 0) out.emplace(static_cast<int32_t>(n), c);
  }
  return out;
}

// The rows of the side store; every one that is not stale agrees with its citation.
std::vector<catalog::SideRow> AgreeingRows(const Session& s) {
  auto side = catalog::SideStore::OpenPath(s.Path("CRASH.SQL"), false, nullptr);
  if (!side) return {};
  std::map<int32_t, catalog::CitationRecord> mains = MainRecords(s);
  std::vector<catalog::SideRow> rows = side->Rows();
  for (const catalog::SideRow& row : rows) {
    EXPECT_FALSE(row.stale) << "row " << row.id;
    auto it = mains.find(row.record);
    EXPECT_TRUE(it != mains.end() && catalog::CitationFingerprint(it->second) == row.fingerprint)
        << "row " << row.id << " PMID " << row.pmid << " names record " << row.record;
  }
  return rows;
}

TEST(ModernImportCrash, SideRowsNeverDisagree) {
  QUILL_REQUIRE_SHARED_DATA();
  const std::string file = "pybibx-pubmed.txt";
  Session s;
  s.Run(quillery::Main, "\"6\" \"crash\" Enter \"C\" F10 Esc Esc \"8\"");
  ASSERT_TRUE(s.Exists("CRASH.CIT")) << s.Dump();
  std::filesystem::copy_file(testing_support::SharedDataDir() + "/medline/" + file, s.Path("Output"));
  std::set<std::string> pmids;
  for (const auto& lines : catalog::SplitModernRecords(testing_support::ReadSharedMedline(file)))
    pmids.insert(catalog::ParseModernRecord(catalog::ModernFields(lines)).pmid);

  // A word search makes the word index, which the imports then keep in step.
  ASSERT_EQ(testing_support::WaitForExit(StartQuillery(s.dir(), "\"1\" Enter \"4\" F3 \"the\" F10 Esc Esc \"8\"")), 0);
  catalog::DatabaseListRecord db;
  db.name = "CRASH";
  db.drive = "C";

  std::mt19937 random(20261224);
  size_t rows_before = 0;
  int kills_during_import = 0;
  for (int round = 0; round < 12; ++round) {
    pid_t pid = StartQuillery(s.dir(), "\"1\" Enter \"5\" \"Y\" Esc \"8\"");
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 400)(random)));
    kill(pid, SIGKILL);
    if (testing_support::WaitForExit(pid) == -SIGKILL) ++kills_during_import;
    // Once the log is replayed, the side rows and the word index agree with
    // the fixed files, with no whole build of the index.
    EXPECT_TRUE(testing_support::WordIndexInStepOnReopen(s.dir(), db)) << "round " << round;
    EXPECT_EQ(AgreeingRows(s).size(), MainRecords(s).size()) << "round " << round;
    std::string note;
    EXPECT_EQ(testing_support::Lines(catalog::CheckWordIndex(db, &note)), "") << "round " << round;
    EXPECT_EQ(note, "") << "round " << round;
    ASSERT_EQ(Check(s.dir() + "/CRASH", true), 0) << "round " << round;
    std::vector<catalog::SideRow> rows = AgreeingRows(s);
    EXPECT_GE(rows.size(), rows_before) << "round " << round;
    EXPECT_EQ(rows.size(), MainRecords(s).size()) << "round " << round << ": every citation has its row";
    rows_before = rows.size();
  }
  EXPECT_GT(kills_during_import, 0);
  EXPECT_EQ(testing_support::WaitForExit(StartQuillery(s.dir(), "\"1\" Enter \"5\" \"Y\" Esc \"8\"")), 0);
  EXPECT_EQ(Check(s.dir() + "/CRASH", false), 0);
  std::vector<catalog::SideRow> rows = AgreeingRows(s);
  std::set<std::string> kept;
  for (const catalog::SideRow& row : rows) EXPECT_TRUE(kept.insert(row.pmid).second) << "PMID " << row.pmid;
  EXPECT_EQ(kept, pmids);
  EXPECT_EQ(MainRecords(s).size(), pmids.size());
}

}  // namespace
