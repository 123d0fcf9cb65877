#include "quillcheck/quillcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/platform/runner.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"
#include "quillery/quillery.h"
#include "tests/support/session.h"

namespace {

using testing_support::Session;

int Check(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"quillcheck"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  return quillcheck::Main(static_cast<int>(argv.size()), argv.data());
}

// A database SAMPLE on the drive, imported from the project's sample file by quillery.
void MakeSample(Session& s, const std::string& drive = "C") {
  std::filesystem::copy_file(std::string(QUILL_SOURCE_DIR) + "/data/sample.medline", s.Path("Output"));
  s.Run(quillery::Main, "\"6\" \"sample\" Enter \"" + drive + "\" F10 Esc Esc \"1\" Enter \"5\" \"Y\" Esc \"8\"");
  ASSERT_TRUE(s.Exists("SAMPLE.CIT")) << s.Dump();
}

// quillcheck's output lines.
std::vector<std::string> CheckOutput(const std::vector<std::string>& args, int* rc) {
  testing::internal::CaptureStdout();
  *rc = Check(args);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

int64_t RecordsAfterHeader(const Session& s, const std::string& name, size_t length) {
  return static_cast<int64_t>(s.ReadFile(name).size() / length) - 1;
}

// The author codes of the main citation records, found again through .CAX.
int CitationsFoundByAuthor(Session& s, int* total) {
  platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(std::vector<platform::KeyEvent>{}));
  platform::M().current_dir = s.dir();
  store::ResetStore();
  store::AllocatePageStack();
  store::DataFile cit;
  store::IndexFile cax;
  store::OpenFile(cit, "C:SAMPLE.CIT", catalog::kCitationRecordLength);
  store::OpenIndex(cax, "C:SAMPLE.CAX", catalog::kCodeKeyLength, 1);
  int found = 0;
  *total = 0;
  uint8_t buf[160];
  for (int32_t n = 1; n < store::RecordCount(cit); ++n) {
    store::GetRec(cit, n, buf);
    if (!catalog::IsMainCitationRecord(buf)) continue;
    ++*total;
    catalog::CitationRecord c;
    c.Load(buf);
    std::string key = catalog::CodeKey(c.author1).str();
    int32_t r = 0;
    store::SearchKey(cax, r, key);
    while (store::State().ok && key == catalog::CodeKey(c.author1).str()) {
      if (r == n) {
        ++found;
        break;
      }
      store::NextKey(cax, r, key);
    }
  }
  store::CloseIndex(cax);
  store::CloseFile(cit);
  store::ReleasePageStack();
  return found;
}

TEST(Quillcheck, AcceptsAnImportedDatabaseAndAnswersHelpAndVersion) {
  Session s;
  MakeSample(s);
  EXPECT_EQ(Check({s.dir() + "/SAMPLE"}), 0);
  EXPECT_EQ(Check({"--help"}), 0);
  EXPECT_EQ(Check({"--version"}), 0);
  EXPECT_EQ(Check({}), 2);
  EXPECT_EQ(Check({"--bogus", "X"}), 2);
  EXPECT_EQ(Check({s.dir() + "/NOSUCH"}), 2);
  EXPECT_EQ(Check({s.dir() + "/../x"}), 2);
}

// The summary counts what was checked; every file is named with the drive
// the catalog gives the database.
TEST(Quillcheck, SummaryCountsWhatWasCheckedAndFilesCarryTheDatabasesDrive) {
  Session s;
  MakeSample(s, "D");
  int rc = 0;
  std::vector<std::string> lines = CheckOutput({s.dir() + "/SAMPLE"}, &rc);
  EXPECT_EQ(rc, 0);
  int64_t authors = RecordsAfterHeader(s, "SAMPLE.AU", catalog::kAuthorRecordLength);
  int64_t journals = RecordsAfterHeader(s, "SAMPLE.Jnl", catalog::kJournalRecordLength);
  // Index entries: one .CAX entry per author line of the sample's records
  // (all eight are filed), code and name entries of every author and
  // journal, the one level-1 subject in .SNX.
  std::ifstream sample(std::string(QUILL_SOURCE_DIR) + "/data/sample.medline");
  int64_t author_lines = 0;
  for (std::string line; std::getline(sample, line);) author_lines += line.rfind("AU  - ", 0) == 0;
  int64_t entries = author_lines + 2 * authors + 2 * journals + 1;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], s.dir() + "/SAMPLE: no problems found (8 citations, 1 subject, " + std::to_string(authors) +
                          " authors, " + std::to_string(journals) + " journals, 0 keys, " + std::to_string(entries) +
                          " index entries)");

  // A data file and an index file whose sizes are no whole number of records or pages.
  std::vector<uint8_t> au = s.ReadFile("SAMPLE.AU");
  au.push_back(0);
  s.WriteFile("SAMPLE.AU", au);
  std::vector<uint8_t> anx = s.ReadFile("SAMPLE.ANX");
  anx.resize(anx.size() - 7);
  s.WriteFile("SAMPLE.ANX", anx);
  lines = CheckOutput({s.dir() + "/SAMPLE"}, &rc);
  EXPECT_EQ(rc, 1);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("D:SAMPLE.AU: size ", 0), 0u) << Join(lines);
  EXPECT_NE(Join(lines).find("D:SAMPLE.ANX: size " + std::to_string(anx.size()) + " is not a multiple"),
            std::string::npos)
      << Join(lines);
  EXPECT_NE(lines.back().find(" problems found (8 citations,"), std::string::npos) << lines.back();
  // A drive letter given wins over the catalog's.
  lines = CheckOutput({s.dir() + "/C:SAMPLE"}, &rc);
  EXPECT_EQ(lines[0].rfind("C:SAMPLE.AU: size ", 0), 0u) << lines[0];
}

