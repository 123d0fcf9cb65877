// Whole-program tests of the code-table tools of quillutil (menu items 2 to 4):
// add, edit, deactivate, reactivate and rebuild, with the files checked after
// every scenario that writes.
#include "quillutil/code_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/catalog/database_checker.h"
#include "core/catalog/keys.h"
#include "core/platform/backend.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/screen_state.h"
#include "core/screen/windows.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "quillutil/quillutil.h"
#include "tests/catalog/database_fixture.h"
#include "tests/quillutil/code_table_fixture.h"

namespace {

using code_table_test::AddRows;
using code_table_test::Authors;
using code_table_test::HasMessage;
using code_table_test::Row;
using code_table_test::Table;
using code_table_test::Util;
using testing_support::Lines;
using testing_support::TestDatabase;

TEST(CodeTables, WithoutADatabaseInUseTheToolsSaySo) {
  for (const char* item : {"\"2\"", "\"3\"", "\"4\""}) {
    testing_support::Session s;
    s.Run(quillutil::Main, item);
    EXPECT_TRUE(HasMessage(s, "Please select a database with  the 'Pick Database' menu option")) << item << s.Dump();
  }
}

TEST(CodeTables, ToolMenuAndF1BackToTheUtilitiesMenu) {
  TestDatabase db;
  Util(db, "\"3\"");
  auto& s = db.session;
  EXPECT_TRUE(s.ScreenContains("Journal File Utilities")) << s.Dump();
  EXPECT_EQ(s.Row(12).substr(24, 25), "3) List Journals         ");
  EXPECT_EQ(s.Row(15).substr(24, 25), "6) reBuild Index Files   ");
  EXPECT_EQ(s.Row(24).substr(0, 11), "Using: TEST");
  // F1 at the tool's menu, and F1 inside a function, lead back to the utilities menu.
  for (const char* keys : {"\"4\" F1", "\"4\" \"1\" F1", "\"2\" \"l\" F1"}) {
    Util(db, keys);
    EXPECT_TRUE(s.ScreenContains("Quillery Utilities Menu")) << keys << "\n" << s.Dump();
  }
}

TEST(CodeTables, AddPresetsTheNextFreeCodeAndFilesTheEntry) {
  TestDatabase db;
  Util(db, "\"2\" \"1\"");
  auto& s = db.session;
  EXPECT_EQ(s.Row(2).substr(34, 11), "Add Authors") << s.Dump();
  EXPECT_EQ(s.Row(4).substr(23, 32), "Current Number of Entries:     0");
  EXPECT_EQ(s.Row(10).substr(16, 19), "Author Code: 2     ") << "an empty table presets code 2";
  EXPECT_EQ(s.Row(12).substr(16, 13), "Author Name: ");
  EXPECT_EQ(s.Attr(12, 30), 112) << "the name is being edited";
  EXPECT_TRUE(s.ScreenContains("Enter the author name without punctuation"));

  // F10 files and starts again with the next code; F1 files the typed name too.
  Util(db, "\"2\" \"1\" \"Smith, J.\" F10 \"Jones\" F1 \"8\"");
  std::vector<catalog::AuthorRecord> a = Authors(db);
  ASSERT_EQ(a.size(), 2u) << s.Dump();
  EXPECT_EQ(a[0].code, 2);
  EXPECT_EQ(a[0].name.str(), "Smith, J.");
  EXPECT_EQ(a[0].status, 1);
  EXPECT_EQ(a[1].code, 3);
  EXPECT_EQ(a[1].name.str(), "Jones");
  EXPECT_TRUE(s.ScreenContains("Quillery Utilities Menu")) << "F1 leaves the tool";
  EXPECT_EQ(Lines(catalog::CheckDatabase(db.db)), "");

  // An empty name is refused on F10 and not filed on F1 or Esc.
  Util(db, "\"2\" \"1\" F10");
  EXPECT_TRUE(HasMessage(s, "Please enter a name before going to the next field")) << s.Dump();
  Util(db, "\"2\" \"1\" F1 \"8\"");
  Util(db, "\"2\" \"1\" \"Lost\" Esc \"7\" \"8\"");
  EXPECT_EQ(Authors(db).size(), 2u);
  Util(db, "\"2\" \"1\"");
  EXPECT_EQ(s.Row(4).substr(23, 32), "Current Number of Entries:     2") << s.Dump();
}

TEST(CodeTables, AddSkipsCodesTheCodeIndexHolds) {
  TestDatabase db;
  AddRows(db, Table::kAuthors, {{"Adams"}});
  // A code given by other means: record 2 holds code 4, the code the next entry would get.
  catalog::FileGroups& f = db.groups();
  catalog::AuthorRecord r;
  r.status = 1, r.code = 4, r.name = "Baker";
  uint8_t buf[catalog::kAuthorRecordLength] = {};
  r.Store(buf);
  int32_t n = 0;
  store::AddRec(f.au, n, buf);
  std::string k = catalog::NameKey("Baker").str();
  store::AddKey(f.anx, n, k);
  k = catalog::CodeKey(4).str();
  store::AddKey(f.acx, n, k);
  Util(db, "\"2\" \"1\" \"Clark\" F10 Esc \"7\" \"8\"");
  std::vector<catalog::AuthorRecord> a = Authors(db);
  ASSERT_EQ(a.size(), 3u) << db.session.Dump();
  EXPECT_EQ(a[2].code, 5);
  EXPECT_EQ(Lines(catalog::CheckDatabase(db.db)), "");
}

// A data file of 32767 records leaves no code up to 32767: nothing is added.
TEST(CodeTables, AFullTableTakesNoNewEntry) {
  TestDatabase db;
  db.CloseAll();
  const size_t len = catalog::kAuthorRecordLength;
  std::vector<uint8_t> au(len * 32767, 0);
  platform::le::PutI32(au.data(), -1);
  platform::le::PutI16(au.data() + 12, static_cast<int16_t>(len));
  for (size_t n = 1; n < 32767; ++n) {
    catalog::AuthorRecord a;
    a.status = 1, a.code = static_cast<int16_t>(n + 1), a.name = "A";
    a.Store(au.data() + n * len);
  }
  db.session.WriteFile("TEST.AU", au);
  Util(db, "\"2\" \"1\"");
  EXPECT_TRUE(HasMessage(db.session, "There is no free code left in this table")) << db.session.Dump();
  Util(db, "\"2\" \"1\" Esc \"1\" Esc \"7\" \"8\"");
  EXPECT_EQ(db.session.ReadFile("TEST.AU"), au);
}

TEST(CodeTables, JournalAddNeedsBothNames) {
  TestDatabase db;
  Util(db, "\"3\" \"1\" \"Journal of Tests\" F10");
  auto& s = db.session;
  EXPECT_TRUE(HasMessage(s, "Please enter an abbreviation before going to the next field")) << s.Dump();
  Util(db, "\"3\" \"1\" \"Journal of Tests\" Enter \"J Tests\" F10 Esc \"7\" \"8\"");
  std::vector<uint8_t> jnl = s.ReadFile("TEST.Jnl");
  ASSERT_EQ(jnl.size(), 2u * catalog::kJournalRecordLength);
  catalog::JournalRecord j;
  j.Load(jnl.data() + catalog::kJournalRecordLength);
  EXPECT_EQ(j.code, 2);
  EXPECT_EQ(j.abbreviation.str(), "J Tests");
  EXPECT_EQ(j.full_name.str(), "Journal of Tests");
  EXPECT_EQ(Lines(catalog::CheckDatabase(db.db)), "");
}

// Each variant refuses a name whose name key is in use, on add and on edit,
// and writes nothing.
TEST(CodeTables, DuplicateNameKeysAreRefused) {
  struct Case {
    Table table;
    const char* tool;
    std::vector<Row> rows;
    const char* file;
    const char* keys;  // the script ends at the message box
    const char* message;
  } cases[] = {
      {Table::kAuthors,
       "\"2\"",
       {{"O'Brien, J."}},
       "TEST.AU",
       "\"1\" \"OBRIEN J\" F10",
       "This name is already present.  Please enter another"},
      {Table::kJournals,
       "\"3\"",
       {{"J. Biol.", 1, "Journal of Biology"}},
       "TEST.Jnl",
       "\"1\" \"Other\" Enter \"j biol\" F10",
       "This abbreviation is in use.  Please enter another"},
      {Table::kKeys,
       "\"4\"",
       {{"Cell-cycle"}},
       "TEST.Key",
       "\"1\" \"CELL CYCLE\" F10",
       "This Key is already present.  Please enter another"},
      // Edit: pick the second entry, give it the first one's name key.
      {Table::kAuthors,
       "\"2\"",
       {{"Adams"}, {"Baker"}},
       "TEST.AU",
       "\"2\" F2 \"B\" Enter Enter CtrlBksp \"ADAMS.\" F10",
       "This Author name is in use.  Please enter another."},
      {Table::kJournals,
       "\"3\"",
       {{"Acta", 1, "Acta A"}, {"Brain", 1, "Brain B"}},
       "TEST.Jnl",
       "\"2\" F2 Down Enter Down CtrlBksp \"acta\" F10",
       "This Journal abbreviation is in use.  Please enter another."},
      {Table::kKeys,
       "\"4\"",
       {{"Actin"}, {"Beta"}},
       "TEST.Key",
       "\"2\" F2 \"B\" Enter Enter CtrlBksp \"ACTIN\" F10",
       "This Key is in use.  Please enter another."},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    AddRows(db, c.table, c.rows);
    db.FlushAll();
    std::vector<uint8_t> before = db.session.ReadFile(c.file);
    Util(db, std::string(c.tool) + " " + c.keys);
    EXPECT_TRUE(HasMessage(db.session, c.message)) << c.keys << "\n" << db.session.Dump();
    EXPECT_EQ(db.session.ReadFile(c.file), before) << c.keys;
    EXPECT_EQ(Lines(catalog::CheckDatabase(db.db)), "") << c.keys;
  }
}

TEST(CodeTables, KeyToolAsksForAKeyFragment) {
  TestDatabase db;
  AddRows(db, Table::kKeys, {{"Actin"}});
  Util(db, "\"4\" \"2\" F2");
  EXPECT_TRUE(db.session.ScreenContains("Enter the key fragment to find")) << db.session.Dump();
}

TEST(CodeTables, EditKeepsOrChangesTheNameKey) {
  TestDatabase db;
  AddRows(db, Table::kAuthors, {{"Adams"}, {"Smith, J."}});
  auto& s = db.session;
  // Picked with F2, retyped with the same name key: the record changes, the key stays.
  Util(db, "\"2\" \"2\" F2 \"S\" Enter Enter CtrlBksp \"SMITH J\" F10 Esc \"7\" \"8\"");
  std::vector<catalog::AuthorRecord> a = Authors(db);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1].name.str(), "SMITH J") << "the name as typed, not the picked record\n" << s.Dump();
  EXPECT_EQ(a[1].code, 3);
  EXPECT_EQ(a[1].status, 1);
  EXPECT_EQ(Lines(catalog::CheckDatabase(db.db)), "");

  // Found from a typed name through the pick list, renamed to a new name key.
  Util(db, "\"2\" \"2\" \"smi\" F10 Enter CtrlBksp \"Taylor, K.\" F10 Esc \"7\" \"8\"");
  a = Authors(db);
  EXPECT_EQ(a[1].name.str(), "Taylor, K.") << s.Dump();
  EXPECT_EQ(a[0].name.str(), "Adams");
  EXPECT_EQ(Lines(catalog::CheckDatabase(db.db)), "") << "the index holds TAYLORK, not SMITHJ";

  // Esc while typing saves nothing; a name with no entry at or after it says so.
  Util(db, "\"2\" \"2\" F2 \"T\" Enter Enter CtrlBksp \"Zed\" Esc \"7\" \"8\"");
  EXPECT_EQ(Authors(db)[1].name.str(), "Taylor, K.");
  Util(db, "\"2\" \"2\" \"Zz\" F10");
  EXPECT_TRUE(HasMessage(s, "There is no match for this entry")) << s.Dump();
}

