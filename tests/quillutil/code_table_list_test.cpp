// Whole-program tests of the list function of the code-table tools: the option
// combinations on the screen and on the printer, compared line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/catalog/database_fixture.h"
#include "tests/quillutil/code_table_fixture.h"

namespace {

using code_table_test::AddRows;
using code_table_test::Row;
using code_table_test::Table;
using code_table_test::Util;
using testing_support::TestDatabase;

// Option keys on the list form, which starts at "Sort by Code" (F5 selects).
const std::string kList = "\"2\" \"3\" ";
// Esc leaves the list form, "7" the tool's menu and "8" the utilities menu, so the program ends by
// itself. An unexpected pause would swallow one of these keys and the script would run out, which
// script_ended() shows.
const std::string kLeave = " Esc \"7\" \"8\"";

// An 80-column screen row with the texts at their 1-based columns.
std::string ScreenRow(const std::vector<std::pair<int, std::string>>& parts) {
  // Starts from blanks, so a comparison also proves that the columns between the texts are empty.
  // A text has to end by column 80, or the row grows longer than a screen row.
  std::string row(80, ' ');
  for (const auto& [col, text] : parts) row.replace(static_cast<size_t>(col - 1), text.size(), text);
  return row;
}

// The screen centres in 79 columns, the printer in 80. The 22 characters of "Authors Sorted by
// Code" start at column (79 - 22) / 2 + 1 = 29 here, but follow 29 blanks, at column 30, on paper.
std::string Centred(const std::string& text) {
  return ScreenRow({{(79 - static_cast<int>(text.size())) / 2 + 1, text}});
}

const std::string kDoubleLine = ScreenRow({{1, std::string(78, '\xCD')}});
const std::string kPressAnyKey = Centred("Press any key to continue");
const std::string kScreenHeader = "Code                   Name                                            Status";
const std::string kPrinterHeader = "     Code     Name                                            Status";

// The code is right-aligned in five columns, enough for 32767. The status is placed as given:
// callers pass " Active" with one blank, so it starts at column 73 while "Inactive" starts at 72.
// The printed line pads to eight instead, which gives "Active" two blanks.
std::string AuthorRow(const std::string& code, const std::string& name, const std::string& status) {
  return ScreenRow({{1, std::string(5 - code.size(), ' ') + code}, {19, name}, {72, status}});
}

// Pad and Right need a text no longer than n: the difference is unsigned and would wrap to a huge
// length.
std::string Pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }
std::string Right(const std::string& s, size_t n) { return std::string(n - s.size(), ' ') + s; }

std::string AuthorLine(const std::string& code, const std::string& name, const std::string& status) {
  return "     " + Right(code, 5) + "     " + Pad(name, 50) + Right(status, 8);
}

// A printer page header: title and the clock's date and time centred in 80.
std::vector<std::string> PrinterHeader(const std::string& title, const std::string& columns = kPrinterHeader) {
  // This is the moment SetUp puts into QUILL_CLOCK, in the printed form; the two have to change
  // together.
  std::string date = "03-05-24     09:07:02";
  // These five lines count towards the page length, which leaves 50 entries on a page of 55 lines.
  return {std::string((80 - title.size()) / 2, ' ') + title, std::string((80 - date.size()) / 2, ' ') + date, "",
          columns, ""};
}

// The printer sink's text cut at its CR LF line ends.
std::vector<std::string> PrinterLines(const testing_support::Session& s) {
  // A missing file counts as empty text and gives a single empty line, so comparing with {""}
  // means that nothing was printed.
  std::vector<uint8_t> b = s.Exists("PRN.TXT") ? s.ReadFile("PRN.TXT") : std::vector<uint8_t>{};
  std::string text(b.begin(), b.end());
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t crlf; (crlf = text.find("\r\n", at)) != std::string::npos; at = crlf + 2)
    lines.push_back(text.substr(at, crlf - at));
  // The rest after the last CR LF is kept even when empty. The closing form feed has no line end,
  // so it shows up as a last line "\f", or in front of the next page's title.
  lines.push_back(text.substr(at));
  return lines;
}

void ExpectLines(const std::vector<std::string>& got, const std::vector<std::string>& want, const std::string& what) {
  for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    EXPECT_EQ(i < got.size() ? got[i] : "<none>", i < want.size() ? want[i] : "<none>") << what << " line " << i + 1;
  }
}