// Code tables that lost their entries, or code indexes that belong to another
// table: the citations would show blank or wrong names, so each is reported.
TEST(Quillcheck, NamesEveryCitationWhoseCodesItsTablesLack) {
  Session s;
  MakeSample(s);
  s.Run(quillery::Main, "\"6\" \"empty\" Enter \"C\" F10 Esc Esc \"8\"");
  ASSERT_TRUE(s.Exists("EMPTY.AU")) << s.Dump();
  const std::vector<uint8_t> au = s.ReadFile("SAMPLE.AU"), anx = s.ReadFile("SAMPLE.ANX"),
                             acx = s.ReadFile("SAMPLE.ACX"), jcx = s.ReadFile("SAMPLE.JCX");
  for (const char* ext : {".AU", ".ANX", ".ACX"})
    s.WriteFile(std::string("SAMPLE") + ext, s.ReadFile(std::string("EMPTY") + ext));
  int rc = 0;
  std::vector<std::string> lines = CheckOutput({s.dir() + "/SAMPLE"}, &rc);
  EXPECT_EQ(rc, 1);
  std::set<int> citations;
  int author_lines = 0;
  for (const std::string& line : lines) {
    int record = 0, field = 0, code = 0;
    char table[32] = {};
    if (std::sscanf(line.c_str(), "C:SAMPLE.CIT record %d: author %d code %d is not in %31s", &record, &field, &code,
                    table) == 4) {
      EXPECT_STREQ(table, "C:SAMPLE.AU") << line;
      EXPECT_GT(code, 1) << line;
      citations.insert(record);
      ++author_lines;
    }
  }
  EXPECT_EQ(citations.size(), 8u) << "every citation is named";
  EXPECT_EQ(author_lines, 22) << "every author of every citation";
  EXPECT_NE(lines.back().find("problems found"), std::string::npos);

  // The author and journal code indexes swapped.
  s.WriteFile("SAMPLE.AU", au);
  s.WriteFile("SAMPLE.ANX", anx);
  s.WriteFile("SAMPLE.ACX", jcx);
  s.WriteFile("SAMPLE.JCX", acx);
  lines = CheckOutput({s.dir() + "/SAMPLE"}, &rc);
  EXPECT_EQ(rc, 1);
  bool author_index = false, journal_index = false;
  for (const std::string& line : lines) {
    author_index |= line.find("C:SAMPLE.ACX entry") != std::string::npos;
    journal_index |= line.find("C:SAMPLE.JCX: entry") != std::string::npos;
  }
  EXPECT_TRUE(author_index && journal_index) << Join(lines);
  s.WriteFile("SAMPLE.ACX", acx);
  s.WriteFile("SAMPLE.JCX", jcx);
  EXPECT_EQ(Check({s.dir() + "/SAMPLE"}), 0);
}

// A signal before the rebuild reaches an index ends it there: no index is
// touched, and the run says why it stopped.
TEST(Quillcheck, ASignalEndsTheRebuildBetweenTwoIndexes) {
  Session s;
  MakeSample(s);
  const std::vector<uint8_t> cax = s.ReadFile("SAMPLE.CAX");
  platform::PostSignal(SIGTERM);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Check({"--rebuild-indexes", s.dir() + "/SAMPLE"}), 128 + SIGTERM);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("stopped by a signal"), std::string::npos);
  EXPECT_FALSE(s.Exists("SAMPLE.CKX.bak"));
  EXPECT_EQ(s.ReadFile("SAMPLE.CAX"), cax);
  EXPECT_EQ(platform::PendingSignal(), 0);
  EXPECT_EQ(Check({s.dir() + "/SAMPLE"}), 0);
}

