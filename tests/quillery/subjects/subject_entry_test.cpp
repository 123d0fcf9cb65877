/*
 * Tests Subject Entry from the outside: build a subject tree and its citations, run the program on
 * them with a script of keys, then look at the screen and the files. TestDatabase writes the
 * records, and QuillRun closes them and runs the program, so the records must be complete before a
 * QuillRun is made. Afterwards the database checker must find nothing wrong, and some tests also
 * read links straight from the bytes of TEST.Sbj and TEST.CIT, where record n starts at n times
 * the record length.
 */
#include "quillery/subjects/subject_entry.h"

#include <gtest/gtest.h>

#include "core/catalog/database_checker.h"
#include "core/platform/le_bytes.h"
#include "quillery/quillery.h"
#include "tests/catalog/database_fixture.h"

namespace {

using testing_support::Lines;
using testing_support::TestDatabase;

// Picks the database and opens Subject Entry.
const std::string kOpen = "\"1\" Enter \"2\" ";

// Takes col as a screen column counted from 1, while the row string is indexed from 0.
std::string Text(const std::string& row, int col, size_t n) { return row.substr(col - 1, n); }

// Runs quillery on the prepared database and checks the files afterwards.
struct QuillRun {
  // Only a reference is kept, so the TestDatabase must outlive the run. Several runs on one
  // database, one after the other, each see the files as the run before left them.
  TestDatabase& db;
  explicit QuillRun(TestDatabase& d, const std::string& keys) : db(d) {
    // The program opens the same files by their names, so the fixture lets go of them first.
    db.CloseAll();
    db.session.Run(quillery::Main, kOpen + keys);
  }
  // Reads the files as they are at the time of the call. Tests compare the joined findings with
  // "", so that a failure prints what the checker found.
  std::vector<std::string> Check() const { return catalog::CheckDatabase(db.db); }
};

TEST(SubjectEntry, EmptyDatabaseAsksForTheFirstSubjectAtOnce) {
  TestDatabase db;
  QuillRun r(db, "");
  auto& s = db.session;
  EXPECT_TRUE(s.ScreenContains("Enter the subject name:")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains(" Add Subject "));
  EXPECT_TRUE(s.ScreenContains("Press <Enter> to finish, or <Esc> to escape"));
  EXPECT_EQ(Text(s.Row(24), 1, 11), "Using: TEST");
}

TEST(SubjectEntry, AddsAtLevelOneAndBelowAfterTheHighlightedSubject) {
  TestDatabase db;
  QuillRun r(db,
             "\"Genetics\" Enter "       // the first subject
             "Ins \"Biology\" Enter "    // level 1 keeps index order
             "Down F3 \"Cells\" Enter "  // a sub-level of Genetics, entered at once
             "Ins \"Proteins\" Enter "   // after Cells
             "Ins \"Genes\" Enter ");    // after the highlighted Proteins
  auto& s = db.session;
  // Level 2 window at column 11 titled with the heading.
  EXPECT_EQ(s.Row(1)[10], '\xC9') << s.Dump();
  EXPECT_NE(s.Row(1).find(" Genetics "), std::string::npos);
  // In a sub-level a new subject goes below the highlighted one and takes the highlight. The list
  // therefore keeps the typed order, with Genes after Proteins although it would sort before it.
  EXPECT_EQ(Text(s.Row(2), 12, 20).find("Cells") != std::string::npos, true);
  EXPECT_NE(s.Row(3).find("Proteins"), std::string::npos);
  EXPECT_NE(s.Row(4).find("Genes"), std::string::npos);
  // "Scan Complete" stands two rows below the row after the last subject: three subjects fill rows
  // 2 to 4, so it is on row 7.
  EXPECT_NE(s.Row(7).find("Scan Complete"), std::string::npos);
  EXPECT_EQ(Lines(r.Check()), "");
  // Level 1: Biology, then Genetics with the sub-level mark.
  QuillRun top(db, "");
  EXPECT_NE(s.Row(2).find("Biology"), std::string::npos) << s.Dump();
  // The character 0x1A, a right arrow in the DOS character set, marks a heading that has a
  // sub-level.
  EXPECT_NE(s.Row(3).find("Genetics\x1A"), std::string::npos);
}

// Top-level names are compared by a key without case, spaces or hyphens: "CELL-BIOLOGY" and "Cell
// biology" both give CELLBIOLOGY, and the message shows the key instead of the typed name.
TEST(SubjectEntry, RefusesATopLevelNameKeyInUse) {
  TestDatabase db;
  db.AddSubject("CELL-BIOLOGY");
  db.AddSubject("Genes");
  QuillRun r(db, "Ins \"Cell biology\" Enter");
  auto& s = db.session;
  EXPECT_TRUE(s.ScreenContains("The heading CELLBIOLOGY is in use.")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("Please enter another."));

  TestDatabase other;
  other.AddSubject("Genes");
  // The subject's own key counts as in use too: with Genes as the only subject, changing just its
  // case to GENES is refused.
  QuillRun rename(other, "F5 CtrlBksp \"GENES\" Enter");
  EXPECT_TRUE(other.session.ScreenContains("The heading GENES is in use.")) << other.session.Dump();
}

TEST(SubjectEntry, SubLevelMarkAndLowestLevelMessage) {
  TestDatabase db;
  int32_t top = db.AddSubject("Biology");
  int32_t child = db.AddSubject("Cells", 2, top);
  db.MakeLevel(top, {child});
  // The first Enter opens the level below Biology; the second finds nothing below Cells.
  QuillRun r(db, "Enter Enter");
  auto& s = db.session;
  EXPECT_TRUE(s.ScreenContains("This is the lowest sub-level")) << s.Dump();
  TestDatabase again;
  again.AddSubject("Biology");
  // The first subject added to a new database gets record number 1.
  int32_t t2 = 1;
  int32_t c2 = again.AddSubject("Cells", 2, t2);
  again.MakeLevel(t2, {c2});
  QuillRun f3(again, "F3");
  EXPECT_TRUE(again.session.ScreenContains("A sub-level already exists for this heading.")) << again.session.Dump();
  EXPECT_NE(again.session.Row(2).find(std::string("Biology\x1A")), std::string::npos);
}

// Deletes the first, the middle and the last of three siblings, since each position changes other
// links: the parent's link to its first child, both neighbours, or just the one before. Renames
// are tried at both ends, and an "N" at the question must leave the list as it was.
TEST(SubjectEntry, RenameAndDeleteAtEachSiblingPosition) {
  struct Case {
    const char* keys;
    std::vector<std::string> rows;  // the level's list afterwards
  } cases[] = {
      {"Enter F5 CtrlBksp \"Alpha\" Enter", {"Alpha", "B", "C"}},
      {"Enter Down Down F5 CtrlBksp \"Gamma\" Enter", {"A", "B", "Gamma"}},
      {"Enter Del \"Y\"", {"B", "C"}},
      {"Enter Down Del \"Y\"", {"A", "C"}},
      {"Enter Down Down Del \"Y\"", {"A", "B"}},
      {"Enter Del \"N\"", {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    int32_t top = db.AddSubject("Top");
    int32_t a = db.AddSubject("A", 2, top);
    int32_t b = db.AddSubject("B", 2, top);
    int32_t cc = db.AddSubject("C", 2, top);
    db.MakeLevel(top, {a, b, cc});
    QuillRun r(db, c.keys);
    auto& s = db.session;
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(Text(s.Row(2 + static_cast<int>(i)), 12, 20).find(c.rows[i]) != std::string::npos, true)
          << c.keys << " row " << i + 2 << "\n"
          << s.Dump();
    // The row of this text gives away the length of the list: with two subjects left it is 2 + 2 +
    // 2 = 6, with three it is 7. A deleted subject that still showed would move it.
    EXPECT_NE(s.Row(2 + static_cast<int>(c.rows.size()) + 2).find("Scan Complete"), std::string::npos) << c.keys << "\n"
                                                                                                       << s.Dump();
    EXPECT_EQ(Lines(r.Check()), "") << c.keys;
  }
}

TEST(SubjectEntry, DeletingTheOnlySubjectOfASubLevelGoesBackUp) {
  TestDatabase db;
  int32_t top = db.AddSubject("Top");
  int32_t a = db.AddSubject("Only", 2, top);
  db.MakeLevel(top, {a});
  int32_t cit = db.FileCitation(a, 2, "Kept citation");
  QuillRun r(db, "Enter Del \"Y\"");
  auto& s = db.session;
  // The window is back at column 1, that of level 1, because an empty sub-level isn't kept. For
  // the same reason Top has lost its arrow below.
  EXPECT_EQ(s.Row(1)[0], '\xC9') << s.Dump();
  EXPECT_NE(s.Row(2).find("Top"), std::string::npos);
  EXPECT_EQ(s.Row(2).find('\x1A'), std::string::npos);
  EXPECT_EQ(Lines(r.Check()), "");
  // The citation stays in .CIT (and in the indexes, which the checker saw).
  auto bytes = s.ReadFile("TEST.CIT");
  EXPECT_EQ(bytes[cit * 146], 0);
  EXPECT_EQ(platform::le::GetI32(&bytes[cit * 146 + 1]), 0);
}

TEST(SubjectEntry, DeletingATopLevelSubjectUnlinksItsNeighbours) {
  TestDatabase db;
  // At level 1 the highlight stays on its row when a subject is inserted, unlike in a sub-level.
  // After Gamma is added it is still on Beta, so Del removes the middle one.
  QuillRun r(db, "\"Alpha\" Enter Ins \"Beta\" Enter Down Ins \"Gamma\" Enter Del \"Y\"");
  auto& s = db.session;
  EXPECT_NE(s.Row(2).find("Alpha"), std::string::npos) << s.Dump();
  EXPECT_NE(s.Row(3).find("Gamma"), std::string::npos);
  // Alpha and Gamma now link to each other only.
  auto sbj = s.ReadFile("TEST.Sbj");
  // Records are numbered in the order they were added, so Alpha is 1 and Gamma 3. Offset 30 holds
  // the link to the next sibling and offset 34 the link to the one before.
  EXPECT_EQ(platform::le::GetI32(&sbj[1 * 46 + 30]), 3);
  EXPECT_EQ(platform::le::GetI32(&sbj[3 * 46 + 34]), 1);
  EXPECT_EQ(Lines(r.Check()), "");
}

// A page holds 18 subjects. Five of them put "Scan Complete" on row 2 + 5 + 2 = 9, but a full page
// has no room for it. With 20, the second page holds two and shows it on row 6. A message is due
// only when the key can't move any further.
TEST(SubjectEntry, PagesALevelWithScanCompleteAndEndMessages) {
  struct Case {
    int subjects;
    const char* keys;
    const char* message;  // nullptr: none
    int scan_row;         // 0: none
  } cases[] = {
      {5, "", nullptr, 9},
      {18, "", nullptr, 0},
      {18, "PgDn", "This is the bottom of the list", 0},
      {20, "PgDn", nullptr, 6},
      {20, "PgDn PgDn", "This is the bottom of the list", 6},
      {20, "PgUp", "This is the top of the list", 0},
      {20, "PgDn PgUp", nullptr, 0},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    // The names SA, SB and so on sort in the order they are added, so the content of each page is
    // known.
    for (int i = 0; i < c.subjects; ++i) db.AddSubject("S" + std::string(1, static_cast<char>('A' + i)));
    QuillRun r(db, c.keys);
    auto& s = db.session;
    std::string where = std::to_string(c.subjects) + " " + c.keys + "\n" + s.Dump();
    if (c.message)
      EXPECT_TRUE(s.ScreenContains(c.message)) << where;
    else
      EXPECT_FALSE(s.ScreenContains("of the list")) << where;
    // Checks every row of the list, so that the text must be on the expected row and nowhere else;
    // a scan_row of 0 matches none.
    for (int row = 2; row <= 22; ++row)
      EXPECT_EQ(s.Row(row).find("Scan Complete") != std::string::npos, row == c.scan_row) << where << row;
  }
  TestDatabase db;
  for (int i = 0; i < 20; ++i) db.AddSubject("S" + std::string(1, static_cast<char>('A' + i)));
  QuillRun r(db, "PgDn");
  // S and T are the 19th and 20th letters, so the second page starts right after the 18 of the
  // first.
  EXPECT_NE(db.session.Row(2).find("SS"), std::string::npos) << db.session.Dump();
  EXPECT_NE(db.session.Row(3).find("ST"), std::string::npos);
}

// A chain of ten levels, one subject each.
void BuildTenLevels(TestDatabase& db) {
  // Each new subject becomes the parent of the next, so a level is linked before the one below it
  // is built. Subject L1 is at the top, and n - 1 presses of Enter open level n.
  int32_t parent = db.AddSubject("L1");
  for (int level = 2; level <= 10; ++level) {
    int32_t child = db.AddSubject("L" + std::to_string(level), static_cast<int16_t>(level), parent);
    db.MakeLevel(parent, {child});
    parent = child;
  }
}

TEST(SubjectEntry, WindowColumnsFollowTheLevelAndTheTenthHasNoSubLevel) {
  // Indexed by level, with entry 0 unused. Windows step right by ten columns up to level 6 and
  // then start again at column 1; levels 7 to 9 share that column and level 10 is at 11.
  const int columns[] = {0, 1, 11, 21, 31, 41, 51, 1, 1, 1, 11};
  for (int level = 1; level <= 10; ++level) {
    TestDatabase db;
    BuildTenLevels(db);
    std::string keys;
    for (int i = 1; i < level; ++i) keys += "Enter ";
    QuillRun r(db, keys);
    auto& s = db.session;
    // 201 and 187 are the double-line corners of the DOS character set. They lie 21 columns apart,
    // so a window is 22 wide: level 6 covers columns 51 to 72, and one more step would end at 82.
    EXPECT_EQ(static_cast<uint8_t>(s.Row(1)[columns[level] - 1]), 201) << "level " << level << "\n" << s.Dump();
    EXPECT_EQ(static_cast<uint8_t>(s.Row(1)[columns[level] + 20]), 187) << "level " << level;
  }
  TestDatabase db;
  BuildTenLevels(db);
  // Nine times Enter leads from level 1 to level 10, where F3 must refuse to go deeper.
  QuillRun r(db, "Enter Enter Enter Enter Enter Enter Enter Enter Enter F3");
  EXPECT_TRUE(db.session.ScreenContains("The subject tree has at most ten levels.")) << db.session.Dump();
}

TEST(SubjectEntry, ReclassifiesWithSkipMoveAndUndo) {
  TestDatabase db;
  int32_t a = db.AddSubject("Alpha");
  int32_t b = db.AddSubject("Beta");
  int32_t c1 = db.FileCitation(a, 2, "First title", "its second line");
  int32_t c2 = db.FileCitation(a, 3, "Second title");
  {
    QuillRun r(db, "F7 \"U\"");
    EXPECT_TRUE(db.session.ScreenContains("There is no transaction to 'undo'")) << db.session.Dump();
  }
  {
    QuillRun r(db, "F7");
    auto& s = db.session;
    EXPECT_EQ(Text(s.Row(1), 1, 7), "Title: ") << s.Dump();
    EXPECT_EQ(Text(s.Row(2), 1, 11), "First title");
    EXPECT_EQ(Text(s.Row(3), 1, 15), "its second line");
    EXPECT_NE(s.Row(25).find("<R> Reclassify"), std::string::npos);
  }
  {
    // The first skip shows the second citation and the next one has nowhere to go. Both cases of
    // the letter must work.
    QuillRun r(db, "F7 \"s\" \"S\"");
    EXPECT_TRUE(db.session.ScreenContains("This is the last record")) << db.session.Dump();
  }
  {
    // Move the first citation to Beta; the second is shown next.
    QuillRun r(db, "F7 \"R\" Down Enter");
    EXPECT_EQ(Text(db.session.Row(2), 1, 12), "Second title") << db.session.Dump();
    EXPECT_EQ(Lines(r.Check()), "");
  }
  auto sbj = db.session.ReadFile("TEST.Sbj");
  // Captures sbj by reference, so after sbj is read again below the same lambda sees the new
  // bytes. Offsets 38 and 42 of a subject hold its first and last citation; they are equal when it
  // has one, and 0 when it has none.
  auto at = [&](int32_t n, int off) { return platform::le::GetI32(&sbj[n * 46 + off]); };
  EXPECT_EQ(at(b, 38), c1);
  EXPECT_EQ(at(b, 42), c1);
  EXPECT_EQ(at(a, 38), c2);
  EXPECT_EQ(at(a, 42), c2);
  auto cit = db.session.ReadFile("TEST.CIT");
  // Offset 130 is the link to the next citation. In Alpha the first one pointed to the second, so
  // the move must clear it, or Beta's chain would run on into Alpha's. Offset 5 is the subject it
  // is filed under.
  EXPECT_EQ(platform::le::GetI32(&cit[c1 * 146 + 130]), 0);
  EXPECT_EQ(platform::le::GetI32(&cit[c1 * 146 + 5]), b);
  EXPECT_EQ(platform::le::GetI32(&cit[c2 * 146 + 130]), 0);

  // Move the second one too (Alpha's only citation now), then undo it.
  {
    QuillRun r(db, "F7 \"R\" Down Enter");
    EXPECT_EQ(Lines(r.Check()), "");
  }
  sbj = db.session.ReadFile("TEST.Sbj");
  EXPECT_EQ(at(a, 38), 0);
  EXPECT_EQ(at(a, 42), 0);
  EXPECT_EQ(at(b, 42), c2);
  {
    // The undo store lives for one visit: move and undo within it.
    QuillRun r(db, "Down F7 \"R\" Enter \"U\"");
    EXPECT_TRUE(db.session.ScreenContains("The last reclassification")) << db.session.Dump();
    EXPECT_TRUE(db.session.ScreenContains("has been reversed"));
    EXPECT_EQ(Lines(r.Check()), "");
  }
  sbj = db.session.ReadFile("TEST.Sbj");
  // The undone citation was the first of Beta's two and is first again, so undo restores its place
  // instead of adding it at the end.
  EXPECT_EQ(at(b, 38), c1);
  EXPECT_EQ(at(b, 42), c2);
  EXPECT_EQ(at(a, 38), 0);
}

TEST(SubjectEntry, UndoOfTheMoveThatBroughtTheShownCitationLeavesItAlone) {
  // Move Alpha's citation to Beta, then reclassify Beta and undo that move:
  // the citation is back under Alpha, so Beta's walk must not go on with it
  // (moving it again would link it into two chains).
  struct Case {
    // With one of its own, Beta's chain is that citation followed by the moved one. The script
    // therefore skips once to show the moved one before it undoes, and the walk must fall back to
    // Beta's own.
    bool beta_has_one;  // Beta holds a citation of its own before the move
    std::string keys;
  };
  const Case cases[] = {
      {false, "F7 \"R\" Down Enter Down F7 \"U\" Esc \"R\" Enter"},
      {true, "F7 \"R\" Down Enter Down F7 \"S\" \"U\" Esc"},
  };
  for (const Case& k : cases) {
    TestDatabase db;
    int32_t a = db.AddSubject("Alpha");
    int32_t b = db.AddSubject("Beta");
    int32_t c1 = db.FileCitation(a, 2, "Only title");
    // The 0 also serves as the expected value below: a subject without citations has 0 in both its
    // first and last link.
    int32_t c2 = k.beta_has_one ? db.FileCitation(b, 3, "Stays in Beta") : 0;
    QuillRun r(db, k.keys);
    if (k.beta_has_one)
      EXPECT_EQ(Text(db.session.Row(2), 1, 13), "Stays in Beta") << db.session.Dump();
    else
      EXPECT_TRUE(db.session.ScreenContains("There are no citations under this heading.")) << db.session.Dump();
    EXPECT_EQ(Lines(r.Check()), "");
    auto sbj = db.session.ReadFile("TEST.Sbj");
    auto at = [&](int32_t n, int off) { return platform::le::GetI32(&sbj[n * 46 + off]); };
    EXPECT_EQ(at(a, 38), c1);
    EXPECT_EQ(at(a, 42), c1);
    EXPECT_EQ(at(b, 38), c2);
    EXPECT_EQ(at(b, 42), c2);
  }
}

TEST(SubjectEntry, UndoIsForgottenWhenTheTreeChanges) {
  TestDatabase db;
  int32_t a = db.AddSubject("Alpha");
  db.AddSubject("Beta");
  db.FileCitation(a, 2, "One");
  db.FileCitation(a, 3, "Two");
  // The rename comes between the move and the undo. Alpha needs two citations, because after one
  // has moved F7 must still have another to show, where "U" can be pressed.
  QuillRun r(db, "F7 \"R\" Down Enter Esc F5 CtrlBksp \"Aleph\" Enter F7 \"U\"");
  EXPECT_TRUE(db.session.ScreenContains("There is no transaction to 'undo'")) << db.session.Dump();
  EXPECT_EQ(Lines(r.Check()), "");
}

TEST(SubjectEntry, PrintsTheEntireTreeAndABranch) {
  auto build = [](TestDatabase& db) {
    int32_t bio = db.AddSubject("Biology");
    db.AddSubject("Chemistry");
    int32_t cells = db.AddSubject("Cells", 2, bio);
    int32_t genes = db.AddSubject("Genes", 2, bio);
    db.MakeLevel(bio, {cells, genes});
    int32_t dna = db.AddSubject("DNA", 3, genes);
    db.MakeLevel(genes, {dna});
    int32_t helix = db.AddSubject("Helix", 4, dna);
    db.MakeLevel(dna, {helix});
  };
  {
    TestDatabase db;
    build(db);
    QuillRun r(db, "F9 Enter");
    auto out = db.session.ReadFile("PRINTER.OUT");
    // Depth first, with three spaces per level: Helix, at level 4, gets 12. Chemistry was added
    // before Cells but comes after the whole branch of Biology. A form feed ends the listing.
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "   Biology\r\n      Cells\r\n      Genes\r\n         DNA\r\n            Helix\r\n   Chemistry\r\n\f\r\n")
        << db.session.Dump();
  }
  {
    TestDatabase db;
    build(db);
    QuillRun r(db, "Enter Down Enter F9 \"N\"");
    auto out = db.session.ReadFile("PRINTER.OUT");
    // From inside Genes, "N" prints the path down from the top and what lies below, without the
    // siblings Cells and Chemistry. Here the top heading gets one space and each lower one three
    // per level below it: 3, 6, 9.
    EXPECT_EQ(std::string(out.begin(), out.end()), " Biology\r\n   Genes\r\n      DNA\r\n         Helix\r\n\f\r\n")
        << db.session.Dump();
  }
}

}  // namespace

namespace {

TEST(SubjectEntry, StaleTopLevelLinksNeverOverwriteAnotherSubject) {
  TestDatabase db;
  int32_t alpha = db.AddSubject("Alpha");
  int32_t beta = db.AddSubject("Beta");
  int32_t child = db.AddSubject("Child", 2, beta);
  db.MakeLevel(beta, {child});
  // An older file's stale links: Alpha and Beta point at the sub-level subject.
  for (int32_t top : {alpha, beta}) {
    // Changes one link in the stored record and leaves the rest as it was. This has to come before
    // the run, which closes the fixture's files.
    catalog::SubjectRecord s = db.GetSubject(top);
    s.next_sibling = child;
    db.PutSubject(top, s);
  }
  QuillRun r(db, "Ins \"Gamma\" Enter Down Del \"Y\"");  // add after Alpha, then delete Beta
  auto sbj = db.session.ReadFile("TEST.Sbj");
  // Following the stale link would write a neighbour's number into Child's link to the sibling
  // before it, at offset 34. It must still be 0, and the parent at offset 22 must still be Beta.
  EXPECT_EQ(platform::le::GetI32(&sbj[child * 46 + 34]), 0) << db.session.Dump();
  EXPECT_EQ(platform::le::GetI32(&sbj[child * 46 + 22]), beta);
  EXPECT_EQ(Lines(r.Check()), "");
}

}  // namespace