// Each test gets its own database, a fixed clock and a printer that writes to PRN.TXT in the
// session's directory. The settings are environment variables of the whole process, so TearDown
// removes them again.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUILL_CLOCK", "2024-03-05 09:07:02", 1);
    setenv("QUILL_PRINTER", ("file:" + db_.session.Path("PRN.TXT")).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUILL_CLOCK");
    unsetenv("QUILL_PRINTER");
  }
  // Smith, J. (code 2), Adams (3), Baker (4, inactive), a deleted record.
  void ThreeAuthors() {
    // The names are not added alphabetically, so a list by name differs from one by code. The
    // unsorted list has the same order as the one by code, and only its title tells them apart.
    AddRows(db_, Table::kAuthors, {{"Smith, J."}, {"Adams"}, {"Baker", 0}, {"Gone", 1, "", true}});
  }
  void Authors(int n) {
    std::vector<Row> rows;
    // Numbering from 100 keeps the digits equally many, so name order is also the order of adding.
    // Entry i has code i + 2: "Author 116" is code 18.
    for (int i = 0; i < n; ++i) rows.push_back({"Author " + std::to_string(100 + i)});
    AddRows(db_, Table::kAuthors, rows);
  }
  std::vector<std::string> Screen(int first, int last) const {
    std::vector<std::string> rows;
    for (int r = first; r <= last; ++r) rows.push_back(db_.session.Row(r));
    return rows;
  }

  TestDatabase db_;
};

TEST_F(ListTest, OptionScreen) {
  Util(db_, kList);
  auto& s = db_.session;
  EXPECT_EQ(s.Row(2), Centred("List Authors Utility")) << s.Dump();
  // substr counts from 0, so the labels start at column 32, the column whose attribute is read
  // below.
  EXPECT_EQ(s.Row(8).substr(31, 12), "Sort by Code");
  EXPECT_EQ(s.Row(9).substr(31, 12), "Sort by Name");
  EXPECT_EQ(s.Row(10).substr(31, 8), "Unsorted");
  EXPECT_EQ(s.Row(14).substr(31, 13), "Screen Output");
  EXPECT_EQ(s.Row(15).substr(31, 14), "Printer Output");
  EXPECT_TRUE(s.ScreenContains("Select one or more members of each group with F5"));
  EXPECT_TRUE(s.ScreenContains("F5 Select"));
  // F5 marks an option in the selection colour and F5 again clears it.
  Util(db_, kList + "F5 Down");
  EXPECT_EQ(s.Attr(8, 32), 112);
  // Both scripts end with Down, so the attribute is read while the cursor is on another option.
  Util(db_, kList + "F5 Down Up F5 Down");
  EXPECT_EQ(s.Attr(8, 32), 7);
}

// Colours whose selection attribute is the normal one: the options chosen are
// still the ones listed by, and a letter typed on an option leaves its label.
TEST_F(ListTest, ChoicesHoldWhenSelectionColourIsTheNormalOne) {
  ThreeAuthors();
  auto& s = db_.session;
  s.WriteFile("CONTROL", {7, 0, 7, 0, 112, 0, 7, 0, 0, 'C'});
  Util(db_, kList + "\"x\"");
  EXPECT_EQ(s.Row(8).substr(31, 12), "Sort by Code") << s.Dump();
  // The options run Code, Name, Unsorted, Screen, Printer. Three Downs from Code reach Screen
  // Output, so exactly a sort by code on the screen is chosen.
  Util(db_, kList + "F5 Down Down Down F5 F10");
  EXPECT_EQ(s.Row(1), Centred("Authors Sorted by Code")) << s.Dump();
  EXPECT_EQ(s.Row(2), Centred(kScreenHeader));
  EXPECT_EQ(s.Row(4), AuthorRow("2", "Smith, J.", " Active"));
  EXPECT_EQ(PrinterLines(s), std::vector<std::string>{""}) << "the printer was not chosen";
}

TEST_F(ListTest, PrinterByCode) {
  ThreeAuthors();
  // Up from the first option wraps round to the last, Printer Output.
  Util(db_, kList + "F5 Up F5 F10" + kLeave);
  std::vector<std::string> want = PrinterHeader("Authors Sorted by Code");
  want.push_back(AuthorLine("2", "Smith, J.", "Active"));
  want.push_back(AuthorLine("3", "Adams", "Active"));
  want.push_back(AuthorLine("4", "Baker", "Inactive"));
  want.push_back("\f");
  ExpectLines(PrinterLines(db_.session), want, "by code");
  EXPECT_FALSE(db_.session.script_ended()) << "no pause after a printed list\n" << db_.session.Dump();
}