TEST(Quillcheck, FindsDamageAndRebuildsTheIndexes) {
  Session s;
  MakeSample(s);
  int total = 0;
  ASSERT_EQ(CitationsFoundByAuthor(s, &total), 8);
  ASSERT_EQ(total, 8);

  // A truncated author index: the pages are gone, the header still names a root.
  std::vector<uint8_t> cax = s.ReadFile("SAMPLE.CAX");
  cax.resize(665);
  s.WriteFile("SAMPLE.CAX", cax);
  // A planted broken link: the first citation's previous link points at itself.
  std::vector<uint8_t> cit = s.ReadFile("SAMPLE.CIT");
  platform::le::PutI32(cit.data() + 146 + 130, 1);
  s.WriteFile("SAMPLE.CIT", cit);
  EXPECT_EQ(Check({s.dir() + "/SAMPLE"}), 1);

  // Mend the chain by hand, then rebuild the indexes from the data files.
  platform::le::PutI32(cit.data() + 146 + 130, 0);
  s.WriteFile("SAMPLE.CIT", cit);
  EXPECT_EQ(Check({"--rebuild-indexes", s.dir() + "/SAMPLE"}), 0);
  EXPECT_TRUE(s.Exists("SAMPLE.CAX.bak"));
  EXPECT_EQ(s.ReadFile("SAMPLE.CAX.bak"), cax) << "the old index is kept";
  EXPECT_EQ(CitationsFoundByAuthor(s, &total), 8);
  EXPECT_EQ(Check({s.dir() + "/SAMPLE"}), 0);
}

TEST(Quillcheck, AFatalStoreErrorIsOneLineOnStandardErrorAndExitCodeTwo) {
  Session s;
  MakeSample(s);
  // The author file's header names another record length: the rebuild's open fails.
  std::vector<uint8_t> au = s.ReadFile("SAMPLE.AU");
  platform::le::PutI16(au.data() + 12, 99);
  s.WriteFile("SAMPLE.AU", au);
  std::filesystem::remove(s.Path("KEYSTORE.ERR"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Check({"--rebuild-indexes", s.dir() + "/SAMPLE"}), 2);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(": store error 1003: Data File created with different record size in C:SAMPLE.AU record 0; "
                     "see KEYSTORE.ERR\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(s.Exists("KEYSTORE.ERR"));
}

TEST(Quillcheck, SlotsOfAFilingCutOffByACrashAreNeitherProblemsNorIndexed) {
  Session s;
  MakeSample(s);
  // The main record and line 2 were reserved (left as zeros), line 3 written.
  std::vector<uint8_t> cit = s.ReadFile("SAMPLE.CIT");
  int32_t main_record = static_cast<int32_t>(cit.size() / 146);
  std::vector<uint8_t> tail(3 * 146, 0);
  tail[2 * 146] = catalog::kKindTitleContinuation;
  platform::le::PutI32(tail.data() + 2 * 146 + 1, main_record + 1);
  cit.insert(cit.end(), tail.begin(), tail.end());
  s.WriteFile("SAMPLE.CIT", cit);
  EXPECT_EQ(Check({s.dir() + "/SAMPLE"}), 0);
  EXPECT_EQ(Check({"--rebuild-indexes", s.dir() + "/SAMPLE"}), 0);
  int total = 0;
  EXPECT_EQ(CitationsFoundByAuthor(s, &total), 8) << "the zero slot is not a citation of author 0";
}

TEST(Quillcheck, RebuildCompletesAFilingCutOffBetweenItsTwoLinkWrites) {
  Session s;
  MakeSample(s);
  std::vector<uint8_t> sbj = s.ReadFile("SAMPLE.Sbj"), cit = s.ReadFile("SAMPLE.CIT");
  const size_t subject = 46;  // record 1: "Imported"
  int32_t last = platform::le::GetI32(sbj.data() + subject + 42);
  int32_t previous = platform::le::GetI32(cit.data() + static_cast<size_t>(last) * 146 + 130);
  ASSERT_GT(previous, 0);
  platform::le::PutI32(sbj.data() + subject + 42, previous);  // the subject's write never happened
  s.WriteFile("SAMPLE.Sbj", sbj);
  EXPECT_EQ(Check({s.dir() + "/SAMPLE"}), 1);
  EXPECT_EQ(Check({"--rebuild-indexes", s.dir() + "/SAMPLE"}), 0);
  EXPECT_EQ(platform::le::GetI32(s.ReadFile("SAMPLE.Sbj").data() + subject + 42), last);
}

}  // namespace
