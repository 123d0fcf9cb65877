/*
 * Runs utilities item 6 on a database catalog built byte by byte, then checks the DBList file left
 * behind. Two cases go on to open the main program, so that the screen confirms what the file
 * shows. Each session starts with its own files, so the cases do not affect one another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/le_bytes.h"
#include "quillery/quillery.h"
#include "quillutil/quillutil.h"
#include "tests/support/session.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Record 0 is a header whose first field, -1, marks an empty free chain; the names follow from
// record 1 in the order given. A name may have at most 8 characters, since bytes 5 to 12 hold it
// and byte 13 is set afterwards.
Bytes Catalog(const std::vector<std::string>& names) {
  Bytes b(15, 0);
  platform::le::PutI32(b.data(), -1);
  platform::le::PutI16(b.data() + 12, 15);
  for (const std::string& n : names) {
    Bytes r(15, 0);
    r[4] = static_cast<uint8_t>(n.size());
    for (size_t i = 0; i < n.size(); ++i) r[5 + i] = static_cast<uint8_t>(n[i]);
    r[13] = 1;
    r[14] = 'C';
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

TEST(DeleteDatabase, NoEscAndF1LeaveTheCatalogUnchanged) {
  for (const char* keys : {"\"6\" Enter \"N\" \"8\"", "\"6\" Esc \"8\"", "\"6\" F1 \"8\""}) {
    testing_support::Session s;
    s.WriteFile("DBList", Catalog({"ONE", "TWO"}));
    EXPECT_EQ(s.Run(quillutil::Main, keys), 0) << keys << "\n" << s.Dump();
    EXPECT_EQ(s.ReadFile("DBList"), Catalog({"ONE", "TWO"})) << keys;
  }
}

TEST(DeleteDatabase, RemovesOneOfSeveralAndTheCatalogWithTheLast) {
  testing_support::Session s;
  s.WriteFile("DBList", Catalog({"ONE", "TWO", "THREE"}));
  s.WriteFile("TWO.CIT", {1, 2, 3});
  s.Run(quillutil::Main, "\"6\" Right Enter \"Y\" \"8\"");
  Bytes list = s.ReadFile("DBList");
  // The header and three records still take 4 * 15 = 60 bytes: the deleted record is freed in
  // place, not cut out.
  ASSERT_EQ(list.size(), 60u);
  EXPECT_EQ(platform::le::GetI32(list.data()), 2) << "record 2 heads the free chain";
  EXPECT_EQ(platform::le::GetI32(list.data() + 4), 1);
  EXPECT_TRUE(s.Exists("TWO.CIT")) << "the database's files stay";
  s.Run(quillery::Main, "\"1\"");
  EXPECT_NE(s.Row(8).find("ONE"), std::string::npos) << s.Dump();
  EXPECT_NE(s.Row(8).find("THREE"), std::string::npos);
  EXPECT_EQ(s.Row(8).find("TWO"), std::string::npos);

  testing_support::Session last;
  last.WriteFile("DBList", Catalog({"ONLY"}));
  last.Run(quillutil::Main, "\"6\" Enter \"Y\" \"8\"");
  EXPECT_FALSE(last.Exists("DBList"));
  last.Run(quillery::Main, "\"1\"");
  EXPECT_TRUE(last.ScreenContains("Please use the 'Make a New Database' option")) << last.Dump();
}

TEST(DeleteDatabase, WithoutACatalogSaysSo) {
  testing_support::Session s;
  // No key follows the 6, so the run ends with the message still on screen.
  s.Run(quillutil::Main, "\"6\"");
  EXPECT_TRUE(s.ScreenContains("There are no databases to delete")) << s.Dump();
}

}  // namespace
