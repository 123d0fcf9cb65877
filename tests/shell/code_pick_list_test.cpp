/*
 * Runs the code pick list with scripted keys against one small table on disk and compares the
 * screens saved on the way. Begin starts a run: it closes the table of the run before, resets the
 * global store, catalog and list state, then builds a data file and its name index from the
 * entries. Pick depends on the kind Begin noted, so it comes after it. The screen helpers then
 * read the saved shots by number, and TearDown closes the files before their directory is removed.
 */
#include "core/shell/code_pick_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/platform/machine.h"
#include "core/store/store_state.h"
#include "tests/screen/screen_fixture.h"

namespace {

using catalog::CodeTableKind;
using screen_test::ShotAttr;
using screen_test::ShotText;

// The status byte goes into the level field when the table holds subjects, and full_name is stored
// for journals alone.
struct Entry {
  std::string name;
  uint8_t status = 1;
  std::string full_name = {};
};

class PickListTest : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    dir_ = std::filesystem::temp_directory_path() / ("quill_pick_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    Close();
    std::filesystem::remove_all(dir_);
  }

  // A new run with the keys and the table built from the entries (in this order).
  void Begin(const std::string& keys, CodeTableKind kind, const std::vector<Entry>& entries) {
    Close();
    Start(keys);
    // Make names its files without a directory, so the test's own directory has to be current
    // before it runs.
    platform::M().current_dir = dir_.string();
    store::ResetStore();
    catalog::ResetDatabase();
    shell::ResetPickList();
    // Paired with ReleasePageStack in Close; open_ is what tells Close that there is something to
    // release.
    store::AllocatePageStack();
    catalog::FileGroups& f = catalog::Db().files;
    kind_ = kind;
    // Each case points data_ and names_ at the global file group before Make uses them. The
    // numbers are record length and name key length, the same as in the database files: 33 and 25
    // for .AU and .ANX, for example.
    switch (kind) {
      case CodeTableKind::kAuthors:
        data_ = &f.au, names_ = &f.anx;
        Make(33, 25);
        break;
      case CodeTableKind::kJournals:
        data_ = &f.jnl, names_ = &f.jnx;
        Make(69, 20);
        break;
      case CodeTableKind::kKeys:
        data_ = &f.key, names_ = &f.knx;
        Make(26, 18);
        break;
      case CodeTableKind::kSubjects:
        data_ = &f.sbj, names_ = &f.snx;
        Make(46, 15);
        break;
    }
    for (const Entry& e : entries) Add(e);
  }

  void Make(int record_length, int key_length) {
    store::MakeFile(*data_, "T.DAT", record_length);
    store::MakeIndex(*names_, "T.NDX", key_length, 0);
    open_ = true;
  }

  void Add(const Entry& e) {
    // Longer than any of the four record kinds, the longest being the journal with 69 bytes, so
    // one buffer serves them all.
    std::vector<uint8_t> buf(146, 0);
    // The count is read before the record is added. The fifth entry gets code 6 this way, which
    // the Enter test expects in the picked record.
    int16_t code = catalog::NewCode(store::RecordCount(*data_));
    switch (kind_) {
      case CodeTableKind::kAuthors: {
        catalog::AuthorRecord r;
        r.status = e.status, r.code = code, r.name = e.name;
        r.Store(buf.data());
        break;
      }
      case CodeTableKind::kJournals: {
        catalog::JournalRecord r;
        r.status = e.status, r.code = code, r.abbreviation = e.name, r.full_name = e.full_name;
        r.Store(buf.data());
        break;
      }
      case CodeTableKind::kKeys: {
        catalog::KeyRecord r;
        r.status = e.status, r.code = code, r.phrase = e.name;
        r.Store(buf.data());
        break;
      }
      case CodeTableKind::kSubjects: {
        catalog::SubjectRecord r;
        r.level = e.status, r.name = e.name;
        r.Store(buf.data());
        break;
      }
    }
    // AddRec sets n to the number of the new record, and the name key must carry that same number
    // to lead back to it.
    int32_t n = 0;
    store::AddRec(*data_, n, buf.data());
    std::string key = catalog::NameKey(e.name).str();
    // A failed ASSERT returns from Add alone: the record number is then not noted, and Begin goes
    // on with the next entry.
    ASSERT_TRUE(store::AddKey(*names_, n, key)) << e.name;
    records_.push_back(n);
  }

  void Close() {
    // Lets TearDown run after a test that never called Begin, and makes a second Close harmless.
    if (!open_) return;
    store::CloseFile(*data_);
    store::CloseIndex(*names_);
    store::ReleasePageStack();
    open_ = false;
  }

