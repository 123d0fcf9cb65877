#include "quillcheck/quillcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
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

// A database SAMPLE imported from the project's sample file by quillery.
void MakeSample(Session& s) {
  std::filesystem::copy_file(std::string(QUILL_SOURCE_DIR) + "/data/sample.medline", s.Path("Output"));
  s.Run(quillery::Main, "\"6\" \"sample\" Enter \"C\" F10 Esc Esc \"1\" Enter \"5\" \"Y\" \"8\"");
  ASSERT_TRUE(s.Exists("SAMPLE.CIT")) << s.Dump();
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
