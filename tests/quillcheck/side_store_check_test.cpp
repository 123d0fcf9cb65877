// quillcheck over a database with a side store: rows that no longer agree
// with their citation are stale and kept, matched again once they agree;
// doubled PMIDs and an unknown schema version are problems.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/catalog/record_layouts.h"
#include "core/catalog/side_store.h"
#include "quillcheck/quillcheck.h"
#include "quillery/quillery.h"
#include "tests/catalog/database_fixture.h"
#include "tests/support/session.h"

namespace {

using testing_support::Session;

int Check(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> all = {"quillcheck"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  int rc = quillcheck::Main(static_cast<int>(argv.size()), argv.data());
  *out = testing::internal::GetCapturedStdout();
  return rc;
}

void Sql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(SideStoreCheck, StaleRowsAreKeptAndMatchedAgain) {
  Session s;
  testing_support::MakeTestDatabase(s);
  const std::string output =
      "PMID- 101\nTI  - First title\nAU  - Smith J\nDP  - 2019 Jan\nTA  - Gut\nPG  - 1-9\n"
      "LID - 10.1/One [doi]\n\n"
      "PMID- 102\nTI  - Second title\nAU  - Jones K\nDP  - 2020\nTA  - Gut\nPG  - 10-19\n";
  s.WriteFile("Output", std::vector<uint8_t>(output.begin(), output.end()));
  s.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\" Esc \"8\"");
  ASSERT_TRUE(s.Exists("TEST.SQL")) << s.Dump();
  std::string out;
  EXPECT_EQ(Check({s.Path("TEST")}, &out), 0) << out;

  // The first citation's title changed by a program that does not know the side store.
  int32_t n = 0;
  {
    auto side = catalog::SideStore::OpenPath(s.Path("TEST.SQL"), false, nullptr);
    ASSERT_NE(side, nullptr);
    n = side->FindByPmid("101").value_or(0);
    ASSERT_NE(n, 0);
  }
  std::vector<uint8_t> cit = s.ReadFile("TEST.CIT");
  size_t title = static_cast<size_t>(n) * catalog::kCitationRecordLength + catalog::citation_offset::kTitle + 1;
  ASSERT_EQ(cit[title], 'F');
  cit[title] = 'f';
  s.WriteFile("TEST.CIT", cit);
  EXPECT_EQ(Check({s.Path("TEST")}, &out), 0) << out;
  EXPECT_NE(out.find("TEST.SQL row 1 (PMID 101): no longer agrees with citation record " + std::to_string(n) +
                     "; kept as stale"),
            std::string::npos)
      << out;
  EXPECT_EQ(Check({"--rebuild-indexes", s.Path("TEST")}, &out), 0) << out;
  EXPECT_NE(out.find("rebuilt the indexes of C:TEST.SQL"), std::string::npos) << out;
  {
    auto side = catalog::SideStore::OpenPath(s.Path("TEST.SQL"), false, nullptr);
    std::vector<catalog::SideRow> rows = side->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].stale);
    EXPECT_FALSE(side->FindByPmid("101").has_value());
  }
  // The title as it was: the row is matched again.
  cit[title] = 'F';
  s.WriteFile("TEST.CIT", cit);
  EXPECT_EQ(Check({"--rebuild-indexes", s.Path("TEST")}, &out), 0) << out;
  EXPECT_NE(out.find("TEST.SQL row 1: matched again to citation record " + std::to_string(n)), std::string::npos)
      << out;
  EXPECT_EQ(Check({s.Path("TEST")}, &out), 0) << out;
  EXPECT_NE(out.find("no problems found"), std::string::npos) << out;

  // Two rows of one PMID, and a schema version this program does not know.
  Sql(s.Path("TEST.SQL"), "UPDATE citation SET pmid='101' WHERE pmid='102'");
  EXPECT_EQ(Check({s.Path("TEST")}, &out), 1) << out;
  EXPECT_NE(out.find("TEST.SQL row 2 (PMID 101): the PMID of row 1 as well"), std::string::npos) << out;
  Sql(s.Path("TEST.SQL"), "UPDATE meta SET value='7' WHERE key='schema_version'");
  EXPECT_EQ(Check({s.Path("TEST")}, &out), 1) << out;
  EXPECT_NE(out.find("TEST.SQL: the side store has schema version 7"), std::string::npos) << out;
}

}  // namespace