  // Returns the record number of the picked entry, or 0 when nothing was picked.
  int32_t Pick(std::string fragment, int status = 1) { return shell::PickCode(kind_, status, fragment); }

  // The text of a row of a saved screen without the blanks and frame
  // characters (code page 437 box drawing) around it.
  std::string Line(size_t shot, int row) {
    std::string s = ShotText(backend_->shots.at(shot), row, 1, 80);
    // The cast matters where char is signed: the frame characters would be negative there and fail
    // the range test. Blanks inside the text stay, since trimming stops at the first other
    // character from either end.
    auto edge = [](char ch) {
      uint8_t c = static_cast<uint8_t>(ch);
      return c == ' ' || (c >= 0xB0 && c <= 0xDF);
    };
    size_t a = 0, b = s.size();
    while (a < b && edge(s[a])) ++a;
    while (b > a && edge(s[b - 1])) --b;
    return s.substr(a, b - a);
  }
  // The entry lines of a page (rows 2 to 19), "Scan Complete" left out.
  std::vector<std::string> Lines(size_t shot) {
    // Index 0 is row 2 and index 17 is row 19, blank rows included, so a comparison checks the
    // position of each entry as well as its text.
    std::vector<std::string> v;
    for (int row = shell::kPickFirstLine; row <= shell::kPickLastLine; ++row) {
      std::string line = Line(shot, row);
      v.push_back(line == "Scan Complete" ? "" : line);
    }
    return v;
  }
  uint8_t Char(size_t shot, int row, int col) { return screen_test::ShotChar(backend_->shots.at(shot), row, col); }
  // The row of "Scan Complete" on a saved screen, 0 when it is not there.
  int ScanCompleteRow(size_t shot) {
    // Goes two rows past the last entry line, because the words stand below the entries: 5 entries
    // end in row 6 and put them in row 9.
    for (int row = 2; row <= 21; ++row)
      if (Line(shot, row) == "Scan Complete") return row;
    return 0;
  }

  static std::vector<Entry> Numbered(const std::string& prefix, int count, uint8_t status = 1) {
    std::vector<Entry> v;
    for (int i = 1; i <= count; ++i) {
      char name[32];
      // Two digits keep the key order equal to the numeric order; without the zero, Au10 would
      // sort before Au2.
      std::snprintf(name, sizeof name, "%s%02d", prefix.c_str(), i);
      v.push_back({name, status});
    }
    return v;
  }
  static std::vector<std::string> Names(const std::string& prefix, int first, int last) {
    std::vector<std::string> v;
    for (int i = first; i <= last; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%s%02d", prefix.c_str(), i);
      v.push_back(name);
    }
    // Pads with empty strings to the length Lines returns. A range of more than 18 names would be
    // cut off here.
    v.resize(shell::kPickPageLines);
    return v;
  }
  static std::vector<std::string> Padded(std::vector<std::string> v) {
    v.resize(shell::kPickPageLines);
    return v;
  }

  std::filesystem::path dir_;
  bool open_ = false;
  CodeTableKind kind_ = CodeTableKind::kAuthors;
  // These point into the catalog's global file group and own nothing; they are null until the
  // first Begin.
  store::DataFile* data_ = nullptr;
  store::IndexFile* names_ = nullptr;
  // Record numbers in the order added. Begin does not clear them, so index i is entry i only while
  // a test calls Begin once.
  std::vector<int32_t> records_;
};

TEST_F(PickListTest, ListsInNameKeyOrderFromTheFragment) {
  Begin("Esc", CodeTableKind::kAuthors,
        {{"Snow C"}, {"Smith J"}, {"Adams B"}, {"Smythe A"}, {"O'Brien, J.-P."}, {"Sm Ax"}});
  // The fragment sets the starting point and does not filter: Snow C is listed although it does
  // not begin with SM, while Adams and O'Brien sort before it and are left out.
  EXPECT_EQ(Pick("SM"), 0);
  ASSERT_EQ(backend_->shots.size(), 1u);
  EXPECT_EQ(Lines(0), Padded({"Sm Ax", "Smith J", "Smythe A", "Snow C"}));
  EXPECT_EQ(Line(0, 1), "Authors");
  EXPECT_EQ(ScanCompleteRow(0), 8);
  EXPECT_EQ(Line(0, 22), "\x18, \x19, PgUp, or PgDn");
  EXPECT_EQ(Line(0, 23), "CR to select");
  EXPECT_EQ(Line(0, 24), "<Esc> to exit");
  // The window is 31 columns wide, centred.
  EXPECT_EQ(Char(0, 1, 24), 201);
  // Columns 24 to 54 make the 31; 201 and 188 are the top left and bottom right corners of the
  // double frame.
  EXPECT_EQ(Char(0, 25, 54), 188);
}

