// The Extended Search as a whole program: quillery picks the test database
// (menu item 1) and opens the search (item 4); each script ends where the
// screen is to be looked at.
#include "quillery/search/extended_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/shell/program_menus.h"
#include "core/shell/program_startup.h"
#include "core/platform/machine.h"
#include "core/query/match_list.h"
#include "core/query/result_list.h"
#include "quillery/quillery.h"
#include "tests/quillery/search/search_database.h"

namespace {

using testing_support::CitationFields;

// Each key is followed by a space, so the result can be joined straight to the next word of a
// script. A count of zero or less gives an empty string.
std::string Repeat(const std::string& key, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += key + " ";
  return out;
}

constexpr const char* kOpen = "\"1\" Enter \"4\" ";

// Authors Smith J (code 2), Jones (3), Brown (4), Nobody (5), an author
// named 12 (6) and fillers up to Zeta (code 12); journals LANCET and ACTA;
// keys HEART and LUNG; subjects MEDICINE > HEART > VALVES and SURGERY.
class WholeSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Codes go by the order of these calls. Smith J takes 2, the author named 12 takes 6, the five
    // fillers 7 to 11, and Zeta 12. A new author must go after Zeta, or typing 12 no longer tells
    // a code from a name.
    smithj = db.AddAuthor("Smith J");
    jones = db.AddAuthor("Jones");
    brown = db.AddAuthor("Brown");
    db.AddAuthor("Nobody");
    db.AddAuthor("12");
    for (int i = 0; i < 5; ++i) db.AddAuthor("Filler " + std::string(1, static_cast<char>('A' + i)));
    zeta = db.AddAuthor("Zeta");
    lancet = db.AddJournal("LANCET");
    acta = db.AddJournal("ACTA");
    heart_key = db.AddKey("HEART");
    medicine = db.AddSubject("MEDICINE");
    surgery = db.AddSubject("SURGERY");
    heart = db.AddChild(medicine, "HEART");
    valves = db.AddChild(heart, "VALVES");
  }

  // Closes the database files before the program starts, so a test can add records between one run
  // and the next. Each run starts again at the main menu, which is why the scripts repeat the
  // whole path to their screen.
  int Run(const std::string& keys) {
    db.CloseAll();
    return db.session.Run(quillery::Main, keys);
  }
  std::string Row(int r) { return db.session.Row(r); }
  std::string Dump() { return db.session.Dump(); }
  bool Shows(const std::string& text) { return db.session.ScreenContains(text); }

  testing_support::SearchDatabase db;
  int16_t smithj = 0, jones = 0, brown = 0, zeta = 0, lancet = 0, acta = 0, heart_key = 0;
  int32_t medicine = 0, surgery = 0, heart = 0, valves = 0;
};

TEST_F(WholeSearch, FormLooksUpCodesAndNames) {
  // The lookup below rests on this: 12 is both Zeta's code and another author's name.
  ASSERT_EQ(zeta, 12);
  Run(std::string(kOpen) + "Down Down \"12\" Enter");
  EXPECT_EQ(Row(7).substr(12, 25), "Zeta_____________________") << "12 is a code, not the author named 12\n" << Dump();
  EXPECT_EQ(Row(1).find("Quillery Database Search"), 27u);
  EXPECT_EQ(Row(24).substr(0, 11), "Using: TEST");

  // Case, comma and full stop don't count in the lookup, and the field then shows the name as it
  // is stored.
  Run(std::string(kOpen) + "Down Down \"smith, j.\" Enter");
  EXPECT_EQ(Row(7).substr(12, 7), "Smith J") << Dump();

  // An unknown name: the message, then the same field again with its text.
  Run(std::string(kOpen) + "Down Down \"zzz\" Enter");
  EXPECT_TRUE(Shows("Can't find that key in the index files")) << Dump();
  Run(std::string(kOpen) + "Down Down \"zzz\" Enter Esc");
  EXPECT_EQ(Row(7).substr(12, 3), "zzz") << Dump();
  EXPECT_NE(Row(21).find("Enter the author name or code, or"), std::string::npos) << "still in Author 1";
}