// Printer and screen chosen: the list goes to the printer, by name and then
// unsorted, and the screen only waits after each list.
TEST_F(ListTest, PrinterWinsOverScreenSortedThenUnsorted) {
  ThreeAuthors();
  // Marks every option but Sort by Code. The script stops at the pause after the first list, so
  // the file holds just the sorted part at that point.
  std::string options = kList + "Down F5 Down F5 Down F5 Down F5 F10";
  Util(db_, options);
  auto& s = db_.session;
  EXPECT_EQ(s.Row(24), kPressAnyKey) << s.Dump();
  EXPECT_EQ(s.Row(1), std::string(80, ' '));
  EXPECT_EQ(s.Row(4), std::string(80, ' ')) << "nothing listed on the screen";
  std::vector<std::string> want = PrinterHeader("Authors Sorted by Name");
  want.push_back(AuthorLine("3", "Adams", "Active"));
  want.push_back(AuthorLine("4", "Baker", "Inactive"));
  want.push_back(AuthorLine("2", "Smith, J.", "Active"));
  want.push_back("\f");
  ExpectLines(PrinterLines(s), want, "sorted part");

  // The second run is compared with the whole file, so nothing of the first may remain in it.
  std::filesystem::remove(s.Path("PRN.TXT"));
  Util(db_, options + " Space Space" + kLeave);
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  std::vector<std::string> unsorted = PrinterHeader("Author Names, Unsorted");
  // The form feed ending the first list shares a line with the second list's title, so the last
  // expected line is replaced and the header is appended from its second line on.
  want.back() = "\f" + unsorted[0];
  want.insert(want.end(), unsorted.begin() + 1, unsorted.end());
  want.push_back(AuthorLine("2", "Smith, J.", "Active"));
  want.push_back(AuthorLine("3", "Adams", "Active"));
  want.push_back(AuthorLine("4", "Baker", "Inactive"));
  want.push_back("\f");
  ExpectLines(PrinterLines(s), want, "both lists");
}

TEST_F(ListTest, ScreenSortedThenUnsorted) {
  ThreeAuthors();
  std::string options = kList + "F5 Down Down F5 Down F5 F10";
  Util(db_, options);
  auto& s = db_.session;
  std::vector<std::string> want = {Centred("Authors Sorted by Code"),
                                   Centred(kScreenHeader),
                                   kDoubleLine,
                                   AuthorRow("2", "Smith, J.", " Active"),
                                   AuthorRow("3", "Adams", " Active"),
                                   AuthorRow("4", "Baker", "Inactive"),
                                   std::string(80, ' ')};
  // Row 7 is expected blank, which proves that the deleted record is not listed.
  ExpectLines(Screen(1, 7), want, "by code");
  EXPECT_EQ(s.Row(24), kPressAnyKey);
  EXPECT_EQ(PrinterLines(s), std::vector<std::string>{""}) << "nothing printed";

  Util(db_, options + " Space");
  // Changing the title is enough, since the unsorted rows come in the order of adding, here also
  // the order of the codes.
  want[0] = Centred("Author Names, Unsorted");
  ExpectLines(Screen(1, 7), want, "unsorted");
  EXPECT_EQ(s.Row(24), kPressAnyKey);
  Util(db_, options + " Space Space");
  EXPECT_EQ(s.Row(2), Centred("List Authors Utility")) << "back at the options\n" << s.Dump();
}

TEST_F(ListTest, ScreenPagesAfterRowTwenty) {
  // Rows 4 to 20 hold 17 entries, so 20 authors fill one page with codes 2 to 18 and leave 19 to
  // 21 for the next. The blank row expected after those shows that the first page was cleared.
  Authors(20);
  std::string options = kList + "Down F5 Down Down F5 F10";
  Util(db_, options);
  auto& s = db_.session;
  EXPECT_EQ(s.Row(1), Centred("Authors Sorted by Name")) << s.Dump();
  EXPECT_EQ(s.Row(4), AuthorRow("2", "Author 100", " Active"));
  EXPECT_EQ(s.Row(20), AuthorRow("18", "Author 116", " Active"));
  EXPECT_EQ(s.Row(21), std::string(80, ' '));
  EXPECT_EQ(s.Row(24), kPressAnyKey);
  Util(db_, options + " Space");
  std::vector<std::string> want = {Centred("Authors Sorted by Name"),
                                   Centred(kScreenHeader),
                                   kDoubleLine,
                                   AuthorRow("19", "Author 117", " Active"),
                                   AuthorRow("20", "Author 118", " Active"),
                                   AuthorRow("21", "Author 119", " Active"),
                                   std::string(80, ' ')};
  ExpectLines(Screen(1, 7), want, "second page");
  EXPECT_EQ(s.Row(24), kPressAnyKey) << "the end of the list waits too";
}