TEST_F(PickListTest, FragmentAfterEveryKeySaysThereIsNoSimilarEntry) {
  Begin("Esc", CodeTableKind::kAuthors, {{"Adams B"}, {"Smith J"}});
  EXPECT_EQ(Pick("ZZ"), 0);
  ASSERT_EQ(backend_->shots.size(), 1u);
  bool first = false, second = false;
  for (int row = 6; row <= 9; ++row) {
    first = first || Line(0, row) == "There is no entry similar";
    second = second || Line(0, row) == "to ZZ";
  }
  EXPECT_TRUE(first && second);
}

TEST_F(PickListTest, StatusFilterLeavesNoGaps) {
  std::vector<Entry> entries;
  // Entry 10 becomes Name0x with status 0, so the odd digits have status 1 and the even ones
  // status 0, alternating in the index.
  for (int i = 1; i <= 10; ++i) entries.push_back({"Name" + std::to_string(i % 10) + "x", uint8_t(i % 2)});
  Begin("Esc", CodeTableKind::kAuthors, entries);
  Pick("A");
  EXPECT_EQ(Lines(0), Padded({"Name1x", "Name3x", "Name5x", "Name7x", "Name9x"}));
  EXPECT_EQ(ScanCompleteRow(0), 9);
  EXPECT_EQ(ShotAttr(backend_->shots[0], 9, 34), screen::Attr().selection);

  Begin("Esc", CodeTableKind::kAuthors, entries);
  Pick("A", 0);
  EXPECT_EQ(Lines(0), Padded({"Name0x", "Name2x", "Name4x", "Name6x", "Name8x"}));
}

TEST_F(PickListTest, NoEntryWithTheStatusAfterTheFragment) {
  // Adams has the wanted status but sorts before B, and the two entries from B on have the other
  // status.
  Begin("Esc", CodeTableKind::kAuthors, {{"Adams", 1}, {"Baker", 0}, {"Carter", 0}});
  EXPECT_EQ(Pick("B"), 0);
  ASSERT_EQ(backend_->shots.size(), 1u);
  bool found = false;
  for (int row = 12; row <= 14; ++row) found = found || Line(0, row) == "There are no matches for the search";
  EXPECT_TRUE(found);
  // The list window is closed again after the message.
  EXPECT_EQ(platform::CellChar(1, 24), ' ');
}

TEST_F(PickListTest, PagesOfEighteenWithAndWithoutScanComplete) {
  Begin("Esc", CodeTableKind::kAuthors, Numbered("Au", 18));
  Pick("A");
  // Eighteen entries fill the page exactly, and "Scan Complete" is then not shown at all.
  EXPECT_EQ(Lines(0), Names("Au", 1, 18));
  EXPECT_EQ(ScanCompleteRow(0), 0);

  Begin("Esc", CodeTableKind::kAuthors, Numbered("Au", 23));
  Pick("AU19");
  EXPECT_EQ(Lines(0), Names("Au", 19, 23));
  EXPECT_EQ(ScanCompleteRow(0), 9);
}

TEST_F(PickListTest, PgDnPastTheEndShowsAnEmptyPageWhereEnterPicksNothing) {
  Begin("PgDn PgDn Enter", CodeTableKind::kAuthors, Numbered("Au", 20));
  EXPECT_EQ(Pick("A"), 0);
  // A screen is saved for each key of the script, before the key acts: shot 0 is the first page,
  // shot 2 the page on which Enter is pressed.
  ASSERT_EQ(backend_->shots.size(), 3u);
  EXPECT_EQ(Lines(0), Names("Au", 1, 18));
  EXPECT_EQ(Lines(1), Names("Au", 19, 20));
  EXPECT_EQ(ScanCompleteRow(1), 6);
  EXPECT_EQ(Lines(2), Padded({}));
  EXPECT_EQ(ScanCompleteRow(2), 4);
  EXPECT_EQ(Line(2, 23), "CR to select");
  EXPECT_EQ(shell::PickList().picked, decltype(shell::PickList().picked){});
}