TEST_F(WholeSearch, TogglesAloneAreRefusedAndHelpIsOnlyForTables) {
  // File toggle (field 11) by going up from field 1; a lower-case x is taken.
  Run(std::string(kOpen) + "Up Up \"x\" F10");
  // The File toggle gives the search nothing to look for, so it isn't enough alone. The Subject
  // and Sentinel toggles are different: other tests start a search with one of them alone.
  EXPECT_TRUE(Shows("Please fill one or more search fields")) << Dump();

  Run(std::string(kOpen) + "F2");
  EXPECT_TRUE(Shows("Sorry; there is no extra")) << Dump();
  EXPECT_TRUE(Shows("help for this field"));
}

TEST_F(WholeSearch, AClearedFieldKeepsItsAuthorAndEscClearsThenLeaves) {
  db.AddCitation(medicine, {.title = "By Zeta", .authors = {zeta}});
  // Enter moves on to field 4, Up returns to Author 1, and CtrlBksp empties the text. Leaving the
  // empty field doesn't drop the author already looked up, so the next run still searches for
  // Zeta.
  Run(std::string(kOpen) + "Down Down \"zeta\" Enter Up CtrlBksp Enter");
  EXPECT_EQ(Row(7).substr(12, 4), "Zeta") << "the kept author is shown again\n" << Dump();

  Run(std::string(kOpen) + "Down Down \"zeta\" Enter Up CtrlBksp Enter F10");
  EXPECT_EQ(Row(3).substr(0, 7), "By Zeta") << Dump();
  EXPECT_EQ(Row(8).substr(18, 4), "Zeta");

  Run(std::string(kOpen) + "Down Down \"zeta\" Enter Esc");
  EXPECT_EQ(Row(7).substr(12, 25), std::string(25, '_')) << "Esc cleared the form\n" << Dump();
  Run(std::string(kOpen) + "Down Down \"zeta\" Enter Esc Esc");
  EXPECT_TRUE(Shows("Pick a Database")) << "the second Esc left the search\n" << Dump();
}

TEST_F(WholeSearch, AnUnusedAuthorSaysSoThenThereAreNoMatches) {
  // Nobody is in the author list but in no citation, so the name is found and the search itself
  // comes up empty. Two messages follow, and the second run needs an Esc to get past the first.
  db.AddCitation(medicine, {.authors = {jones}});
  Run(std::string(kOpen) + "Down Down \"nobody\" F10");
  EXPECT_TRUE(Shows("That author has never been")) << Dump();
  EXPECT_TRUE(Shows("used in a citation."));
  Run(std::string(kOpen) + "Down Down \"nobody\" F10 Esc");
  EXPECT_TRUE(Shows("There are no matches for")) << Dump();
  EXPECT_TRUE(Shows("these search criteria"));
}

TEST_F(WholeSearch, SubjectWithSubTopicsIsBrowsedWithBothEndMessages) {
  // Alpha sits above HEART and Delta under another subject, so picking HEART with its sub-topics
  // must give just Beta and Gamma. VALVES is a child of HEART, which is how Gamma comes in.
  db.AddCitation(medicine, {.title = "Alpha", .authors = {jones}});
  db.AddCitation(heart, {.title = "Beta", .authors = {jones, brown}, .journal = lancet, .year = 0});
  db.AddCitation(valves, {.title = "Gamma", .authors = {brown}, .year = 1990});
  db.AddCitation(surgery, {.title = "Delta", .authors = {brown}});
  // Subject toggle, F10: MEDICINE > HEART, F10 on HEART, yes to its sub-topics.
  const std::string pick = std::string(kOpen) + "\"x\" F10 Enter F10 \"y\" ";
  Run(std::string(kOpen) + "\"x\" F10");
  EXPECT_NE(Row(6).find("Scan Complete"), std::string::npos) << Dump();
  EXPECT_NE(Row(20).find("\x18, \x19, PgUp, or PgDn"), std::string::npos) << "below the list\n" << Dump();
  Run(std::string(kOpen) + "\"x\" F10 Enter F10");
  EXPECT_TRUE(Shows("There are sub-topics available for this subject.")) << Dump();

  Run(pick);
  EXPECT_EQ(Row(3).substr(0, 5), "Gamma") << "unsorted results come newest match first\n" << Dump();
  EXPECT_EQ(Row(1).find("VALVES"), 36u) << "the subject is centred on row 1";
  EXPECT_EQ(Row(14).substr(72, 4), "1990");

  Run(pick + "PgUp");
  EXPECT_TRUE(Shows("This is the first record")) << Dump();
  Run(pick + "PgDn");
  EXPECT_EQ(Row(3).substr(0, 4), "Beta") << Dump();
  EXPECT_EQ(Row(14).substr(72, 4), "____") << "a zero year shows nothing";
  // Beta has two authors, and both fit on the record screen. The mark becomes an X in the test
  // with four authors.
  EXPECT_EQ(Row(10).substr(55, 1), "_") << "no et al.";
  EXPECT_EQ(Row(12).substr(12, 6), "LANCET");
  Run(pick + "PgDn PgDn");
  EXPECT_TRUE(Shows("This is the last record")) << Dump();
  Run(pick + "PgDn F4");
  EXPECT_TRUE(Shows("There are no other authors.")) << Dump();
  Run(pick + "PgDn F5");
  EXPECT_TRUE(Shows("There is no comment for this record")) << Dump();
  Run(pick + "Esc");
  EXPECT_EQ(Row(1).find("Quillery Database Search"), 27u) << "back at a fresh form\n" << Dump();
  Run(pick + "PgDn F1");
  EXPECT_TRUE(Shows("Pick a Database")) << "F1 goes back to the main menu\n" << Dump();
}

