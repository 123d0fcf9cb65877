// Whole-program tests of Make a New Database and Pick a Database, and the
// bytes of the files they make, run through the shell's menu program with the
// main menu (item 1 picks, item 6 makes a new database, as in quillery).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/catalog/database_files.h"
#include "core/catalog/keys.h"
#include "core/platform/le_bytes.h"
#include "core/shell/create_database.h"
#include "core/shell/program_menus.h"
#include "core/shell/program_startup.h"
#include "tests/catalog/database_fixture.h"
#include "tests/support/session.h"

namespace {

using testing_support::Session;
using Bytes = std::vector<uint8_t>;

// Runs the shell as the menu program does, with only item 6 wired up here; item 1 needs no branch
// because RunMenuProgram does the picking itself.
int MainMenuProgram() {
  return shell::RunMenuProgram(shell::ProgramKind::kQuillery, shell::MainMenu(), [](char item) {
    if (item == '6') shell::MakeNewDatabase();
  });
}

// Header record of a data file with record length len (index: len = page length).
Bytes Header(int len) {
  // The first number is the head of the chain of free records, -1 when there is none. The length
  // stands at byte 12, and the rest stays zero, including the root page number an index keeps at
  // byte 8.
  Bytes b(len, 0);
  platform::le::PutI32(b.data(), -1);
  platform::le::PutI16(b.data() + 12, static_cast<int16_t>(len));
  return b;
}

// The layout is four zero bytes, a length byte, room for eight characters, a byte set to 1 and the
// drive letter: 15 in all. A name must not be longer than eight characters, or it would run into
// byte 13.
Bytes CatalogRecord(const std::string& name, char drive) {
  Bytes b(15, 0);
  b[4] = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) b[5 + i] = static_cast<uint8_t>(name[i]);
  b[13] = 1;
  b[14] = static_cast<uint8_t>(drive);
  return b;
}

