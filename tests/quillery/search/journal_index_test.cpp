// The journal index as the programs keep it: quillery makes it when it picks
// a database, its journal searches read it, it follows a change of the
// citation file made by a program that keeps no index, and quillcheck checks
// and rebuilds it.
#include "core/catalog/journal_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "core/catalog/database_checker.h"
#include "core/catalog/database_files.h"
#include "core/catalog/record_layouts.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/store/data_file.h"
#include "core/store/store_state.h"
#include "quillcheck/quillcheck.h"
#include "quillery/quillery.h"
#include "tests/quill/quill_support.h"
#include "tests/quillery/search/search_database.h"

namespace {

namespace le = platform::le;

constexpr const char* kPickAndQuit = "\"1\" Enter \"8\"";
// Menu item 4, the journal field, LANCET, F10: the first (newest) match on row 3.
constexpr const char* kSearchLancet = "\"1\" Enter \"4\" Down Down Down Down \"lancet\" F10 ";

class JournalIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    jones = db.AddAuthor("Jones");
    lancet = db.AddJournal("LANCET");
    acta = db.AddJournal("ACTA");
    medicine = db.AddSubject("MEDICINE");
    first = db.AddCitation(medicine, {.title = "First", .authors = {jones}, .journal = lancet});
    other = db.AddCitation(medicine, {.title = "Other", .authors = {jones}, .journal = acta});
    last = db.AddCitation(medicine, {.title = "Last", .authors = {jones}, .journal = lancet});
    db.CloseAll();
  }

  void Run(const std::string& keys) { db.session.Run(quillery::Main, keys); }

  // The titles of the LANCET matches, newest first, as the browse pages them.
  std::vector<std::string> LancetTitles(int pages) {
    std::vector<std::string> titles;
    std::string keys = kSearchLancet;
    for (int page = 0; page < pages; ++page) {
      Run(keys);
      std::string row = db.session.Row(3);
      size_t end = 0;
      while (end < row.size() && std::isalpha(static_cast<unsigned char>(row[end]))) ++end;
      titles.push_back(row.substr(0, end));
      keys += "PgDn ";
    }
    return titles;
  }

  // Sets the journal of main record n as the old program does: GetRec and
  // PutRec on the citation file alone.
  void SetJournalRaw(int32_t n, int16_t journal) {
    store::ResetStore();
    store::DataFile cit;
    store::OpenFile(cit, "C:TEST.CIT", catalog::kCitationRecordLength);
    ASSERT_TRUE(store::State().ok);
    std::array<uint8_t, catalog::kCitationRecordLength> buf{};
    store::GetRec(cit, n, buf.data());
    le::PutI16(buf.data() + catalog::citation_offset::kJournal, journal);
    store::PutRec(cit, n, buf.data());
    store::CloseFile(cit);
  }

  bool StampCurrent() {
    catalog::CitationFileStamp now, kept;
    return catalog::StampOfCitationFile("C:TEST.CIT", &now) && catalog::ReadJournalStamp("C:TEST.CJS", &kept) &&
           now == kept;
  }

  // A stamp, laid out field by field, that matches the citation file now.
  void ForgeStamp() {
    catalog::CitationFileStamp now;
    ASSERT_TRUE(catalog::StampOfCitationFile("C:TEST.CIT", &now));
    std::vector<uint8_t> bytes(24, 0);
    bytes[0] = 'Q', bytes[1] = 'J', bytes[2] = 'S', bytes[3] = '1';
    for (int i = 0; i < 8; ++i) {
      bytes[4 + i] = static_cast<uint8_t>(static_cast<uint64_t>(now.size) >> (8 * i));
      bytes[12 + i] = static_cast<uint8_t>(static_cast<uint64_t>(now.modified_ns) >> (8 * i));
    }
    le::PutU32(bytes.data() + 20, now.header_sum);
    db.session.WriteFile("TEST.CJS", bytes);
  }

  testing_support::SearchDatabase db;
  int16_t jones = 0, lancet = 0, acta = 0;
  int32_t medicine = 0, first = 0, other = 0, last = 0;
};