// The subject list puts "Scan Complete" where the code pick lists and the
// subject lists of the entry screens put it (line 9 after five entries), and
// never below the last list line.
TEST(SubjectList, ScanCompleteStandsTwoLinesBelowTheLastSubject) {
  struct Case {
    // The expected row is the number of subjects plus 4, but at most 19. So 1 gives 5 and 5 gives
    // 9, while 16 would give 20 and stays at 19, as 17 does.
    int subjects;
    int row;
  } cases[] = {{1, 5}, {5, 9}, {16, 19}, {17, 19}};
  for (const Case& c : cases) {
    testing_support::SearchDatabase db;
    for (int i = 0; i < c.subjects; ++i) db.AddSubject("TOPIC" + std::to_string(10 + i));
    db.CloseAll();
    db.session.Run(quillery::Main, std::string(kOpen) + "\"x\" F10");
    // Looks at each row, not just the expected one, so a second copy of the text elsewhere also
    // fails.
    for (int row = 2; row <= 22; ++row)
      EXPECT_EQ(db.session.Row(row).find("Scan Complete") != std::string::npos, row == c.row)
          << c.subjects << " subjects, row " << row << "\n"
          << db.session.Dump();
  }
}

TEST_F(WholeSearch, AFullSubjectListKeepsItsKeyTextsBelowTheNames) {
  // MEDICINE, SURGERY and fifteen more: 17 names fill rows 2 to 18, and
  // "Scan Complete" takes the last list row, right after them.
  for (int i = 0; i < 15; ++i) db.AddSubject("TOPIC" + std::to_string(10 + i));
  Run(std::string(kOpen) + "\"x\" F10");
  EXPECT_NE(Row(18).find("TOPIC24"), std::string::npos) << Dump();
  EXPECT_NE(Row(19).find("Scan Complete"), std::string::npos) << Dump();
  EXPECT_NE(Row(20).find("\x18, \x19, PgUp, or PgDn"), std::string::npos) << Dump();
  EXPECT_NE(Row(21).find("F10 to select"), std::string::npos);
  EXPECT_NE(Row(22).find("<Esc> to exit"), std::string::npos);
}

TEST_F(WholeSearch, OtherAuthorsAndCommentScreens) {
  // The record screen has room for Jones and Brown, the first two. Smith J and Zeta, the third and
  // fourth, are left to the F4 screen, where they share one row.
  db.AddCitation(medicine, {.title = "Many", .authors = {jones, brown, smithj, zeta}, .notes = "A remark."});
  const std::string found = std::string(kOpen) + "Down Down \"jones\" F10 ";
  Run(found);
  EXPECT_EQ(Row(10).substr(55, 1), "X") << Dump();
  EXPECT_EQ(Row(10).substr(66, 3), "Yes");
  Run(found + "F4");
  EXPECT_NE(Row(1).find("Other Authors"), std::string::npos) << Dump();
  EXPECT_EQ(Row(3).substr(9, 7), "Smith J");
  EXPECT_EQ(Row(3).substr(44, 4), "Zeta");
  Run(found + "F5");
  EXPECT_TRUE(Shows("A remark.")) << Dump();
}

