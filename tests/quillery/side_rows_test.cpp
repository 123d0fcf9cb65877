// A citation's side row follows it through the programs: editing it on the
// citation form keeps the row matched, deleting it in Citation Entry or as a
// later copy in the duplicates tool deletes the row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalog/database_checker.h"
#include "core/catalog/record_layouts.h"
#include "core/catalog/side_store.h"
#include "quillery/quillery.h"
#include "quillutil/quillutil.h"
#include "tests/catalog/database_fixture.h"
#include "tests/support/session.h"

namespace {

using testing_support::Session;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The main record n of TEST.CIT as the files hold it.
catalog::CitationRecord MainRecord(const Session& s, int32_t n) {
  std::vector<uint8_t> cit = s.ReadFile("TEST.CIT");
  catalog::CitationRecord r;
  r.Load(cit.data() + static_cast<size_t>(n) * catalog::kCitationRecordLength);
  return r;
}

const std::string kModern = "PMID- 5\nTI  - The same work\nAU  - Smith J\nTA  - Gut\nVI  - 3\nPG  - 1-9\nDP  - 1999\n";

TEST(SideRows, FollowTheEditAndTheDeletion) {
  Session s;
  catalog::DatabaseListRecord db = testing_support::MakeTestDatabase(s);
  s.WriteFile("Output", Bytes(kModern));
  s.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\" Esc \"8\"");
  int32_t n = 0;
  {
    auto side = catalog::SideStore::OpenPath(s.Path("TEST.SQL"), false, nullptr);
    ASSERT_NE(side, nullptr);
    n = side->FindByPmid("5").value_or(0);
    ASSERT_NE(n, 0);
  }
  // The year changed on the form (F3, up to the year field, F10).
  s.Run(quillery::Main, "\"1\" Enter \"3\" F3 Up Up Up Up Up Up Up CtrlBksp \"2001\" F10 Esc Esc \"8\"");
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  catalog::CitationRecord edited = MainRecord(s, n);
  ASSERT_EQ(edited.year, 2001) << s.Dump();
  {
    auto side = catalog::SideStore::OpenPath(s.Path("TEST.SQL"), false, nullptr);
    std::optional<catalog::SideRecord> row = side->Load(n, edited);
    ASSERT_TRUE(row.has_value()) << "the row follows the edit";
    EXPECT_EQ(row->date, "1999");
  }
  EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "");

  // Deleted in Citation Entry: the row goes with it.
  s.Run(quillery::Main, "\"1\" Enter \"3\" Del F10 \"Y\" Esc Esc \"8\"");
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  {
    auto side = catalog::SideStore::OpenPath(s.Path("TEST.SQL"), false, nullptr);
    EXPECT_TRUE(side->Rows().empty());
  }
  EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "");
}

TEST(SideRows, TheDuplicatesToolDeletesTheRowOfACopy) {
  Session s;
  catalog::DatabaseListRecord db = testing_support::MakeTestDatabase(s);
  // The same citation in the old layout first, then as a PubMed record: the
  // second is the later copy by the duplicate key (author, journal, volume, pages).
  s.WriteFile("Output", Bytes("UI  - 1\nAU  - Smith J\nTI  - The same work\nSO  - Gut 1999;3:1-9\n\n" + kModern));
  s.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\" Esc \"8\"");
  {
    auto side = catalog::SideStore::OpenPath(s.Path("TEST.SQL"), false, nullptr);
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(side->Rows().size(), 1u);
  }
  s.Run(quillutil::Main, "\"1\" Enter \"5\" \"Y\" \"8\"");
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "");
  auto side = catalog::SideStore::OpenPath(s.Path("TEST.SQL"), false, nullptr);
  EXPECT_TRUE(side->Rows().empty());
}

}  // namespace
