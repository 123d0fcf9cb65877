// The Citation Entry screen: browsing, editing and filing stored citations,
// deleting them, the cut buffer, and the switch to Subject Entry and back.
#include "quillery/citations/citation_entry.h"

#include <gtest/gtest.h>

#include "core/catalog/citation_storage.h"
#include "core/platform/le_bytes.h"
#include "tests/quillery/citations/entry_fixture.h"

namespace {

using namespace entry_test;

// What differs between the stored citations of these tests; the rest is set by File. The defaults
// give a citation of 1990 without the sentinel mark, and an empty line2 or notes means that the
// citation has none.
struct Stored {
  std::string title, line2, notes;
  int16_t year = 1990;
  bool sentinel = false;
  // The author code for the first other-authors slot; 0 leaves the slot empty. ThreeCitations
  // passes 3, the code of Jones.
  int16_t other = 0;
};

// Files a complete citation under subject s as the form would: author 2,
// journal 2, key 2, volume 7, pages 10 to 20.
int32_t File(TestDatabase& db, int32_t s, const Stored& c) {
  catalog::CitationFiles f = db.files();
  catalog::SubjectRecord subject = db.GetSubject(s);
  catalog::CitationRecord r;
  r.author1 = 2;
  r.journal = 2;
  r.volume = "7";
  r.first_page = 10;
  r.last_page = 20;
  r.year = c.year;
  r.sentinel = c.sentinel ? 1 : 0;
  r.keywords[0] = 2;
  // The back link is taken from the subject as it stands before this citation is filed. On the
  // second call for a subject it therefore names the first citation, and on the third call the
  // second.
  r.previous_citation = subject.last_citation;
  r.subject = s;
  catalog::OtherAuthors others;
  others.codes[0] = c.other;
  catalog::Notes notes;
  notes.SetText(c.notes);
  catalog::TitleLines t;
  t.lines[0] = c.title;
  t.lines[1] = c.line2;
  // SaveCitation hands the new record number back through n. Saving has to come first, because
  // filing under the subject and indexing both need that number, and the caller gets it as the
  // result.
  int32_t n = 0;
  // The last member says whether there are notes at all, so the third citation, stored with an
  // empty string, counts as having none. r is copied here: from now on citation.record is the one
  // to pass on, as a change made to it while saving would not show in r.
  catalog::Citation citation{r, t, others, notes, !c.notes.empty()};
  catalog::SaveCitation(f, false, n, citation, true);
  catalog::FileUnderSubject(f, subject, s, n, citation.record);
  catalog::IndexCitation(f, catalog::IndexMode::kAdd, n, citation.others, citation.record);
  return n;
}

// A database with the tables the stored citations name and one subject
// holding three citations.
struct ThreeCitations {
  TestDatabase db;
  int32_t subject = 0;
  std::vector<int32_t> cits;
  // The order of these calls matters. Codes are given out from 2 upwards, so Smith is author 2,
  // Jones author 3, and Nature and genes are code 2 in their own tables, which are the numbers
  // File writes without looking them up. Another author added before Smith would make the stored
  // citations name the wrong person.
  ThreeCitations() {
    subject = db.AddSubject("Genetics");
    AddAuthor(db, "Smith, J.");
    AddAuthor(db, "Jones, K.");
    AddJournal(db, "Nature", "Nature");
    AddKeyPhrase(db, "genes");
    // The first citation has every optional part: a second title line, notes, the sentinel mark
    // and another author. The second has a title line and notes, the third just a title, so tests
    // can choose by position the case they need.
    cits.push_back(File(db, subject, {"First title", "second line", "first notes", 1990, true, 3}));
    cits.push_back(File(db, subject, {"Second title", "its line two", "second notes", 1991}));
    cits.push_back(File(db, subject, {"Third title", "", "", 1992}));
  }
};

// Blank-fills a title line to 80 characters, the form in which a line is stored when another
// follows it. s may hold at most 80 characters, since the subtraction is unsigned and would wrap
// for a longer one.
std::string Padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

// Up from the title wraps round to the end of the form, which is why seven steps upwards arrive at
// Year. The trailing blank lets the next key be appended directly.
const std::string kUpToYear = "Up Up Up Up Up Up Up ";  // from the title to Year

TEST(BrowseAndEdit, ShowsTheStoredCitationAndPagesBothWaysWithEndMessages) {
  ThreeCitations t;
  // The script stops with the browse form open, so the checks below read the screen as it was when
  // the keys ran out. Cells takes row, column and length; the values looked for are those File
  // stored, with codes turned back into names.
  RunEntry(t.db, "F3");
  auto& s = t.db.session;
  EXPECT_EQ(Cells(t.db, 3, 1, 11), "First title") << s.Dump();
  EXPECT_EQ(Cells(t.db, 4, 1, 11), "second line");
  EXPECT_EQ(Cells(t.db, 8, 19, 9), "Smith, J.");
  EXPECT_EQ(Cells(t.db, 8, 66, 1), "\x02");  // the sentinel mark
  EXPECT_EQ(Cells(t.db, 10, 56, 1), "X");    // et al.
  EXPECT_EQ(s.Attr(10, 56), 112);
  EXPECT_EQ(Cells(t.db, 10, 67, 3), "Yes");
  EXPECT_EQ(s.Attr(10, 67), 112);
  EXPECT_EQ(Cells(t.db, 12, 13, 6), "Nature");
  EXPECT_EQ(Cells(t.db, 14, 12, 1), "7");
  EXPECT_EQ(Cells(t.db, 14, 39, 2), "10");
  EXPECT_EQ(Cells(t.db, 14, 60, 2), "20");
  EXPECT_EQ(Cells(t.db, 14, 73, 4), "1990");
  EXPECT_EQ(Cells(t.db, 16, 8, 5), "genes");
  EXPECT_NE(s.Row(1).find("Genetics"), std::string::npos);
  EXPECT_NE(s.Row(24).find("F5 Show Notes          F6 Enter Notes"), std::string::npos);

  // Paging past either end brings a message and does not wrap round. The last case closes that
  // message with Esc and finds the third citation still shown.
  struct Case {
    const char* keys;
    const char* shown;  // title on row 3, or the message
  } cases[] = {
      {"F3 PgUp", "This is the first record"},  {"F3 PgDn PgDn", "Third title"},
      {"F3 PgDn PgDn PgUp", "Second title"},    {"F3 PgDn PgDn PgDn", "This is the last record"},
      {"F3 PgDn PgDn PgDn Esc", "Third title"},
  };
  for (const Case& c : cases) {
    // A new database for each script, so that no case starts from what an earlier one left behind.
    ThreeCitations u;
    RunEntry(u.db, c.keys);
    EXPECT_TRUE(u.db.session.ScreenContains(c.shown)) << c.keys << "\n" << u.db.session.Dump();
  }

  // A subject without citations has nothing to browse, so F3 answers with a message.
  TestDatabase empty;
  empty.AddSubject("Genetics");
  RunEntry(empty, "F3");
  EXPECT_TRUE(empty.session.ScreenContains("There are no records in this heading")) << empty.session.Dump();
}

TEST(BrowseAndEdit, AnEditFiledWithF10IsStoredAndReindexed) {
  // Three Enters pass the three title lines and reach First Author. There CtrlBksp empties the
  // field, the new name is typed and Enter moves to Second Author; two Ups go back to the title,
  // from where kUpToYear counts.
  ThreeCitations t;
  // Year changed, first author changed to Jones (code 3) on the first citation.
  RunEntry(t.db, "F3 Enter Enter Enter CtrlBksp \"jones k\" Enter Up Up " + kUpToYear + "CtrlBksp \"2001\" F10");
  // Read back from the file, so this proves the filing and not merely what the form shows. The
  // link to the second citation and the subject must come through an edit unchanged, or the
  // subject's chain would break here.
  catalog::CitationRecord r = Cit(t.db, t.cits[0]);
  EXPECT_EQ(r.year, 2001) << t.db.session.Dump();
  EXPECT_EQ(r.author1, 3);
  EXPECT_EQ(r.next_citation, t.cits[1]);
  EXPECT_EQ(r.subject, t.subject);
  // Its chains are the ones it had.
  EXPECT_EQ(Continuation(t.db, r.first_title_continuation).text.str(), "second line");
  EXPECT_EQ(Continuation(t.db, r.first_notes).text.str(), "first notes");
  // Shown again after filing.
  EXPECT_EQ(Cells(t.db, 14, 73, 4), "2001") << t.db.session.Dump();
  EXPECT_EQ(Checked(t.db), "");  // .CAX now holds code 3, not 2, for it
}

TEST(BrowseAndEdit, UnsavedChangesAreDroppedOnPagingAndAskedAboutOnEsc) {
  // The Enter after 2001 completes the Year field before the page key is pressed. Paging then goes
  // on without a question, and the file still has 1990.
  ThreeCitations t;
  RunEntry(t.db, "F3 " + kUpToYear + "CtrlBksp \"2001\" Enter PgDn");
  EXPECT_EQ(Cells(t.db, 3, 1, 12), "Second title") << t.db.session.Dump();
  EXPECT_EQ(Cit(t.db, t.cits[0]).year, 1990);

  ThreeCitations ask;
  RunEntry(ask.db, "F3 " + kUpToYear + "CtrlBksp \"2001\" Enter Esc");
  EXPECT_TRUE(ask.db.session.ScreenContains("Exit without saving? (Y/N)")) << ask.db.session.Dump();

  ThreeCitations back;
  // Answering n returns to the form with the change still pending, so the second Esc asks again
  // and y leaves for the subject list.
  RunEntry(back.db, "F3 " + kUpToYear + "CtrlBksp \"2001\" Enter Esc \"n\" Esc \"y\"");
  EXPECT_TRUE(back.db.session.ScreenContains(" Subjects ")) << back.db.session.Dump();
  EXPECT_EQ(Cit(back.db, back.cits[0]).year, 1990);

  // Only the other authors changed: no question, nothing saved.
  ThreeCitations others;
  // Five Enters lead to the et al. field and the sixth opens the other-authors screen, because the
  // field holds X. Smith is typed over Jones there and F10 takes the list back to the form, which
  // Esc then leaves.
  RunEntry(others.db, "F3 Enter Enter Enter Enter Enter Enter CtrlBksp \"smith j\" Enter F10 Esc");
  EXPECT_TRUE(others.db.session.ScreenContains(" Subjects ")) << others.db.session.Dump();
  EXPECT_FALSE(others.db.session.ScreenContains("Exit without saving?"));
  // The other authors sit in a record of their own in the citation file. Its byte offset is the
  // record number times the record length, as record 0 starts the file. Slot 0 would hold 2 if
  // Smith had been saved.
  std::vector<uint8_t> cit = others.db.session.ReadFile("TEST.CIT");
  catalog::OtherAuthorsRecord o;
  o.Load(cit.data() +
         static_cast<size_t>(Cit(others.db, others.cits[0]).other_authors) * catalog::kCitationRecordLength);
  EXPECT_EQ(o.authors.codes[0], 3);
  EXPECT_EQ(Checked(others.db), "");
}

TEST(BrowseAndEdit, NotesEditedWithF6AreFiledIntoTheirOwnChain) {
  ThreeCitations t;
  catalog::CitationRecord before = Cit(t.db, t.cits[0]);
  // The cursor starts before the existing notes, so the typed word lands in front of them. The
  // first F10 keeps the notes and returns to the form; the second files the citation. The chain
  // must start at the same record as before.
  RunEntry(t.db, "F3 F6 \"New \" F10 F10");
  catalog::CitationRecord after = Cit(t.db, t.cits[0]);
  EXPECT_EQ(after.first_notes, before.first_notes) << t.db.session.Dump();
  EXPECT_EQ(Continuation(t.db, after.first_notes).text.str(), "New first notes");
  EXPECT_EQ(Checked(t.db), "");

  // PgUp leaves the notes screen without keeping what was typed.
  ThreeCitations drop;
  // The F10 here files the form after the notes screen was left, so a text wrongly kept by PgUp
  // would reach the file and show up below.
  RunEntry(drop.db, "F3 F6 \"New \" PgUp F10");
  EXPECT_EQ(Continuation(drop.db, Cit(drop.db, drop.cits[0]).first_notes).text.str(), "first notes");
  EXPECT_EQ(Checked(drop.db), "");

  ThreeCitations none;
  // Two PgDn reach the third citation, the one stored without notes.
  RunEntry(none.db, "F3 PgDn PgDn F5");
  EXPECT_TRUE(none.db.session.ScreenContains("There is no comment for this record")) << none.db.session.Dump();
}

TEST(BrowseAndEdit, TheSentinelFieldShowsYWhileEdited) {
  // Leaving the other-authors screen puts the form on Notes, the field after et al., so one more
  // Enter arrives at the sentinel field. At rest that field shows the mark with code 2; under the
  // cursor it shows the letter that can be typed.
  ThreeCitations t;
  // Field 6 holds X: Enter there opens the other-authors screen, Esc comes back.
  RunEntry(t.db, "F3 Enter Enter Enter Enter Enter Enter Esc Enter");
  EXPECT_EQ(Cells(t.db, 8, 66, 1), "Y") << t.db.session.Dump();
  EXPECT_EQ(t.db.session.Attr(8, 66), 112);
}

TEST(BrowseAndDelete, DeletesAlongTheChainUntilTheLastRecord) {
  ThreeCitations t;
  // The first Y deletes the first citation and the browser moves to the second. N keeps that one
  // in view, so the next F10 asks about it again; the last two answers delete the second and the
  // third.
  RunEntry(t.db, "Del F10 \"Y\" F10 \"N\" F10 \"Y\" F10 \"Y\"");
  auto& s = t.db.session;
  EXPECT_TRUE(s.ScreenContains("That was the last record")) << s.Dump();
  catalog::SubjectRecord subject = Subject(t.db, t.subject);
  EXPECT_EQ(subject.first_citation, 0);
  EXPECT_EQ(subject.last_citation, 0);
  // Every record of the three citations is free again.
  std::vector<uint8_t> cit = s.ReadFile("TEST.CIT");
  // Record 0 is the file's header and is not counted as free, hence the minus one. The three
  // citations took 4, 3 and 1 records, so 8 of the 9 records should be free.
  int32_t records = static_cast<int32_t>(cit.size() / catalog::kCitationRecordLength);
  EXPECT_EQ(platform::le::GetI32(cit.data() + 4), records - 1);
  EXPECT_EQ(Checked(t.db), "");

  // Deleting the middle one relinks its neighbours.
  ThreeCitations mid;
  // PgDn selects the second citation. After its deletion the browser shows the third, whose back
  // link must now name the first.
  RunEntry(mid.db, "Del PgDn F10 \"Y\"");
  EXPECT_EQ(Cells(mid.db, 3, 1, 11), "Third title") << mid.db.session.Dump();
  EXPECT_EQ(Chain(mid.db, mid.subject), (std::vector<int32_t>{mid.cits[0], mid.cits[2]}));
  EXPECT_EQ(Cit(mid.db, mid.cits[2]).previous_citation, mid.cits[0]);
  EXPECT_EQ(Checked(mid.db), "");

  ThreeCitations ends;
  RunEntry(ends.db, "Del PgUp");
  EXPECT_TRUE(ends.db.session.ScreenContains("This is the first record")) << ends.db.session.Dump();
  EXPECT_NE(ends.db.session.Row(25).find("<F10> Delete"), std::string::npos);
}

TEST(CutBuffer, CutFromABrowsePastedIntoANewFormAndFiled) {
  ThreeCitations t;
  // F7 copies the shown citation and leaves it in place, so the subject has four citations after
  // the paste is filed. Esc returns to the subject list, where Ins opens the blank form that F8
  // fills.
  RunEntry(t.db, "F3 F7 Esc Ins F8 F10");
  auto& s = t.db.session;
  std::vector<int32_t> chain = Chain(t.db, t.subject);
  ASSERT_EQ(chain.size(), 4u) << s.Dump();
  catalog::CitationRecord copy = Cit(t.db, chain[3]);
  catalog::CitationRecord original = Cit(t.db, t.cits[0]);
  EXPECT_EQ(copy.title.str(), Padded("First title"));  // a later line follows
  EXPECT_EQ(copy.year, 1990);
  EXPECT_EQ(copy.sentinel, 1);
  EXPECT_EQ(copy.author1, 2);
  EXPECT_EQ(copy.journal, 2);
  EXPECT_EQ(copy.keywords[0], 2);
  EXPECT_EQ(copy.previous_citation, t.cits[2]);
  EXPECT_EQ(copy.subject, t.subject);
  // Its own title continuation and notes; the other authors are not carried.
  ASSERT_NE(copy.first_title_continuation, 0);
  // The copy needs continuation records of its own. If both citations shared a chain, editing or
  // deleting one would damage the other.
  EXPECT_NE(copy.first_title_continuation, original.first_title_continuation);
  EXPECT_EQ(Continuation(t.db, copy.first_title_continuation).text.str(), "second line");
  ASSERT_NE(copy.first_notes, 0);
  EXPECT_NE(copy.first_notes, original.first_notes);
  EXPECT_EQ(Continuation(t.db, copy.first_notes).text.str(), "first notes");
  EXPECT_EQ(copy.other_authors, 0);
  EXPECT_EQ(Checked(t.db), "");
}

TEST(CutBuffer, EmptyBufferOverwriteQuestionAndMark) {
  TestDatabase db;
  db.AddSubject("Genetics");
  RunEntry(db, "Ins F8");
  EXPECT_TRUE(db.session.ScreenContains("There is no record to paste")) << db.session.Dump();

  ThreeCitations twice;
  RunEntry(twice.db, "F3 F7 PgDn F7");
  EXPECT_TRUE(twice.db.session.ScreenContains("Overwrite current data in the Cut Buffer? (Y/N)"))
      << twice.db.session.Dump();

  // N keeps the first citation in the buffer; the mark stays on row 24.
  ThreeCitations keep;
  // After N the buffer still holds the first citation although the second was on the screen, which
  // the paste into a new form shows.
  RunEntry(keep.db, "F3 F7 PgDn F7 \"N\" Esc Ins F8");
  EXPECT_EQ(Cells(keep.db, 3, 1, 11), "First title") << keep.db.session.Dump();
  EXPECT_EQ(Cells(keep.db, 24, 71, 10), "Cut Buffer");
  EXPECT_EQ(keep.db.session.Attr(24, 71), 112);

  // Cut from the delete browse too.
  ThreeCitations del;
  RunEntry(del.db, "Del PgDn F7 Esc Ins F8");
  EXPECT_EQ(Cells(del.db, 3, 1, 12), "Second title") << del.db.session.Dump();
}

TEST(CutBuffer, PastingOverAStoredCitationReusesItsOwnRecords) {
  // The source and the target both have one title continuation and one notes record. The pasted
  // text therefore fits the records the second citation already owns, and the file must not grow.
  // Its place between the first and third citations stays as well.
  ThreeCitations t;
  int32_t records = RecordsIn(t.db, "TEST.CIT", catalog::kCitationRecordLength);
  catalog::CitationRecord before = Cit(t.db, t.cits[1]);
  RunEntry(t.db, "F3 F7 PgDn F8 F10");
  catalog::CitationRecord after = Cit(t.db, t.cits[1]);
  EXPECT_EQ(after.title.str(), Padded("First title")) << t.db.session.Dump();
  EXPECT_EQ(after.year, 1990);
  EXPECT_EQ(after.first_title_continuation, before.first_title_continuation);
  EXPECT_EQ(after.first_notes, before.first_notes);
  EXPECT_EQ(Continuation(t.db, after.first_title_continuation).text.str(), "second line");
  EXPECT_EQ(Continuation(t.db, after.first_notes).text.str(), "first notes");
  EXPECT_EQ(after.next_citation, t.cits[2]);
  EXPECT_EQ(after.previous_citation, t.cits[0]);
  EXPECT_EQ(RecordsIn(t.db, "TEST.CIT", catalog::kCitationRecordLength), records);
  EXPECT_EQ(Checked(t.db), "");
}

TEST(CitationEntry, F9RunsSubjectEntryAndTheWalkStartsAgainAtTheTop) {
  // Down into Child's level, F9, delete Child in Subject Entry, come back.
  const std::string keys = "Enter F9 Esc Enter Del \"Y\" Esc";
  // The same keys run twice. The first run stops at the message on returning; the second closes it
  // with one more Esc, so that the subject windows can be checked.
  for (bool closed : {false, true}) {
    TestDatabase db;
    int32_t top = db.AddSubject("Top");
    int32_t child = db.AddSubject("Child", 2, top);
    db.MakeLevel(top, {child});
    RunEntry(db, keys + (closed ? " Esc" : ""));
    auto& s = db.session;
    if (!closed) {
      EXPECT_TRUE(s.ScreenContains("You are back in Citation Entry")) << s.Dump();
      continue;
    }
    EXPECT_NE(s.Row(1).find(" Subjects "), std::string::npos) << s.Dump();
    EXPECT_NE(s.Row(2).find("Top"), std::string::npos);
    EXPECT_EQ(s.Row(2).find('\x1A'), std::string::npos);   // no sub-level left
    EXPECT_EQ(s.Row(1).find(" Top "), std::string::npos);  // no level-2 window is left
    EXPECT_FALSE(s.ScreenContains("Child"));
    EXPECT_NE(s.Row(25).find("F9 New Subj."), std::string::npos);
    EXPECT_EQ(Checked(db), "");
  }

  TestDatabase now;
  now.AddSubject("Top");
  RunEntry(now, "F9");
  EXPECT_TRUE(now.session.ScreenContains("You are now in Subject Entry")) << now.session.Dump();
}

TEST(CitationEntry, NeedsADatabaseAndSubjects) {
  TestDatabase db;
  db.CloseAll();
  // Runs the program with just the menu key, after the database was closed, so Citation Entry is
  // chosen while no database is picked.
  db.session.Run(quillery::Main, "\"3\"");
  EXPECT_TRUE(db.session.ScreenContains("Please select a database with")) << db.session.Dump();
  EXPECT_TRUE(db.session.ScreenContains("the 'Pick Database' menu option"));

  TestDatabase empty;
  RunEntry(empty, "");
  EXPECT_TRUE(empty.session.ScreenContains("Please enter some subject headings")) << empty.session.Dump();
  EXPECT_TRUE(empty.session.ScreenContains("with the Subject Entry option of the Main Menu"));

  TestDatabase one;
  one.AddSubject("Top");
  RunEntry(one, "");
  EXPECT_NE(one.session.Row(25).find("<Ins> Citation"), std::string::npos) << one.session.Dump();
  EXPECT_EQ(Cells(one, 24, 1, 11), "Using: TEST");
}

TEST(CitationEntry, F1InAFormReturnsToTheMainMenu) {
  ThreeCitations t;
  // No question about saving comes in either run: the browsed citation is unchanged, and the new
  // form further down has no first author.
  RunEntry(t.db, "F3 Enter Enter Enter F1");
  EXPECT_TRUE(t.db.session.ScreenContains("Nimbrel Quillery System")) << t.db.session.Dump();
  TestDatabase db;
  db.AddSubject("Top");
  RunEntry(db, "Ins Enter Enter Enter F1");
  EXPECT_TRUE(db.session.ScreenContains("Nimbrel Quillery System")) << db.session.Dump();
}

// F1 in a screen that Citation Entry opened closes every screen up to the main
// menu: the Subject Entry that F9 runs (after its closing message), the delete
// browser.
TEST(CitationEntry, F1FromANestedScreenReturnsToTheMainMenu) {
  // In the first script one Esc closes the opening message of Subject Entry, F1 leaves it, and the
  // last Esc closes the message on returning.
  for (const char* keys : {"F9 Esc F1 Esc", "Del F1"}) {
    ThreeCitations t;
    RunEntry(t.db, keys);
    EXPECT_TRUE(t.db.session.ScreenContains("Nimbrel Quillery System")) << keys << "\n" << t.db.session.Dump();
  }
}

}  // namespace