TEST_F(WholeSearch, JournalScanComesInDescendingRecordOrder) {
  db.AddCitation(medicine, {.title = "First", .authors = {jones}, .journal = lancet});
  db.AddCitation(medicine, {.title = "Other", .authors = {jones}, .journal = acta});
  db.AddCitation(surgery, {.title = "Last", .authors = {brown}, .journal = lancet});
  const std::string found = std::string(kOpen) + Repeat("Down", 4) + "\"lancet\" F10 ";
  Run(found);
  EXPECT_EQ(Row(3).substr(0, 4), "Last") << Dump();
  Run(found + "PgDn");
  EXPECT_EQ(Row(3).substr(0, 5), "First") << Dump();
}

TEST_F(WholeSearch, AllFourSortFieldsStartTheSearch) {
  db.AddCitation(medicine, {.title = "SmithJ Acta", .authors = {smithj}, .journal = acta, .sentinel = true});
  db.AddCitation(medicine, {.title = "Jones Lancet", .authors = {jones}, .journal = lancet, .sentinel = true});
  db.AddCitation(medicine, {.title = "Brown", .authors = {brown}, .journal = lancet});
  // Sentinel (field 2) and Sort (field 9), then F7 on each sort field.
  const std::string sorted = std::string(kOpen) + "Down \"x\" " + Repeat("Down", 7) + "\"x\" F10 ";
  Run(sorted);
  EXPECT_TRUE(Shows("Sort Criteria Input")) << Dump();
  // F7 takes the field under the cursor as the next sort key and Right moves to the next field.
  // Row 16 lists the choices in the order they were made.
  Run(sorted + "F7 Right F7");
  EXPECT_EQ(Row(16).substr(11, 8), "Author 1") << Dump();
  EXPECT_EQ(Row(16).substr(26, 8), "Author 2");
  // The fourth F7 leaves nothing to choose, so the search starts without F10. With fewer fields,
  // as in the form cases further down, F10 has to end the choice.
  Run(sorted + "F7 Right F7 Right F7 Right F7");
  EXPECT_EQ(Row(3).substr(0, 12), "Jones Lancet") << Dump();
  Run(sorted + "F7 Right F7 Right F7 Right F7 PgDn");
  EXPECT_EQ(Row(3).substr(0, 11), "SmithJ Acta") << Dump();
}

TEST_F(WholeSearch, F2PicksAnAuthorFromAFragment) {
  db.AddCitation(medicine, {.title = "By Jones", .authors = {jones}});
  Run(std::string(kOpen) + "Down Down F2 CtrlBksp \"jo\" Enter Enter");
  EXPECT_EQ(Row(7).substr(12, 5), "Jones") << Dump();
  Run(std::string(kOpen) + "Down Down F2 CtrlBksp \"jo\" Enter Enter F10");
  EXPECT_EQ(Row(3).substr(0, 8), "By Jones") << Dump();
}

TEST_F(WholeSearch, NumberedFileOutputStartsFromAnEmptyNumberAtZero) {
  db.AddCitation(medicine, {.title = "Numbered", .authors = {zeta}});
  // A format is an element name and then one line for each of its strings. Here Au has nothing
  // before the authors, a comma between them and a full stop after.
  db.session.WriteFile("Default.FMT", {'A', 'u', '\r', '\n', '\r', '\n', ',', '\r', '\n', '.', '\r', '\n'});
  // Author Zeta; Number (10) and File (11) toggles; an empty starting number.
  Run(std::string(kOpen) + "Down Down \"zeta\" Enter " + Repeat("Down", 6) + "\"x\" Down \"x\" F10 Enter Esc");
  std::vector<uint8_t> bib = db.session.ReadFile("Search.Bib");
  std::string text(bib.begin(), bib.end());
  // The empty number counts as 0 and is printed as '0. '. Zeta follows with the full stop and a
  // space. The comma isn't seen, as there is only one author.
  EXPECT_EQ(text, "0. Zeta. \r\r\n\r\r\n") << Dump();
}