// Record i starts at byte 15 * i, after the header, and each database is placed on drive C.
Bytes Catalog(const std::vector<std::string>& names) {
  Bytes b = Header(15);
  for (const std::string& n : names) {
    Bytes r = CatalogRecord(n, 'C');
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

// A page has 5 leading bytes and room for 60 items, each taking 9 bytes besides its key of k
// characters. A key length of 25 gives 34 * 60 + 5 = 2045.
int PageLength(int k) { return (k + 9) * 60 + 5; }

// The fourteen files of an empty database, each only its header record.
void WriteEmptyDatabase(const Session& s, const std::string& name) {
  for (const catalog::DatabaseFileEntry& f : catalog::kDatabaseFiles) {
    // The table's length means the record length for a data file but the key length for an index,
    // which has to be turned into a page length first.
    int len = f.kind == catalog::FileKind::kData ? f.length : PageLength(f.length);
    s.WriteFile(name + std::string(f.extension), Header(len));
  }
}

// Chooses item 6 of the main menu; the blank at the end lets further keys be appended directly.
const char* const kCreate = "\"6\" ";

TEST(MakeNewDatabase, StoresTheNameUpperCaseAndMakesFourteenEmptyFiles) {
  Session s;
  int rc = s.Run(MainMenuProgram, std::string(kCreate) + "\"mydb\" Enter \"c\" F10 Esc Esc Esc");
  EXPECT_EQ(rc, 0) << s.Dump();
  // Keys were left over or just sufficed, so the program ended by itself and not because the
  // script ran dry.
  EXPECT_FALSE(s.script_ended());
  // Name and drive are typed in lower case and expected in upper case in the catalog record.
  Bytes want = Catalog({"MYDB"});
  EXPECT_EQ(s.ReadFile("DBList"), want);
  struct Expected {
    const char* ext;
    int len;
  } files[] = {{".CIT", 146}, {".CKX", PageLength(2)}, {".CAX", PageLength(2)},
               {".AU", 33},   {".ACX", PageLength(2)}, {".ANX", PageLength(25)},
               {".Key", 26},  {".KCX", PageLength(2)}, {".KNX", PageLength(18)},
               {".Jnl", 69},  {".JCX", PageLength(2)}, {".JNX", PageLength(20)},
               {".Sbj", 46},  {".SNX", PageLength(15)}};
  for (const Expected& f : files) EXPECT_EQ(s.ReadFile(std::string("MYDB") + f.ext), Header(f.len)) << f.ext;
  // A fixed number checks the formula itself, since the expected headers above are all built with
  // it.
  EXPECT_EQ(PageLength(2), 665);
}

TEST(MakeNewDatabase, ReportsBadAndMissingInput) {
  struct Case {
    const char* keys;  // the script ends while the message box waits
    const char* message;
  } cases[] = {
      {"F10", "Please enter a name before going to the next field"},
      {"\"abc\" Enter F10", "Please enter a drive letter before going to the next field"},
      {"\"abc\" Down \"F\" Enter", "Please enter a drive letter before going to the next field"},
      {"\"old\" Enter", "This is not a valid input"},
      {"\"x/y\" Enter", "This is not a valid input"},
      {"\"dup\" Enter \"C\" F10", "This database already exists."},
      {"\"taken\" Enter \"C\" F10", "This database already exists."},
      {"\"new\" Enter \"A\" F10", "Place a formatted data disk in drive A"},
      {"\"new\" Enter \"C\" F10", "Datafiles created successfully"},
  };
  for (const Case& c : cases) {
    Session s;
    // The three names fail at different points. OLD has a .CIT file and is refused on leaving the
    // name field; DUP is only in the catalog and TAKEN has only an index file, so both pass that
    // field and are reported at F10.
    s.WriteFile("OLD.CIT", {});
    s.WriteFile("DBList", Catalog({"DUP"}));
    s.WriteFile("TAKEN.SNX", {});  // a file of a database no longer in the catalog
    s.Run(MainMenuProgram, std::string(kCreate) + c.keys);
    EXPECT_TRUE(s.ScreenContains(c.message)) << c.keys << "\n" << s.Dump();
  }
}

// DOS refuses a blank in a file name: so does the form, in its usual box
// opened at row 12, and no file is made.
TEST(MakeNewDatabase, RefusesABlankInTheName) {
  Session s;
  s.Run(MainMenuProgram, std::string(kCreate) + "\"a b\" Enter");
  // 0xC9 is the top left corner of the double frame, so the box opens in row 12 and its text
  // follows in row 13.
  EXPECT_NE(s.Row(12).find('\xC9'), std::string::npos) << s.Dump();
  EXPECT_NE(s.Row(13).find("This is not a valid input"), std::string::npos) << s.Dump();
  for (const auto& entry : std::filesystem::directory_iterator(s.dir()))
    EXPECT_EQ(entry.path().filename().string().find(' '), std::string::npos) << entry.path();
}

TEST(MakeNewDatabase, RefusesATwentyFirstDatabase) {
  Session s;
  std::vector<std::string> names;
  // DB0 to DB19 are twenty names, which fill the catalog to its limit.
  for (int i = 0; i < 20; ++i) names.push_back("DB" + std::to_string(i));
  s.WriteFile("DBList", Catalog(names));
  s.Run(MainMenuProgram, std::string(kCreate) + "\"fresh\" Enter \"C\" F10");
  EXPECT_TRUE(s.ScreenContains("The maximum number of databases already exist.")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("You can not add another one on this disk."));
  // The refusal has to come before any file is made, not after.
  EXPECT_FALSE(s.Exists("FRESH.CIT"));
}

TEST(PickDatabase, PlacesTwentyEntriesOnTheGridAndWraps) {
  Session s;
  std::vector<std::string> names;
  for (int i = 1; i <= 20; ++i) names.push_back("D" + std::to_string(i));
  s.WriteFile("DBList", Catalog(names));
  std::string downs;
  // Down moves to the next item, not to the row below, so 19 of them lead from item 1 to item 20.
  for (int i = 0; i < 19; ++i) downs += "Down ";
  s.Run(MainMenuProgram, "\"1\" " + downs);
  // The grid has four columns 18 apart, starting at offsets 7, 25, 43 and 61, and five rows from 8
  // to 16 in steps of two. Item 20 is therefore in row 16 at offset 61.
  EXPECT_EQ(s.Row(16).substr(61, 3), "D20") << s.Dump();
  EXPECT_EQ(s.Row(8).substr(7, 2), "D1");
  EXPECT_EQ(s.Row(8).substr(25, 2), "D2");
  EXPECT_EQ(s.Row(10).substr(7, 2), "D5");
  // Attr counts columns from 1 while the string offsets above count from 0, hence 62 for offset
  // 61. The mask drops the top bit of the text attribute; 112 is reverse video, and 7 below is
  // normal text.
  EXPECT_EQ(s.Attr(16, 62) & 0x7F, 112);  // item 20 is being edited
  EXPECT_NE(s.Row(2).find("Select Database"), std::string::npos);

  Session t;
  t.WriteFile("DBList", Catalog(names));
  t.Run(MainMenuProgram, "\"1\" " + downs + "Down");
  EXPECT_EQ(t.Attr(8, 8) & 0x7F, 112) << "Down on item 20 goes to item 1";
  EXPECT_EQ(t.Attr(16, 62), 7);
}

TEST(PickDatabase, EnterPutsTheDatabaseInUseAndEscLeavesNone) {
  Session s;
  s.WriteFile("DBList", Catalog({"FIRST", "SECOND"}));
  // Only the second entry has files, so the pick can succeed only if Right really moved to it.
  WriteEmptyDatabase(s, "SECOND");
  s.Run(MainMenuProgram, "\"1\" Right Enter");
  EXPECT_EQ(s.Row(24).substr(0, 13), "Using: SECOND") << s.Dump();

  Session t;
  t.WriteFile("DBList", Catalog({"FIRST", "SECOND"}));
  WriteEmptyDatabase(t, "SECOND");
  // The first pick opens SECOND; leaving the second pick with Esc must then take it out of use
  // again, not keep the former choice.
  t.Run(MainMenuProgram, "\"1\" Right Enter \"1\" Esc");
  EXPECT_EQ(t.Row(24).find("Using:"), std::string::npos) << t.Dump();
  EXPECT_FALSE(t.Exists("UseDB"));
}

TEST(PickDatabase, WithoutACatalogAsksForOneFirst) {
  Session s;
  s.Run(MainMenuProgram, "\"1\"");
  EXPECT_TRUE(s.ScreenContains("Please use the 'Make a New Database' option")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("before this option."));
}

TEST(PickDatabase, AsksForMissingGroupsAndMakesThem) {
  Session s;
  s.WriteFile("DBList", Catalog({"HALF"}));
  WriteEmptyDatabase(s, "HALF");
  for (const char* ext : {".CIT", ".CKX", ".CAX"}) std::filesystem::remove(s.Path(std::string("HALF") + ext));
  std::filesystem::remove(s.Path("HALF.SNX"));
  // The single "Y" answers the question for the subject group, whose .SNX is missing beside its
  // .Sbj. The script then ends at the next question, the one for the citation group, which is why
  // that text is still on the screen while HALF.SNX already exists.
  s.Run(MainMenuProgram, "\"1\" Enter \"Y\"");
  EXPECT_TRUE(s.ScreenContains("The Citation and Index Files")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("are not on the disk."));
  EXPECT_TRUE(s.Exists("HALF.SNX"));

  Session y;
  y.WriteFile("DBList", Catalog({"HALF"}));
  WriteEmptyDatabase(y, "HALF");
  std::filesystem::remove(y.Path("HALF.CAX"));
  // A lower case answer counts as well.
  y.Run(MainMenuProgram, "\"1\" Enter \"y\"");
  EXPECT_EQ(y.Row(24).substr(0, 11), "Using: HALF") << y.Dump();
  EXPECT_EQ(y.ReadFile("HALF.CAX"), Header(665));
  EXPECT_EQ(y.ReadFile("HALF.CIT"), Header(146)) << "an existing data file is never emptied";

  Session n;
  n.WriteFile("DBList", Catalog({"HALF"}));
  WriteEmptyDatabase(n, "HALF");
  std::filesystem::remove(n.Path("HALF.Jnl"));
  // "x" is no answer and leaves the question waiting; "n" then refuses, and neither the missing
  // file nor a database in use may result.
  n.Run(MainMenuProgram, "\"1\" Enter \"x\" \"n\"");
  EXPECT_EQ(n.Row(24).find("Using:"), std::string::npos) << n.Dump();
  EXPECT_FALSE(n.Exists("UseDB"));
  EXPECT_FALSE(n.Exists("HALF.Jnl"));
}

// One file of the subject group missing: the pick asks as for the other
// groups; "N" leaves both files as they are, "Y" makes only the missing one
// (a missing .SNX filled from the subjects). Both missing: made unasked.
TEST(PickDatabase, AsksBeforeMakingAMissingSubjectFileBesideAnExistingOne) {
  struct Case {
    std::vector<const char*> removed;
    const char* keys;
    bool asked, opened;
  } cases[] = {
      {{".SNX"}, "N", true, false}, {{".SNX"}, "Y", true, true},         {{".Sbj"}, "N", true, false},
      {{".Sbj"}, "Y", true, true},  {{".Sbj", ".SNX"}, "", false, true},
  };
  for (const Case& c : cases) {
    testing_support::TestDatabase db;
    db.AddSubject("Genetics");
    db.AddSubject("Botany");
    // The files must be closed before their bytes are read for the comparison and before any of
    // them is removed.
    db.CloseAll();
    Session& s = db.session;
    // Taken before the removal, so that a rebuilt index can be compared byte for byte with the one
    // the database had.
    const Bytes sbj = s.ReadFile("TEST.Sbj"), snx = s.ReadFile("TEST.SNX");
    std::string removed;
    for (const char* ext : c.removed) {
      std::filesystem::remove(s.Path(std::string("TEST") + ext));
      // The extensions are strung together, as in ".Sbj.SNX", so a find for either one tells later
      // whether it was removed.
      removed += ext;
    }
    const std::string where = removed + " " + c.keys;
    // Where nothing is asked, this run already makes both files, and the run below finds them
    // there.
    s.Run(MainMenuProgram, "\"1\" Enter");  // the keys end at the question, if there is one
    EXPECT_EQ(s.ScreenContains("The Subject and Index Files"), c.asked) << where << "\n" << s.Dump();
    EXPECT_EQ(s.ScreenContains("are not on the disk."), c.asked) << where;
    // The second run starts afresh and gives the answer, then "8" leaves the program, so the files
    // are looked at after it has ended with script keys to spare.
    s.Run(MainMenuProgram, "\"1\" Enter " + (c.asked ? "\"" + std::string(c.keys) + "\" " : std::string()) + "\"8\"");
    EXPECT_FALSE(s.script_ended()) << where << "\n" << s.Dump();
    if (!c.opened) {
      // Nothing made, nothing emptied.
      EXPECT_EQ(s.Exists("TEST.Sbj"), removed.find(".Sbj") == std::string::npos) << where;
      EXPECT_EQ(s.Exists("TEST.SNX"), removed.find(".SNX") == std::string::npos) << where;
      if (s.Exists("TEST.Sbj")) {
        EXPECT_EQ(s.ReadFile("TEST.Sbj"), sbj) << where;
      }
      if (s.Exists("TEST.SNX")) {
        EXPECT_EQ(s.ReadFile("TEST.SNX"), snx) << where;
      }
      continue;
    }
    if (removed == ".SNX") {
      EXPECT_EQ(s.ReadFile("TEST.Sbj"), sbj) << where;
      EXPECT_EQ(s.ReadFile("TEST.SNX"), snx) << "filled from the subjects";
    } else {
      EXPECT_EQ(s.ReadFile("TEST.Sbj"), Header(46)) << where;
      // The old index would still refer to records of the lost .Sbj, so it has to be emptied
      // together with the making of the new data file.
      EXPECT_EQ(s.ReadFile("TEST.SNX"), Header(PageLength(15))) << "indexes the new, empty subject file";
    }
    // Whatever way the group was completed, the database check must have nothing to report.
    EXPECT_EQ(testing_support::Lines(db.Check()), "") << where;
  }
}

TEST(PickDatabase, FillsAMissingNameIndexFromItsDataFile) {
  Session s;
  s.WriteFile("DBList", Catalog({"AUTH"}));
  WriteEmptyDatabase(s, "AUTH");
  // One author, SMITH J, code 2, written byte by byte.
  Bytes au = Header(33);
  // Bytes 0 to 3 stay zero, byte 4 is the status, 5 and 6 the code, 7 the length of the name, and
  // the text starts at byte 8.
  Bytes rec(33, 0);
  rec[4] = 1;
  platform::le::PutI16(rec.data() + 5, 2);
  std::string name = "Smith, J.";
  rec[7] = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) rec[8 + i] = static_cast<uint8_t>(name[i]);
  au.insert(au.end(), rec.begin(), rec.end());
  s.WriteFile("AUTH.AU", au);
  std::filesystem::remove(s.Path("AUTH.ANX"));
  s.Run(MainMenuProgram, "\"1\" Enter \"Y\" \"8\"");
  Bytes anx = s.ReadFile("AUTH.ANX");
  // One page for the header and one for the root, each (25 + 9) * 60 + 5 = 2045 bytes long.
  ASSERT_EQ(anx.size(), 2u * 2045) << s.Dump();
  EXPECT_EQ(platform::le::GetI32(anx.data() + 8), 1) << "root page";
  // Page 0 is the header, so root page 1 starts one page length into the file. Its first item
  // begins at byte 5 with the data record number; the key's length byte is at 13 and its text at
  // 14.
  const uint8_t* page = anx.data() + 2045;
  EXPECT_EQ(page[0], 1) << "one item";
  EXPECT_EQ(platform::le::GetI32(page + 5), 1) << "data record 1";
  // The key is built from the name, not copied: "Smith, J." loses comma, blank and full stop and
  // becomes six capitals.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page + 14), page[13]), "SMITHJ");
}

TEST(PickDatabase, OpensADatabaseWrittenByteByByte) {
  Session s;
  s.WriteFile("DBList", Catalog({"OLDDB"}));
  WriteEmptyDatabase(s, "OLDDB");
  // The other implementation spelt the extensions in lower case.
  for (const catalog::DatabaseFileEntry& f : catalog::kDatabaseFiles) {
    std::string ext(f.extension);
    std::string lower = ext;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Both parts of the name change, so OLDDB.CIT is on disk as olddb.cit. Where file names are
    // case sensitive, the database is found only if the search disregards case.
    std::filesystem::rename(s.Path("OLDDB" + ext), s.Path("olddb" + lower));
  }
  s.Run(MainMenuProgram, "\"1\" Enter");
  EXPECT_EQ(s.Row(24).substr(0, 12), "Using: OLDDB") << s.Dump();
  EXPECT_FALSE(s.ScreenContains("are not on the disk."));
}

}  // namespace