// Neither output chosen: the screen, under the printer's column header, paged.
TEST_F(ListTest, NoOutputChosenPagesOnTheScreen) {
  // One entry more than a page holds, so the second page has a single row.
  Authors(18);
  std::string options = kList + "F5 F10";
  Util(db_, options);
  auto& s = db_.session;
  EXPECT_EQ(s.Row(1), Centred("Authors Sorted by Code")) << s.Dump();
  EXPECT_EQ(s.Row(2), Centred(kPrinterHeader));
  EXPECT_EQ(s.Row(20), AuthorRow("18", "Author 116", " Active"));
  EXPECT_EQ(s.Row(24), kPressAnyKey);
  Util(db_, options + " Space");
  EXPECT_EQ(s.Row(4), AuthorRow("19", "Author 117", " Active")) << s.Dump();
  EXPECT_EQ(s.Row(5), std::string(80, ' '));
  EXPECT_EQ(s.Row(24), kPressAnyKey);
  EXPECT_EQ(PrinterLines(s), std::vector<std::string>{""});
}

TEST_F(ListTest, PrinterPagesAfterLineFiftyFive) {
  // Three more than the 50 entries that fit under a header: the first page ends with code 51, and
  // codes 52 to 54 follow under a repeated header.
  Authors(53);
  Util(db_, kList + "Down Down F5 Down Down F5 F10" + kLeave);
  std::vector<std::string> want = PrinterHeader("Author Names, Unsorted");
  for (int i = 0; i < 50; ++i)
    want.push_back(AuthorLine(std::to_string(i + 2), "Author " + std::to_string(100 + i), "Active"));
  std::vector<std::string> second = PrinterHeader("Author Names, Unsorted");
  second[0] = "\f" + second[0];
  want.insert(want.end(), second.begin(), second.end());
  for (int i = 50; i < 53; ++i)
    want.push_back(AuthorLine(std::to_string(i + 2), "Author " + std::to_string(100 + i), "Active"));
  want.push_back("\f");
  ExpectLines(PrinterLines(db_.session), want, "two pages");
}

TEST_F(ListTest, JournalAndKeyLines) {
  AddRows(db_, Table::kJournals, {{"Acta Anat", 1, "Acta Anatomica"}, {"Brain", 0, "Brain Research"}});
  AddRows(db_, Table::kKeys, {{"Cell cycle"}});
  auto& s = db_.session;
  std::string journal_header = "Code  Abbrev               Name                                       Status";
  Util(db_, "\"3\" \"3\" F5 Up F5 F10" + kLeave);
  std::vector<std::string> want = PrinterHeader("Journals Sorted by Code", journal_header);
  // On paper the abbreviation starts at column 8, the full name at 30 and the status at 75; the
  // screen row checked below has them at 7, 29 and 72.
  want.push_back("    2  " + Pad("Acta Anat", 22) + Pad("Acta Anatomica", 45) + "  Active");
  want.push_back("    3  " + Pad("Brain", 22) + Pad("Brain Research", 45) + "Inactive");
  want.push_back("\f");
  ExpectLines(PrinterLines(s), want, "journals");

  Util(db_, "\"3\" \"3\" F5 Down Down Down F5 F10");
  EXPECT_EQ(s.Row(2), Centred(journal_header)) << s.Dump();
  EXPECT_EQ(s.Row(4), ScreenRow({{1, "    2"}, {7, "Acta Anat"}, {29, "Acta Anatomica"}, {72, " Active"}}));

  std::filesystem::remove(s.Path("PRN.TXT"));
  // Down marks the sort by text, and three more Downs pass Unsorted and Screen to reach Printer.
  Util(db_, "\"4\" \"3\" Down F5 Down Down Down F5 F10" + kLeave);
  want = PrinterHeader("Keys Sorted by Text", "     Code       Text                                         Status");
  want.push_back("         2     " + Pad("Cell cycle", 50) + "  Active");
  want.push_back("\f");
  ExpectLines(PrinterLines(s), want, "keys");
}

TEST_F(ListTest, PrinterIsCheckedBeforeThePageHeader) {
  ThreeAuthors();
  setenv("QUILL_PRINTER_STATUS", "0x20", 1);  // out of paper
  Util(db_, kList + "F5 Up F5 F10");
  // Cleared at once because TearDown does not know this variable, and later tests in the same
  // process would find the printer out of paper.
  unsetenv("QUILL_PRINTER_STATUS");
  auto& s = db_.session;
  EXPECT_TRUE(s.ScreenContains("The printer is out of paper.")) << s.Dump();
  EXPECT_EQ(PrinterLines(s), std::vector<std::string>{""}) << "nothing printed before the printer is ready";
}

}  // namespace