// Fills the criteria form from field 1 on: each entry is a field number and
// the text typed into it (an "x" for a toggle), in ascending field order.
std::string FillForm(const std::vector<std::pair<int, std::string>>& fields) {
  std::string keys;
  // The cursor's field. Typing leaves it where it is, so the gap to the next field is the number
  // of Downs: 6 and then 8 give five Downs, text, two Downs, text. Fields out of order would give
  // a negative gap, hence no Downs, and the text would land in the wrong field.
  int at = 1;
  for (const auto& [field, text] : fields) {
    keys += Repeat("Down", field - at) + "\"" + text + "\" ";
    at = field;
  }
  return keys;
}

// Searches delivered to Search.Bib through a format of the title alone, so
// that the file lists the results in their order.
TEST_F(WholeSearch, SearchesFromTheFormDeliverTheirResultsInOrder) {
  // Added after Zeta, so Smith has a higher code than Smith J. In the case sorted by Author 1 and
  // Journal, a sort by code instead of by name would put T2 before T1.
  int16_t smith = db.AddAuthor("Smith");
  int16_t lung = db.AddKey("LUNG");
  db.AddCitation(medicine, {.title = "T1", .authors = {smith}, .journal = lancet, .keys = {heart_key}});
  db.AddCitation(
      medicine,
      {.title = "T2", .authors = {smithj, jones}, .journal = acta, .sentinel = true, .keys = {lung, heart_key}});
  db.AddCitation(surgery, {.title = "T3", .authors = {jones, brown}, .journal = lancet, .sentinel = true});
  db.AddCitation(surgery, {.title = "T4", .authors = {brown, smith}, .keys = {lung}});
  db.session.WriteFile("Default.FMT", {'T', 'i', 't', 'l', 'e', '\r', '\n', '\r', '\n', '|', '\r', '\n'});
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> fields;
    // Empty when neither Subject nor Sort is set. In the last case F10 and y take MEDICINE with
    // its sub-topics, then Right F7 takes Author 2 and Left F7 Author 1. T1 has no second author
    // and so comes before T2.
    const char* after_f10;  // subject selection and sort-order screen
    // Unsorted results are newest first, so lung gives T4 before T2. Several criteria must all
    // hold: heart with lung leaves T2 alone. In the case sorted by Author 1 and Journal the names
    // are compared before the journals; joined into one text, SMITHJACTA would come before
    // SMITHLANCET.
    std::vector<std::string> titles;
  } cases[] = {
      {"a key typed in the second key field alone", {{7, "lung"}}, "", {"T4", "T2"}},
      {"keys in the first and third fields", {{6, "heart"}, {8, "lung"}}, "", {"T2"}},
      {"sentinel scan, newest first", {{2, "x"}}, "", {"T3", "T2"}},
      {"author 1 and author 2 together", {{3, "jones"}, {4, "brown"}}, "", {"T3"}},
      {"Author 1 then Journal: SMITH with LANCET before SMITHJ with ACTA",
       {{6, "heart"}, {9, "x"}},
       "F7 Right Right F7 F10",
       {"T1", "T2"}},
      {"a subject's subtree by Author 2 then Author 1: no second author first",
       {{1, "x"}, {9, "x"}},
       "F10 \"y\" Right F7 Left F7 F10",
       {"T1", "T2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, std::string>> fields = c.fields;
    // File is field 11, above any field used in the cases, so adding it last keeps the ascending
    // order.
    fields.emplace_back(11, "x");
    // Without this, a case that wrote nothing could be compared with the file of the case before.
    std::filesystem::remove(db.session.Path("Search.Bib"));
    Run(std::string(kOpen) + FillForm(fields) + "F10 " + c.after_f10 + " Enter");
    std::string expected;
    for (const std::string& t : c.titles) expected += t + "| \r\r\n\r\r\n";
    std::vector<uint8_t> bib = db.session.ReadFile("Search.Bib");
    EXPECT_EQ(std::string(bib.begin(), bib.end()), expected) << c.name << "\n" << Dump();
    EXPECT_EQ(Row(1).find("Quillery Database Search"), 27u) << c.name << ": back at a fresh form\n" << Dump();
  }

  // Brown wrote T4 with Smith, and Smith J wrote T2 with Jones. A match here would mean that Smith
  // was taken for Smith J.
  Run(std::string(kOpen) + FillForm({{3, "smith j"}, {4, "brown"}}) + "F10");
  EXPECT_TRUE(Shows("There are no matches for")) << "Smith J and Brown never wrote together\n" << Dump();
}

// The heap in use when the main menu starts the Extended Search.
long g_heap_at_search = -1;
// Runs the real main menu with a handler that only notes the heap in use at item 4, where the
// search would begin. The heap sizes in the next test are built on that figure.
int ProbeHeapAtSearch() {
  return shell::RunMenuProgram(shell::ProgramKind::kQuillery, shell::MainMenu(), [](char item) {
    if (item == '4') g_heap_at_search = platform::M().heap.used;
  });
}

// The whole program under a small QUILL_HEAP: room above the 32,000-byte
// reserve for a few list nodes only.
TEST_F(WholeSearch, ASmallHeapSettingGivesTheMemoryMessages) {
  for (int i = 0; i < 6; ++i) db.AddCitation(medicine, {.title = "Z" + std::to_string(i), .authors = {zeta}});
  db.CloseAll();
  g_heap_at_search = -1;
  db.session.Run(ProbeHeapAtSearch, "\"1\" Enter \"4\" \"8\"");
  ASSERT_GE(g_heap_at_search, 0) << db.session.Dump();
  const long reserve = search::kReserveParagraphs * search::kParagraphBytes;
  const std::string search = std::string(kOpen) + "Down Down \"zeta\" F10 ";
  auto run_with_heap = [&](long bytes, const std::string& keys) {
    // Set for one run and removed afterwards, so later runs aren't held to the small heap.
    setenv("QUILL_HEAP", std::to_string(bytes).c_str(), 1);
    db.session.Run(quillery::Main, keys);
    unsetenv("QUILL_HEAP");
  };

  // Two match nodes fit: the search says so; the ordering then has no room at all.
  const long two_matches = g_heap_at_search + reserve + 2 * search::kMatchNodeBytes - 1;
  // The size is one byte short of two whole nodes above the reserve. After one node some bytes are
  // still left above it, so a second is taken; after two the reserve is touched, so a third is
  // refused.
  run_with_heap(two_matches, search);
  EXPECT_TRUE(Shows("The number of matches is greater than available memory")) << Dump();
  EXPECT_TRUE(Shows("Please repeat the search with more specific parameters"));
  run_with_heap(two_matches, search + "Esc");
  EXPECT_TRUE(Shows("The list of matches to be presented is incomplete.")) << Dump();
  run_with_heap(two_matches, search + "Esc Esc");
  EXPECT_EQ(Row(1).find("Quillery Database Search"), 27u) << "nothing to browse: a fresh form\n" << Dump();

  // All six matches fit, and two results: the newer of the two ordered comes first.
  const long two_results = g_heap_at_search + reserve + 6 * search::kMatchNodeBytes + 2 * search::kResultNodeBytes - 1;
  run_with_heap(two_results, search);
  EXPECT_FALSE(Shows("greater than available memory")) << Dump();
  EXPECT_TRUE(Shows("The list of matches to be presented is incomplete.")) << Dump();
  EXPECT_TRUE(Shows("There are too many matches for available memory"));
  EXPECT_TRUE(Shows("Please repeat the search with more specific criteria."));
  run_with_heap(two_results, search + "Esc");
  // Z0 and Z1, the two oldest, are the ones kept, and the newer stands in front. Z2 to Z5 are left
  // out, though all six were matched.
  EXPECT_EQ(Row(3).substr(0, 2), "Z1") << Dump();
  run_with_heap(two_results, search + "Esc PgDn PgDn");
  EXPECT_TRUE(Shows("This is the last record")) << "two results are browsed\n" << Dump();
  EXPECT_EQ(Row(3).substr(0, 2), "Z0") << Dump();
}

TEST(ExtendedSearchEntry, WithoutADatabaseAsksForOne) {
  testing_support::Session s;
  // Item 4 is the first key, so no database has been picked yet.
  s.Run(quillery::Main, "\"4\"");
  EXPECT_TRUE(s.ScreenContains("Please select a database with")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("the 'Pick Database' menu option"));
}

}  // namespace