TEST_F(PickListTest, PgUpShowsTheEntriesBeforeThePage) {
  // From the second page PgUp returns to the first; from the first it shows
  // what lies before the fragment, and at the start of the index an empty page
  // from which PgDn starts again at the first entry.
  Begin("PgDn PgUp PgUp PgUp PgDn Esc", CodeTableKind::kAuthors, Numbered("Au", 40));
  Pick("AU05");
  ASSERT_EQ(backend_->shots.size(), 6u);
  EXPECT_EQ(Lines(0), Names("Au", 5, 22));
  EXPECT_EQ(Lines(1), Names("Au", 23, 40));
  EXPECT_EQ(Lines(2), Names("Au", 5, 22));
  // Fourteen blank rows, 2 to 15, and the four names make up the 18 lines; the padding Names adds
  // is skipped in the loop.
  std::vector<std::string> before(14, "");
  for (std::string n : Names("Au", 1, 4)) {
    if (!n.empty()) before.push_back(n);
  }
  // Au01 to Au04 fill rows 16 to 19 from the bottom; the line above them is
  // row 15, and "Scan Complete" stands two rows above that.
  EXPECT_EQ(Lines(3), before);
  EXPECT_EQ(ScanCompleteRow(3), 13);
  EXPECT_EQ(Lines(4), Padded({}));
  // The same rule on an empty page: the line above the entries is row 19, and two rows up is 17.
  EXPECT_EQ(ScanCompleteRow(4), 17);
  EXPECT_EQ(Lines(5), Names("Au", 1, 18));
}

TEST_F(PickListTest, EnterPicksTheHighlightedLineIntoThePickedBuffer) {
  Begin("Up Up Down Enter", CodeTableKind::kAuthors, Numbered("Au", 5));
  int32_t picked = Pick("A");
  // Up from the first line goes to the last (Au05), Up again to Au04, Down
  // back to Au05.
  EXPECT_EQ(picked, records_[4]);
  // A four-letter name centred on column 40 starts in column 38, so this column lies on the
  // entry's text.
  EXPECT_EQ(ShotAttr(backend_->shots[0], 2, 38), screen::Attr().highlight);
  EXPECT_EQ(ShotAttr(backend_->shots[1], 6, 38), screen::Attr().highlight);
  EXPECT_EQ(ShotAttr(backend_->shots[1], 2, 38), screen::Attr().normal);
  catalog::AuthorRecord want;
  want.status = 1, want.code = 6, want.name = "Au05";
  // The whole buffer is compared, so the bytes the author record does not reach must be zero in
  // the picked buffer too.
  std::array<uint8_t, shell::kPickedRecordLength> bytes{};
  want.Store(bytes.data());
  EXPECT_EQ(shell::PickList().picked, bytes);
}

TEST_F(PickListTest, JournalsInTwoColumns) {
  Begin("Esc", CodeTableKind::kJournals,
        {{"J Biol Chem", 1, "Journal of Biological Chemistry"}, {"Lancet", 1, "The Lancet"}});
  Pick("A");
  // A 64-character line centred on column 40 starts in column 8; the full
  // name starts at its 25th character.
  EXPECT_EQ(ShotText(backend_->shots[0], 2, 8, 64),
            "J Biol Chem" + std::string(13, ' ') + "Journal of Biological Chemistry" + std::string(9, ' '));
  // Column 32 is 8 + 24, the 25th character of the line.
  EXPECT_EQ(ShotText(backend_->shots[0], 3, 32, 10), "The Lancet");
  EXPECT_EQ(Char(0, 1, 6), 201);
  EXPECT_EQ(Line(0, 1), "Journals");
}

TEST_F(PickListTest, SubjectsAndKeysListWithTheirTitles) {
  // Subjects have no status: every subject is listed whatever is asked for.
  Begin("Esc", CodeTableKind::kSubjects, {{"Zoology", 1}, {"Botany", 2}});
  Pick("A", 1);
  EXPECT_EQ(Lines(0), Padded({"Botany", "Zoology"}));
  EXPECT_EQ(Line(0, 1), "Subjects");

  Begin("Esc", CodeTableKind::kKeys, {{"Enzymes"}, {"Asthma"}});
  Pick("A");
  EXPECT_EQ(Lines(0), Padded({"Asthma", "Enzymes"}));
  EXPECT_EQ(Line(0, 1), "Keys");
}

TEST_F(PickListTest, AskFragmentEditsAFragmentStartingWithA) {
  Start("s m Enter");
  std::string fragment = "ignored";
  // The results are the character codes of the closing key, 13 for Enter and 27 for Esc. The first
  // letter typed replaces the "A" offered, so the fragment is SM and not ASM, and the old contents
  // of the string do not appear.
  EXPECT_EQ(shell::AskFragment(fragment), 13);
  EXPECT_EQ(fragment, "SM");
  ASSERT_EQ(backend_->shots.size(), 3u);
  EXPECT_EQ(ShotText(backend_->shots[0], 15, 27, 1), "A");
  EXPECT_EQ(ShotText(backend_->shots[0], 14, 25, 31), "Enter the name fragment to find");

  Start("Esc");
  EXPECT_EQ(shell::AskFragment(fragment), 27);
  EXPECT_EQ(platform::CellChar(13, 22), ' ');
}

}  // namespace