TEST(CodeTables, DeactivateAndReactivateListOnlyTheRightStatus) {
  TestDatabase db;
  AddRows(db, Table::kAuthors, {{"Adams"}, {"Baker", 0}, {"Clark"}});
  auto& s = db.session;
  Util(db, "\"2\" \"4\" F2 Enter");
  EXPECT_TRUE(s.ScreenContains("Adams")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("Clark"));
  EXPECT_FALSE(s.ScreenContains("Baker"));

  // N keeps the entry; Y deactivates it.
  Util(db, "\"2\" \"4\" F2 Enter Enter");
  EXPECT_TRUE(s.ScreenContains("Deactivate this entry ? (Y/N)")) << s.Dump();
  EXPECT_EQ(s.Row(12).substr(16, 18), "Author Name: Adams");
  Util(db, "\"2\" \"4\" F2 Enter Enter \"x\" \"n\" Esc \"7\" \"8\"");
  EXPECT_EQ(Authors(db)[0].status, 1);
  Util(db, "\"2\" \"4\" F2 Enter Enter \"y\" Esc \"7\" \"8\"");
  EXPECT_EQ(Authors(db)[0].status, 0);
  EXPECT_EQ(Lines(catalog::CheckDatabase(db.db)), "");

  Util(db, "\"2\" \"5\" F2 Enter");
  EXPECT_TRUE(s.ScreenContains("Adams")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("Baker"));
  EXPECT_FALSE(s.ScreenContains("Clark"));
  Util(db, "\"2\" \"5\" F2 Enter Down Enter \"Y\" Esc \"7\" \"8\"");
  std::vector<catalog::AuthorRecord> a = Authors(db);
  EXPECT_EQ(a[0].status, 0);
  EXPECT_EQ(a[1].status, 1) << "Baker reactivated";
  EXPECT_EQ(a[2].status, 1);
  EXPECT_EQ(Lines(catalog::CheckDatabase(db.db)), "");

  // A typed name without a pick has no code.
  Util(db, "\"2\" \"4\" \"Clark\" F10");
  EXPECT_TRUE(HasMessage(s, "This code is not in use")) << s.Dump();
}