TEST_F(JournalIndex, PickingMakesItAndQuittingStampsIt) {
  ASSERT_FALSE(db.session.Exists("TEST.CJX"));
  Run(kPickAndQuit);
  ASSERT_TRUE(db.session.Exists("TEST.CJX"));
  EXPECT_TRUE(StampCurrent());
  // The index file is a duplicates index of key length 2: pages of 665 bytes.
  EXPECT_EQ(db.session.ReadFile("TEST.CJX").size() % 665, 0u);
  EXPECT_EQ(catalog::CheckDatabase("C", "TEST"), std::vector<std::string>{});
  EXPECT_EQ(LancetTitles(2), (std::vector<std::string>{"Last", "First"}));
}

TEST_F(JournalIndex, PickingAndQuittingWithNothingChangedWritesNothing) {
  Run(kPickAndQuit);  // makes the journal index
  auto times = [&] {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const catalog::DatabaseFileEntry& e : catalog::kDatabaseFiles) out.push_back({std::string(e.extension), 0});
    out.push_back({std::string(catalog::kJournalIndexExtension), 0});
    out.push_back({std::string(catalog::kJournalStampExtension), 0});
    for (auto& [extension, ns] : out) {
      struct stat st {};
      EXPECT_EQ(::stat(db.session.Path("TEST" + extension).c_str(), &st), 0) << extension;
      ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return out;
  };
  auto before = times();
  Run(kPickAndQuit);
  EXPECT_EQ(times(), before) << "quillery";
  // The command line reads without a change log: its closing writes no
  // header either.
  testing_support::QuillRun r = testing_support::RunQuill(db.session.dir(), {"search", "TEST", "--journal", "LANCET"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Last"), std::string::npos) << r.out;
  EXPECT_EQ(times(), before) << "quill search";
  EXPECT_TRUE(StampCurrent());
}

TEST_F(JournalIndex, AChangeByAProgramThatKeepsNoIndexIsFound) {
  Run(kPickAndQuit);
  ASSERT_TRUE(StampCurrent());
  SetJournalRaw(other, lancet);
  EXPECT_FALSE(StampCurrent());
  EXPECT_EQ(LancetTitles(3), (std::vector<std::string>{"Last", "Other", "First"}));
  Run(kPickAndQuit);
  EXPECT_TRUE(StampCurrent());
  EXPECT_EQ(catalog::CheckDatabase("C", "TEST"), std::vector<std::string>{});
}

TEST_F(JournalIndex, TheSearchReadsTheIndexAndTheCheckerAndRebuildMendIt) {
  Run(kPickAndQuit);
  // A stamp forged to match a change the index missed: the search then
  // trusts the index (it does not scan), and the checker names the entry.
  SetJournalRaw(other, lancet);
  ForgeStamp();
  EXPECT_EQ(LancetTitles(2), (std::vector<std::string>{"Last", "First"}));
  ForgeStamp();
  std::vector<std::string> problems = catalog::CheckDatabase("C", "TEST");
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("TEST.CJX"), std::string::npos) << testing_support::Lines(problems);

  std::string dir = db.session.dir() + "/TEST";
  std::vector<std::string> args = {"quillcheck", "--rebuild-indexes", dir};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  EXPECT_EQ(quillcheck::Main(static_cast<int>(argv.size()), argv.data()), 0);
  platform::M().current_dir = db.session.dir();
  EXPECT_TRUE(StampCurrent());
  EXPECT_EQ(catalog::CheckDatabase("C", "TEST"), std::vector<std::string>{});
  EXPECT_EQ(LancetTitles(3), (std::vector<std::string>{"Last", "Other", "First"}));
}

}  // namespace