namespace {

TEST(PickDatabase, ADatabaseHeldByAnotherProgramIsNotOpened) {
  Session s;
  s.WriteFile("DBList", Catalog({"HELD"}));
  WriteEmptyDatabase(s, "HELD");
  int fd = ::open(s.Path("HELD.CIT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // An flock lock belongs to this open of the file, so it conflicts with a lock requested through
  // another open, even in the same process. LOCK_NB makes the call fail at once instead of
  // waiting.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);  // as a program elsewhere holds it
  s.Run(MainMenuProgram, "\"1\" Enter");
  EXPECT_TRUE(s.ScreenContains("This database is in use by another program.")) << s.Dump();
  // The run before ended with the message on the screen; here Esc dismisses it, so the status line
  // can be checked afterwards.
  s.Run(MainMenuProgram, "\"1\" Enter Esc");
  EXPECT_EQ(s.Row(24).find("Using:"), std::string::npos) << s.Dump();
  ::close(fd);
  s.Run(MainMenuProgram, "\"1\" Enter");
  EXPECT_EQ(s.Row(24).substr(0, 11), "Using: HELD") << "free again once the other program ends";
}

}  // namespace

namespace {

TEST(PickDatabase, AFileThatCannotBeOpenedLeavesNoDatabaseInUse) {
  Session s;
  s.WriteFile("DBList", Catalog({"BAD"}));
  WriteEmptyDatabase(s, "BAD");
  std::filesystem::remove(s.Path("BAD.JNX"));
  // A directory of that name exists, so the group does not count as missing and no question is
  // asked, yet opening it as a file fails.
  std::filesystem::create_directory(s.Path("BAD.JNX"));  // there, but no file to open
  s.Run(MainMenuProgram, "\"1\" Enter");
  EXPECT_TRUE(s.ScreenContains("The Journal and Index Files could not be opened.")) << s.Dump();
  Session t;
  t.WriteFile("DBList", Catalog({"BAD"}));
  WriteEmptyDatabase(t, "BAD");
  std::filesystem::remove(t.Path("BAD.JNX"));
  std::filesystem::create_directory(t.Path("BAD.JNX"));
  // A second session goes beyond the message: Esc closes it and "8" leaves the program, after
  // which the files can be compared.
  t.Run(MainMenuProgram, "\"1\" Enter Esc \"8\"");
  EXPECT_EQ(t.Row(24).find("Using:"), std::string::npos) << t.Dump();
  EXPECT_FALSE(t.Exists("UseDB"));
  EXPECT_EQ(t.ReadFile("BAD.AU"), Header(33)) << "the groups opened before are closed, unchanged";
}

}  // namespace

namespace {

TEST(MakeNewDatabase, FilesThatCannotBeMadeAreReportedAndTheEntryRemoved) {
  Session s;
  std::string missing_dir = s.Path("no-such-directory");
  // Makes drive D stand for a directory that does not exist, so the form accepts the letter and
  // the failure comes only when the files are made.
  setenv("QUILL_DRIVE_D", missing_dir.c_str(), 1);
  s.Run(MainMenuProgram, std::string(kCreate) + "\"lost\" Enter \"D\" F10");
  // The variable belongs to the whole process and would otherwise affect later tests that use
  // drive D.
  unsetenv("QUILL_DRIVE_D");
  EXPECT_TRUE(s.ScreenContains("The database files could not be created on drive D.")) << s.Dump();
  EXPECT_FALSE(s.ScreenContains("Datafiles created successfully"));
  Bytes list = s.ReadFile("DBList");
  // Header and one record of 15 bytes each: the entry is freed in place and the catalog file does
  // not shrink.
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(platform::le::GetI32(list.data()), 1) << "the new entry is on the free chain again";
  EXPECT_EQ(platform::le::GetI32(list.data() + 4), 1);
}

}  // namespace