std::vector<uint8_t> EmptyIndex(int key_length) {
  int len = (key_length + 9) * 60 + 5;
  std::vector<uint8_t> b(static_cast<size_t>(len), 0);
  platform::le::PutI32(b.data(), -1);
  platform::le::PutI16(b.data() + 12, static_cast<int16_t>(len));
  return b;
}

TEST(CodeTables, RebuildMakesIndexesThatMatchTheData) {
  TestDatabase db;
  AddRows(db, Table::kKeys, {{"Actin"}, {"Beta"}, {"Gone", 1, "", true}, {"Cell cycle", 0}});
  db.CloseAll();
  auto& s = db.session;
  s.WriteFile("TEST.KNX", EmptyIndex(18));
  s.WriteFile("TEST.KCX", EmptyIndex(2));
  ASSERT_NE(Lines(catalog::CheckDatabase(db.db)), "") << "the emptied indexes miss their entries";

  Util(db, "\"4\" \"6\"");
  EXPECT_TRUE(s.ScreenContains("*******     WARNING     *******")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("This will destroy the existing index files"));
  EXPECT_TRUE(s.ScreenContains("Do you wish to continue ?"));
  Util(db, "\"4\" \"6\" \"N\" \"7\" \"8\"");
  EXPECT_EQ(s.ReadFile("TEST.KNX"), EmptyIndex(18)) << "N leaves the files";

  Util(db, "\"4\" \"6\" \"y\" \"7\" \"8\"");
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  EXPECT_EQ(Lines(catalog::CheckDatabase(db.db)), "");

  // The rebuilt name index finds the entries (the deleted one not).
  Util(db, "\"4\" \"2\" F2 Enter");
  EXPECT_TRUE(s.ScreenContains("Actin")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("Beta"));
  EXPECT_FALSE(s.ScreenContains("Gone"));
}

// The name index file vanishes while the database is in use (the pick would
// have made it anew): the rebuild then starts at once, without the warning.
TEST(CodeTables, RebuildWithoutTheNameIndexFileAsksNothing) {
  TestDatabase db;
  AddRows(db, Table::kAuthors, {{"Adams"}, {"Baker", 0}});
  db.FlushAll();
  auto& s = db.session;
  std::vector<uint8_t> in_use(catalog::kDatabaseListRecordLength, 0);
  db.db.Store(in_use.data());
  s.WriteFile("UseDB", in_use);
  ASSERT_TRUE(std::filesystem::remove(s.Path("TEST.ANX")));
  platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(platform::ParseKeyScript("\"6\" \"7\"")));
  platform::M().current_dir = s.dir();
  screen::ResetScreen();
  screen::ResetAttributes();
  screen::InitWindows(7, true);
  EXPECT_NO_THROW(quillutil::AuthorUtilities()) << "a question would have taken the \"7\"";
  EXPECT_TRUE(s.Exists("TEST.ANX"));
  EXPECT_EQ(Lines(catalog::CheckDatabase(db.db)), "");
}

}  // namespace
