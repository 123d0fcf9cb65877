// The side data window (F9) of Citation Entry's browse screens and of the
// Extended Search's result browser.
#include "core/shell/side_data_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillery/quillery.h"
#include "tests/catalog/database_fixture.h"
#include "tests/support/session.h"

namespace {

using testing_support::Session;

// The author stands here twice, in full (FAU) and short (AU), and the abstract runs on over an
// indented line, so both the choice of name and the joining of lines get tested. The literal is
// broken after \x99 because a hex escape takes in every hex digit that follows, and the next
// letter is a "d".
const std::string kRecord =
    "PMID- 101\nLID - 10.1000/xyz.5 [doi]\nTI  - A title of the record\nAB  - First words of a long abstract "
    "that goes\n      on over several lines of the window, far past one line of the screen.\n"
    "FAU - J\xC4\x99"
    "drkiewicz, Renata\nAU  - J\xC4\x99"
    "drkiewicz R\nAUID- ORCID: 0000-0002-1825-0097\n"
    "CN  - The Study Group\nDP  - 2015 Autumn\nPG  - 379.e9-379.e13\nTA  - Ann Vasc Surg\n"
    "JT  - Annals of vascular surgery\nMH  - Humans\nMH  - *Stents/adverse effects\n";

// A database that already holds the imported record. The constructor writes the text as the import
// file, then one whole run picks the database, imports with item 5 and quits with "8". Each later
// Keys() starts the program anew on those files, so its script has to pick the database again.
struct SideDataSession {
  Session s;
  SideDataSession(const std::string& output = kRecord) {
    testing_support::MakeTestDatabase(s);
    s.WriteFile("Output", std::vector<uint8_t>(output.begin(), output.end()));
    s.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\" Esc \"8\"");
  }
  // Runs the keys; they end inside the program, the screen is kept.
  void Keys(const std::string& keys) {
    s.Run(quillery::Main, keys);
    EXPECT_TRUE(s.script_ended()) << s.Dump();
  }
};

TEST(SideDataWindow, FromEveryBrowse) {
  SideDataSession t;
  // Three ways to a browse: for deleting, for editing, and the results of a search. The search
  // types the name with a plain "e" and still has to find the accented author.
  for (const std::string& keys :
       {std::string("\"1\" Enter \"3\" Del F9"), std::string("\"1\" Enter \"3\" F3 Enter Enter Enter F9"),
        std::string("\"1\" Enter \"4\" Down Down \"jedrkiewicz r\" F10 F9")}) {
    SCOPED_TRACE(keys);
    t.Keys(keys);
    EXPECT_NE(t.s.Row(1).find("Side Data"), std::string::npos) << t.s.Dump();
    EXPECT_EQ(t.s.Row(3).substr(1, 9), "PMID: 101");
    EXPECT_TRUE(t.s.ScreenContains("DOI: 10.1000/xyz.5"));
    // The full name is expected, not the short one, with the ORCID behind it. The accented letter
    // may appear as it is or as a plain "e".
    EXPECT_TRUE(t.s.ScreenContains("Authors: J"
                                   "\xC4\x99"
                                   "drkiewicz, Renata  ORCID 0000-0002-1825-0097") ||
                t.s.ScreenContains("Authors: Jedrkiewicz, Renata  ORCID 0000-0002-1825-0097"))
        << t.s.Dump();
    // Further values of a field are indented by the width of its label: nine columns for "Authors:
    // ", six for "MeSH: ".
    EXPECT_TRUE(t.s.ScreenContains("         The Study Group (group)"));
    EXPECT_TRUE(t.s.ScreenContains("Journal: Annals of vascular surgery"));
    EXPECT_TRUE(t.s.ScreenContains("Pages: 379.e9-379.e13"));
    EXPECT_TRUE(t.s.ScreenContains("MeSH: Humans"));
    EXPECT_TRUE(t.s.ScreenContains("      *Stents/adverse effects"));
    // This line is 75 characters long; " the" would make it 79, past the 78 that a line may have,
    // so it breaks before that word.
    EXPECT_TRUE(t.s.ScreenContains("Abstract: First words of a long abstract that goes on over several lines of"));
    EXPECT_NE(t.s.Row(25).find("<Esc> Exit"), std::string::npos);
  }
  // Esc closes the window and the browse is back as it was.
  t.Keys("\"1\" Enter \"3\" Del F9 Esc");
  EXPECT_NE(t.s.Row(25).find("<F10> Delete"), std::string::npos) << t.s.Dump();
  EXPECT_FALSE(t.s.ScreenContains("Side Data"));
}

TEST(SideDataWindow, ScrollsAndSaysWhenThereIsNone) {
  std::string many = kRecord;
  for (int i = 0; i < 40; ++i) many += "MH  - Heading " + std::to_string(i) + "\n";
  SideDataSession t(many);
  t.Keys("\"1\" Enter \"3\" Del F9 PgDn");
  EXPECT_FALSE(t.s.ScreenContains("PMID: 101")) << t.s.Dump();
  EXPECT_TRUE(t.s.ScreenContains("Heading 20"));
  t.Keys("\"1\" Enter \"3\" Del F9 End");
  EXPECT_TRUE(t.s.ScreenContains("Abstract: ")) << t.s.Dump();
  // Home undoes End, and one Down then scrolls by a single line, which brings the second line, the
  // DOI, to row 3.
  t.Keys("\"1\" Enter \"3\" Del F9 End Home Down");
  EXPECT_EQ(t.s.Row(3).substr(1, 4), "DOI:") << t.s.Dump();

  // A citation of the old layout has no side data.
  SideDataSession old("UI  - 1\nAU  - Smith J\nTI  - Old title\nSO  - Gut 1999;1:1-2\n");
  old.Keys("\"1\" Enter \"3\" Del F9");
  EXPECT_TRUE(old.s.ScreenContains("There is no side data for this citation")) << old.s.Dump();
}

// Right after an import of the same run, whose side rows wait to be written
// many at a time, the window shows the row.
TEST(SideDataWindow, ShowsTheRowsOfAnImportOfTheSameRun) {
  Session s;
  testing_support::MakeTestDatabase(s);
  s.WriteFile("Output", std::vector<uint8_t>(kRecord.begin(), kRecord.end()));
  // The script goes from the import straight to the browse without quitting, which SideDataSession
  // can't do because its constructor ends the importing run.
  s.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\" Esc \"3\" Del F9");
  EXPECT_TRUE(s.script_ended()) << s.Dump();
  EXPECT_EQ(s.Row(3).substr(1, 9), "PMID: 101") << s.Dump();
  EXPECT_TRUE(s.ScreenContains("DOI: 10.1000/xyz.5")) << s.Dump();
}

TEST(SideDataWindow, LinesOfTheWindow) {
  catalog::SideRecord s;
  s.pmid = "7";
  s.title = std::string(100, 'x') + " end";
  s.authors = {{"Smith J", "", "", false}};
  std::vector<std::string> lines = shell::SideDataLines(s);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "PMID: 7");
  // A word longer than the line is cut: "Title: " takes 7 of the 78 columns, so 71 of the 100
  // letters fit and the other 29 go to the next line, under the first.
  EXPECT_EQ(lines[1], "Title: " + std::string(71, 'x'));
  EXPECT_EQ(lines[2], "       " + std::string(29, 'x') + " end");
  EXPECT_EQ(lines[3], "Authors: Smith J");
  for (const std::string& l : lines) EXPECT_LE(l.size(), 78u);
}

}  // namespace
