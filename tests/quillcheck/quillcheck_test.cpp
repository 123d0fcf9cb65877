#include "quillcheck/quillcheck.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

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

// The keys of an index file in key order.
std::vector<std::string> IndexKeys(Session& s, const std::string& name, int key_length) {
  platform::ResetMachine(nullptr);
  platform::M().current_dir = s.dir();
  store::ResetStore();
  store::AllocatePageStack();
  store::IndexFile index;
  store::OpenIndex(index, name, key_length, 1);
  std::vector<std::string> keys;
  int32_t r = 0;
  std::string key;
  while (store::NextKey(index, r, key)) keys.push_back(key);
  store::CloseIndex(index);
  store::ReleasePageStack();
  return keys;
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

// A record whose only author line is empty is filed with author code 0, which
// means "no author": it has no .CAX entry, the checker asks for none, and the
// rebuild makes the same .CAX as the import did.
TEST(Quillcheck, AnImportedCitationWithoutAuthorsPassesAndRebuildsTheSameIndex) {
  Session s;
  std::string output(
      "UI  - 1\r\nAU  - \r\nTI  - No authors here.\r\nSO  - Gut 1999;1:1-2\r\n\r\n"
      "UI  - 2\r\nAU  - Smith J\r\nTI  - One author.\r\nSO  - Gut 1999;1:3-4\r\n\r\n");
  s.WriteFile("Output", std::vector<uint8_t>(output.begin(), output.end()));
  s.Run(quillery::Main, "\"6\" \"noauth\" Enter \"C\" F10 Esc Esc \"1\" Enter \"5\" \"Y\" \"8\"");
  ASSERT_TRUE(s.Exists("NOAUTH.CIT")) << s.Dump();
  std::vector<uint8_t> cit = s.ReadFile("NOAUTH.CIT");
  ASSERT_GE(cit.size(), 3u * catalog::kCitationRecordLength) << s.Dump();
  catalog::CitationRecord first;
  first.Load(cit.data() + catalog::kCitationRecordLength);
  ASSERT_TRUE(catalog::IsMainCitationRecord(cit.data() + catalog::kCitationRecordLength));
  ASSERT_EQ(first.author1, 0) << "the record without authors is filed first";

  std::vector<uint8_t> cax = s.ReadFile("NOAUTH.CAX");
  std::vector<std::string> smith_only = {catalog::CodeKey(2).str()};
  EXPECT_EQ(IndexKeys(s, "C:NOAUTH.CAX", catalog::kCodeKeyLength), smith_only);
  EXPECT_EQ(Check({s.dir() + "/NOAUTH"}), 0);
  EXPECT_EQ(Check({"--rebuild-indexes", s.dir() + "/NOAUTH"}), 0);
  EXPECT_EQ(s.ReadFile("NOAUTH.CAX"), cax);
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

namespace {

// Runs SQL on the word index of SAMPLE, as another program could.
void OnWordIndex(Session& s, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((s.dir() + "/SAMPLE.SQL").c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

std::string CheckText(const std::vector<std::string>& args, int* code) {
  std::string text;
  for (const std::string& line : CheckOutput(args, code)) text += line + "\n";
  return text;
}

TEST(Quillcheck, ChecksTheWordIndexAgainstTheCitationsAndRebuildsIt) {
  Session s;
  MakeSample(s);
  int code = 0;
  testing::internal::CaptureStderr();
  std::string out = CheckText({s.dir() + "/SAMPLE"}, &code);
  std::string notes = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(notes.find("no word index yet: it is built on first use"), std::string::npos) << notes;

  // A word search builds the index; quitting leaves it in step.
  s.Run(quillery::Main, "\"1\" Enter \"4\" F3 \"river\" F10 Esc Esc \"8\"");
  out = CheckText({s.dir() + "/SAMPLE"}, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("word index"), std::string::npos) << out;

  // Rows changed, lost and invented behind the system's back.
  OnWordIndex(s,
              "UPDATE word_index SET title = 'nothing' WHERE rowid = 1;"
              "DELETE FROM word_index WHERE rowid = 4;"
              "INSERT INTO word_index (rowid, title) VALUES (9999, 'ghost');");
  out = CheckText({s.dir() + "/SAMPLE"}, &code);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("word index: citation 1 is indexed with other title words"), std::string::npos) << out;
  EXPECT_NE(out.find("word index: citation 4 is not indexed"), std::string::npos) << out;
  EXPECT_NE(out.find("word index: record 9999 is indexed but holds no citation"), std::string::npos) << out;

  out = CheckText({"--rebuild-indexes", s.dir() + "/SAMPLE"}, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("rebuilt the word index"), std::string::npos) << out;
  EXPECT_EQ(out.find("word index:"), std::string::npos) << out;
}

}  // namespace
