// The new-citation form as a user fills it: names, codes and pick lists,
// entries added on request, the range and order checks, the other-authors
// screen, notes and the required fields.
#include "quillery/citations/citation_form.h"

#include <gtest/gtest.h>

#include "core/catalog/keys.h"
#include "tests/quillery/citations/entry_fixture.h"

namespace {

using namespace entry_test;

// Expected form of a stored title line that has a line after it. The last line of a title is
// compared without this filling. s must not be longer than 80 characters.
std::string Padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

// Leading blanks, a minus sign and leading zeros are accepted. A trailing blank, an underscore or
// a lone minus makes the whole text fail, and a number outside -32768 to 32767 is refused, not
// wrapped round.
TEST(CitationForm, NumbersConvertAsSixteenBitDecimals) {
  struct Case {
    const char* text;
    bool converts;
    int16_t value;
  } cases[] = {
      {"0", true, 0},           {"  42", true, 42},  {"32767", true, 32767}, {"32768", false, 0},
      {"-32768", true, -32768}, {"99999", false, 0}, {"12 ", false, 0},      {"1_2", false, 0},
      {"", false, 0},           {"   ", false, 0},   {"-", false, 0},        {"007", true, 7},
  };
  for (const Case& c : cases) {
    int16_t v = 0;
    EXPECT_EQ(catalog::TextToInteger16(c.text, &v), c.converts) << "\"" << c.text << "\"";
    // The value is compared just for texts that convert; the test asks nothing of v after a
    // failure.
    if (c.converts) {
      EXPECT_EQ(v, c.value) << "\"" << c.text << "\"";
    }
  }
}

TEST(CitationForm, NewAuthorJournalAndKeyAddedOnRequestAndTheCitationFiled) {
  // The author, journal and key tables start without entries, so each name typed is unknown and
  // brings the question whether to add it. A journal also asks for its full name, which is why
  // that line of the script has a second text after the Y.
  TestDatabase db;
  int32_t subject = db.AddSubject("Genetics");
  RunEntry(db,
           "Ins \"A study of things\"" + kTitleDone +  //
               "\"smith, j.\" Enter \"Y\" "            // not in the table: added as code 2
               "Enter Enter Enter Enter "              // second author, et al., notes, sentinel
               "\"J Biol\" Enter \"Y\" \"Journal of Biology\" Enter "
               "\"12(3)\" Enter \"45\" Enter \"52\" Enter \"1994\" Enter "
               "\"genes\" Enter \"Y\" F10");
  auto& s = db.session;
  // The next blank form is open under the same subject.
  EXPECT_NE(s.Row(1).find("Genetics"), std::string::npos) << s.Dump();
  // An empty title row shows that the filed citation was cleared from the form.
  EXPECT_EQ(Cells(db, 3, 1, 20), std::string(20, ' '));

  // The first entry of a table goes into record 1 and gets code 2, one more than its record
  // number. The name is stored as typed; only the lookup ignores case and punctuation.
  catalog::AuthorRecord au = Author(db, 1);
  EXPECT_EQ(au.status, 1);
  EXPECT_EQ(au.code, 2);
  EXPECT_EQ(au.name.str(), "smith, j.");
  catalog::JournalRecord jn = Journal(db, 1);
  EXPECT_EQ(jn.code, 2);
  EXPECT_EQ(jn.abbreviation.str(), "J Biol");
  EXPECT_EQ(jn.full_name.str(), "Journal of Biology");
  EXPECT_EQ(Key(db, 1).phrase.str(), "genes");
  EXPECT_EQ(Key(db, 1).code, 2);

  std::vector<int32_t> chain = Chain(db, subject);
  // Stops the test when nothing was filed, since chain[0] is read next.
  ASSERT_EQ(chain.size(), 1u);
  catalog::CitationRecord r = Cit(db, chain[0]);
  EXPECT_EQ(r.title.str(), "A study of things");
  EXPECT_EQ(r.first_title_continuation, 0);
  EXPECT_EQ(r.author1, 2);
  EXPECT_EQ(r.author2, 0);
  EXPECT_EQ(r.other_authors, 0);
  EXPECT_EQ(r.journal, 2);
  EXPECT_EQ(r.volume.str(), "12(3)");
  EXPECT_EQ(r.first_page, 45);
  EXPECT_EQ(r.last_page, 52);
  EXPECT_EQ(r.year, 1994);
  EXPECT_EQ(r.keywords[0], 2);
  EXPECT_EQ(r.first_notes, 0);
  EXPECT_EQ(r.subject, subject);
  EXPECT_EQ(r.sentinel, 0);
  // One main record only: no continuation of any kind.
  EXPECT_EQ(RecordsIn(db, "TEST.CIT", catalog::kCitationRecordLength), 2);
  EXPECT_EQ(Subject(db, subject).last_citation, chain[0]);
  EXPECT_EQ(Checked(db), "");
}

TEST(CitationForm, AuthorsByNameByCodeAndByPickList) {
  TestDatabase db;
  int32_t subject = db.AddSubject("Genetics");
  // The authors are added in this order to get codes 2, 3 and 4, because the script below types
  // the 4 as a number.
  AddAuthor(db, "Adams, B.");                  // code 2
  int16_t smith = AddAuthor(db, "Smith, J.");  // code 3
  int16_t jones = AddAuthor(db, "Jones, K.");  // code 4
  int16_t journal = AddJournal(db, "Nature", "Nature");
  // Three ways to name an entry: the typed name matches the stored one without its punctuation,
  // the 4 is found as a code, and F2 opens the list at the typed fragment, from which Enter picks
  // Nature.
  RunEntry(db, "Ins \"Title\"" + kTitleDone +
                   "\"smith j\" Enter "            // by name key SMITHJ
                   "\"4\" Enter Enter Enter "      // second author by code
                   "\"y\" Enter "                  // sentinel
                   "F2 \"NA\" Enter Enter Enter "  // journal picked from the list
                   "\"1\" Enter \"3\" Enter Enter \"1990\" Enter F10");
  std::vector<int32_t> chain = Chain(db, subject);
  ASSERT_EQ(chain.size(), 1u) << db.session.Dump();
  catalog::CitationRecord r = Cit(db, chain[0]);
  EXPECT_EQ(r.author1, smith);
  EXPECT_EQ(r.author2, jones);
  EXPECT_EQ(r.journal, journal);
  EXPECT_EQ(r.sentinel, 1);
  EXPECT_EQ(r.first_page, 3);
  // Nothing was added to the tables.
  EXPECT_EQ(RecordsIn(db, "TEST.AU", catalog::kAuthorRecordLength), 4);
  EXPECT_EQ(Checked(db), "");

  // The pick list on an author field lists authors from the fragment on.
  TestDatabase other;
  other.AddSubject("Genetics");
  AddAuthor(other, "Adams, B.");
  AddAuthor(other, "Smith, J.");
  // The fragment S makes the list begin at Smith, so Adams, earlier in the alphabet, is not on its
  // first row.
  RunEntry(other, "Ins" + kTitleDone + "F2 \"S\" Enter");
  EXPECT_TRUE(other.session.ScreenContains(" Authors ")) << other.session.Dump();
  EXPECT_NE(other.session.Row(2).find("Smith, J."), std::string::npos) << other.session.Dump();
}

TEST(CitationForm, ANumberIsACodeOnlyWhenTheCodeIndexHoldsIt) {
  TestDatabase db;
  db.AddSubject("Genetics");
  // The name consists of digits on purpose. The one code in the table is 2, so the lookup by code
  // fails for 12 and the lookup by name has to follow.
  AddAuthor(db, "12");  // named 12, code 2
  // 12 is no code: it is found as the name, not offered for adding.
  RunEntry(db, "Ins" + kTitleDone + "\"12\" Enter");
  EXPECT_FALSE(db.session.ScreenContains("is not in the")) << db.session.Dump();
  // The highlight on row 10 shows that the form accepted the entry and moved on.
  EXPECT_EQ(db.session.Attr(10, 19), 112) << db.session.Dump();  // on to Second Author
  EXPECT_EQ(RecordsIn(db, "TEST.AU", catalog::kAuthorRecordLength), 2);
  EXPECT_EQ(Checked(db), "");
}

TEST(CitationForm, NewCodesSkipCodesInUseAndStopAt32767) {
  TestDatabase db;
  db.AddSubject("Genetics");
  AddAuthor(db, "Old, A.", 3);  // record 1 holds code 3: the rule's code 3 is taken
  RunEntry(db, "Ins \"T\"" + kTitleDone + "\"New, B.\" Enter \"Y\" Enter Enter Enter Enter \"9\" Enter");
  // The new author goes into record 2, for which the rule of record number plus one gives 3. That
  // code is taken, so the search goes on to 4.
  EXPECT_EQ(Author(db, 2).code, 4) << db.session.Dump();
  EXPECT_EQ(Author(db, 2).name.str(), "New, B.");
  EXPECT_EQ(Checked(db), "");

  // A table of 32767 records has no code left: nothing is added.
  TestDatabase full;
  full.AddSubject("Genetics");
  // The files are closed before the table is changed on disk, and the script opens the database
  // again through kOpen.
  full.CloseAll();
  std::vector<uint8_t> au = full.session.ReadFile("TEST.AU");
  // Enlarges the table with zero records to 32767, counting record 0. The next entry would be
  // record 32767 and need code 32768, one more than a 16-bit code can hold.
  au.resize(static_cast<size_t>(32767) * catalog::kAuthorRecordLength, 0);
  full.session.WriteFile("TEST.AU", au);
  full.session.Run(quillery::Main, kOpen + "Ins \"T\"" + kTitleDone + "\"New, B.\" Enter \"Y\"");
  EXPECT_TRUE(full.session.ScreenContains("The author table has no free code up to 32767.")) << full.session.Dump();
  EXPECT_TRUE(full.session.ScreenContains("Nothing was added."));
  // The size is compared with the enlarged table, so even a single appended record would be
  // noticed.
  EXPECT_EQ(full.session.ReadFile("TEST.AU").size(), au.size());
}

TEST(CitationForm, JournalFullNamePromptRepeatsWhenEmptyAndEscAbandonsTheAddition) {
  // A journal is added only once its full name has been given. With the prompt abandoned, the
  // table must still have its header record alone.
  TestDatabase db;
  db.AddSubject("Genetics");
  AddAuthor(db, "Smith, J.");
  // Esc on the empty prompt asks again; Esc after typing gives up.
  RunEntry(db, "Ins \"T\"" + kTitleDone + "\"2\" Enter Enter Enter Enter Enter " +
                   "\"J Cell\" Enter \"Y\" Esc \"Journal\" Esc");
  auto& s = db.session;
  EXPECT_TRUE(s.ScreenContains("Conversion error for Journal J Cell")) << s.Dump();
  EXPECT_EQ(RecordsIn(db, "TEST.Jnl", catalog::kJournalRecordLength), 1);
  EXPECT_EQ(Checked(db), "");

  // The journal keeps code 0: filing reports it.
  TestDatabase again;
  // Here a second Esc closes the error message and F10 tries to file. The abbreviation is still in
  // the field, but without a code it does not count as a journal.
  again.AddSubject("Genetics");
  AddAuthor(again, "Smith, J.");
  RunEntry(again, "Ins \"T\"" + kTitleDone + "\"2\" Enter Enter Enter Enter Enter " +
                      "\"J Cell\" Enter \"Y\" \"Journal\" Esc Esc F10");
  EXPECT_TRUE(again.session.ScreenContains("Please enter the journal source.")) << again.session.Dump();

  // The abbreviation is cut to 20 characters before the lookup.
  TestDatabase cut;
  // The stored abbreviation has exactly 20 letters and the script types 25, A to Y. The lookup
  // succeeds because the last five are dropped first.
  cut.AddSubject("Genetics");
  AddJournal(cut, "ABCDEFGHIJKLMNOPQRST", "Long");
  AddAuthor(cut, "Smith, J.");
  RunEntry(cut, "Ins \"T\"" + kTitleDone + "\"2\" Enter Enter Enter Enter Enter \"ABCDEFGHIJKLMNOPQRSTUVWXY\" Enter");
  EXPECT_FALSE(cut.session.ScreenContains("is not in the")) << cut.session.Dump();
  EXPECT_EQ(cut.session.Attr(14, 12), 112) << cut.session.Dump();  // on to Volume
}

TEST(CitationForm, AnswerNoLeavesTheNameForCorrection) {
  TestDatabase db;
  db.AddSubject("Genetics");
  // The script ends right after the N, so the checks see where the cursor went: still on First
  // Author, with the text left to correct.
  RunEntry(db, "Ins \"T\"" + kTitleDone + "\"Nobody\" Enter \"N\"");
  auto& s = db.session;
  // Still on First Author with the text as typed.
  EXPECT_EQ(Cells(db, 8, 19, 6), "Nobody") << s.Dump();
  EXPECT_EQ(s.Attr(8, 19), 112);
  EXPECT_EQ(RecordsIn(db, "TEST.AU", catalog::kAuthorRecordLength), 1);
  EXPECT_EQ(Checked(db), "");
}

TEST(CitationForm, PageAndYearRangesAndPageOrder) {
  // Each script begins at Beginning Pg. and ends on a value that is refused. An end page of 10
  // after a start page of 12 fails the order check.
  struct Case {
    const char* keys;  // typed from Beginning Pg. on
    const char* message;
  } cases[] = {
      {"Enter", "Please enter a page number  between 1 and 32768"},  // "0" shown on a new form
      {"\"99999\" Enter", "Please enter a page number  between 1 and 32768"},
      {"\"12\" Enter \"10\" Enter", "The last page is smaller than the first page"},
      {"\"12\" Enter Enter \"2100\" Enter", "Please enter a year  between 1 and 2100"},
      {"\"12\" Enter Enter \"0\" Enter", "Please enter a year  between 1 and 2100"},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    db.AddSubject("Genetics");
    // Seven Enters pass the fields from First Author to Volume. They may be left empty here,
    // because required fields are checked when the form is filed and not while moving through it.
    RunEntry(db, "Ins" + kTitleDone + "Enter Enter Enter Enter Enter Enter Enter " + c.keys);
    std::string message = c.message;
    // Two blanks in an expected message mark where the box breaks it into lines. The halves are
    // looked for separately, as on the screen they are not next to each other.
    size_t gap = message.find("  ");
    std::string first = gap == std::string::npos ? message : message.substr(0, gap);
    EXPECT_TRUE(db.session.ScreenContains(first)) << c.keys << "\n" << db.session.Dump();
    if (gap != std::string::npos) {
      EXPECT_TRUE(db.session.ScreenContains(message.substr(gap + 2))) << c.keys;
    }
    EXPECT_EQ(Checked(db), "") << c.keys;
  }
  // Accepted: year 2099, last page 0 with first page 12.
  TestDatabase db;
  int32_t subject = db.AddSubject("Genetics");
  AddAuthor(db, "Smith, J.");
  AddJournal(db, "Nature", "Nature");
  // The Enter after the 12 leaves Ending Pg. at 0. That stands for no last page, so the order
  // check must not refuse it for being smaller than 12. The year 2099 is the highest accepted
  // here; 2100 is refused above.
  RunEntry(db, "Ins \"T\"" + kTitleDone + "\"2\" Enter Enter Enter Enter Enter \"2\" Enter \"7\" Enter " +
                   "\"12\" Enter Enter \"2099\" Enter F10");
  std::vector<int32_t> chain = Chain(db, subject);
  ASSERT_EQ(chain.size(), 1u) << db.session.Dump();
  EXPECT_EQ(Cit(db, chain[0]).first_page, 12);
  EXPECT_EQ(Cit(db, chain[0]).last_page, 0);
  EXPECT_EQ(Cit(db, chain[0]).year, 2099);
  EXPECT_EQ(Checked(db), "");
}

TEST(CitationForm, RequiredFieldsReportedInOrderOnF10) {
  // Each script fills the fields before the one reported, then files.
  const std::string author = "\"2\" Enter Enter Enter Enter Enter ";
  // The first page needs CtrlBksp in its script: Enter on the 0 shown there would bring the range
  // message, while an emptied field can be passed and is reported when filing.
  struct Case {
    std::string keys;
    const char* message;
    int row, col;  // where the cursor's field is afterwards
  } cases[] = {
      {"F10", "Please enter a title", 3, 1},
      {"\"T\" F10", "Please enter at least the first author", 8, 19},
      {"\"T\"" + kTitleDone + author + "F10", "Please enter the journal source.", 12, 13},
      {"\"T\"" + kTitleDone + author + "\"2\" Enter F10", "Please enter the volume number.", 14, 12},
      {"\"T\"" + kTitleDone + author + "\"2\" Enter \"7\" Enter CtrlBksp Enter F10",
       "Please enter at least the first page", 14, 39},
      {"\"T\"" + kTitleDone + author + "\"2\" Enter \"7\" Enter \"5\" Enter F10",
       "Please enter the year of publication.", 14, 73},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    db.AddSubject("Genetics");
    AddAuthor(db, "Smith, J.");
    AddJournal(db, "Nature", "Nature");
    // This run stops while the message is on the screen. The second database repeats the keys,
    // closes the message and types a letter to find out which field is active.
    RunEntry(db, "Ins " + c.keys);
    EXPECT_TRUE(db.session.ScreenContains(c.message)) << c.keys << "\n" << db.session.Dump();
    // After the message the form goes on at the field named.
    TestDatabase again;
    again.AddSubject("Genetics");
    AddAuthor(again, "Smith, J.");
    AddJournal(again, "Nature", "Nature");
    RunEntry(again, "Ins " + c.keys + " Esc \"Q\"");
    // In the title the typed letter itself is looked for; for the other fields the highlight at
    // the expected position is enough.
    if (c.row == 3) {
      EXPECT_EQ(Cells(again, 3, 1, 1), "Q") << c.keys << "\n" << again.session.Dump();
    } else {
      EXPECT_EQ(again.session.Attr(c.row, c.col), 112) << c.keys << "\n" << again.session.Dump();
    }
    // Just the header record: a refused filing must leave nothing in the citation file.
    EXPECT_EQ(RecordsIn(again, "TEST.CIT", catalog::kCitationRecordLength), 1);
    EXPECT_EQ(Checked(again), "") << c.keys;
  }
}

TEST(CitationForm, TitleOnThreeLinesKeepsABlankMiddleLine) {
  // The second Enter passes an empty row. It has to be stored as a record of 80 blanks, because
  // dropping it would turn the third line into the second.
  TestDatabase db;
  int32_t subject = db.AddSubject("Genetics");
  AddAuthor(db, "Smith, J.");
  AddJournal(db, "Nature", "Nature");
  const std::string rest = "\"2\" Enter Enter Enter Enter Enter \"2\" Enter \"7\" Enter \"5\" Enter Enter \"1990\" F10";
  RunEntry(db, "Ins \"First line\" Enter Enter \"Third line\" Enter " + rest);
  std::vector<int32_t> chain = Chain(db, subject);
  ASSERT_EQ(chain.size(), 1u) << db.session.Dump();
  catalog::CitationRecord r = Cit(db, chain[0]);
  EXPECT_EQ(r.title.str(), Padded("First line"));
  ASSERT_NE(r.first_title_continuation, 0);
  catalog::ContinuationRecord line2 = Continuation(db, r.first_title_continuation);
  EXPECT_EQ(line2.kind, catalog::kKindTitleContinuation);
  EXPECT_EQ(line2.text.str(), std::string(80, ' '));
  // The blank line links on to the third line. A chain that ended here would lose the rest of the
  // title.
  ASSERT_NE(line2.next_link, 0);
  EXPECT_EQ(Continuation(db, line2.next_link).text.str(), "Third line");
  EXPECT_EQ(Checked(db), "");

  // A title that fills the area's last cell is kept, whatever key filled it.
  TestDatabase full;
  int32_t s2 = full.AddSubject("Genetics");
  AddAuthor(full, "Smith, J.");
  AddJournal(full, "Nature", "Nature");
  // Typed into the start of a third row of 79 cells, the D (code 68, the
  // scan code of F10) fills the last cell: the title is kept as after Enter.
  std::string last = std::string(74, 'w') + " abcd";
  // The third row gets 74 + 5 = 79 characters, and the D put in at its start moves them right to
  // fill all 80 cells. The full area moves on to First Author by itself, which is why no Enter
  // stands between the D and the author code.
  RunEntry(full, "Ins \"x\" Enter Enter \"" + last + "\" Home \"D\" " + rest);
  std::vector<int32_t> c2 = Chain(full, s2);
  ASSERT_EQ(c2.size(), 1u) << full.session.Dump();
  catalog::CitationRecord r2 = Cit(full, c2[0]);
  EXPECT_EQ(r2.title.str(), Padded("x"));
  ASSERT_NE(r2.first_title_continuation, 0);
  catalog::ContinuationRecord l2 = Continuation(full, r2.first_title_continuation);
  ASSERT_NE(l2.next_link, 0);
  EXPECT_EQ(Continuation(full, l2.next_link).text.str(), "D" + last);
  EXPECT_EQ(Checked(full), "");
}

TEST(CitationForm, EtAlOpensTheOtherAuthorsScreenAndEscKeepsTheOldOnes) {
  TestDatabase db;
  int32_t subject = db.AddSubject("Genetics");
  int16_t a = AddAuthor(db, "Smith, J.");
  int16_t b = AddAuthor(db, "Jones, K.");
  int16_t c3 = AddAuthor(db, "Brown, L.");
  AddJournal(db, "Nature", "Nature");
  const std::string rest = "Enter Enter \"2\" Enter \"7\" Enter \"5\" Enter Enter \"1990\" F10";
  // F10 keeps the list and returns to the form on Notes, so Up goes back to et al. and Enter opens
  // the screen again. The clearing done on that second visit is thrown away by Esc, and the first
  // list is what gets filed.
  RunEntry(db, "Ins \"T\"" + kTitleDone + "\"2\" Enter Enter " +
                   "\"x\" Enter "                                // the other-authors screen
                   "\"jones k\" Enter \"Brown, L.\" Enter F10 "  // authors 3 and 4
                   "Up Enter CtrlBksp Enter Esc "                // author 3 cleared, then Esc: kept as they were
                   + rest);
  std::vector<int32_t> chain = Chain(db, subject);
  ASSERT_EQ(chain.size(), 1u) << db.session.Dump();
  catalog::CitationRecord r = Cit(db, chain[0]);
  EXPECT_EQ(r.author1, a);
  ASSERT_NE(r.other_authors, 0);
  std::vector<uint8_t> cit = db.session.ReadFile("TEST.CIT");
  catalog::OtherAuthorsRecord o;
  // r.other_authors is a record number; times the record length it gives the byte offset in the
  // file.
  o.Load(cit.data() + static_cast<size_t>(r.other_authors) * catalog::kCitationRecordLength);
  EXPECT_EQ(o.kind, catalog::kKindOtherAuthors);
  // The other-authors record points back to the citation that owns it.
  EXPECT_EQ(o.main_record, chain[0]);
  EXPECT_EQ(o.authors.codes[0], b);
  EXPECT_EQ(o.authors.codes[1], c3);
  EXPECT_EQ(o.authors.codes[2], 0);
  EXPECT_EQ(Checked(db), "");  // .CAX holds all three

  // The screen shows the stored names with its own hint line.
  TestDatabase look;
  look.AddSubject("Genetics");
  AddAuthor(look, "Smith, J.");
  // Opened without typing any names, so the fields show as underscores. They stand in two columns,
  // at 10 and 45, on every second row from 3 to 19.
  RunEntry(look, "Ins \"T\"" + kTitleDone + "Enter Enter \"x\" Enter");
  EXPECT_NE(look.session.Row(1).find("Other Authors"), std::string::npos) << look.session.Dump();
  EXPECT_NE(look.session.Row(25).find("<Esc> Exit without save"), std::string::npos);
  EXPECT_EQ(Cells(look, 3, 45, 5), "_____");  // field 20 at column 10 is being edited
  EXPECT_EQ(Cells(look, 17, 45, 5), "_____");
  // The last row of fields (authors 19 and 20) stays in view while another
  // field is edited, though the help area below it is cleared.
  EXPECT_EQ(Cells(look, 19, 10, 5), "_____");
  EXPECT_EQ(Cells(look, 19, 45, 5), "_____");
  EXPECT_NE(look.session.Row(22).find("Enter the author name without punctuation, or"), std::string::npos);
  EXPECT_EQ(look.session.Attr(3, 10), 112);
}

TEST(CitationForm, TwentyAuthorsFillTheOtherAuthorsRecord) {
  TestDatabase db;
  int32_t subject = db.AddSubject("Genetics");
  // Adds Author A to Author T. The first two codes, 2 and 3, go into the citation itself and the
  // remaining eighteen into the other-authors record.
  for (int i = 0; i < 20; ++i) AddAuthor(db, "Author " + std::string(1, static_cast<char>('A' + i)));  // codes 2..21
  AddJournal(db, "Nature", "Nature");
  std::string others;
  // Types the codes 4 to 21, each completed with Enter.
  for (int code = 4; code <= 21; ++code) others += "\"" + std::to_string(code) + "\" Enter ";
  RunEntry(db, "Ins \"T\"" + kTitleDone + "\"2\" Enter \"3\" Enter \"x\" Enter " + others +
                   "F10 Enter Enter \"2\" Enter \"7\" Enter \"5\" Enter Enter \"1990\" F10");
  std::vector<int32_t> chain = Chain(db, subject);
  ASSERT_EQ(chain.size(), 1u) << db.session.Dump();
  catalog::CitationRecord r = Cit(db, chain[0]);
  ASSERT_NE(r.other_authors, 0);
  std::vector<uint8_t> cit = db.session.ReadFile("TEST.CIT");
  catalog::OtherAuthorsRecord o;
  o.Load(cit.data() + static_cast<size_t>(r.other_authors) * catalog::kCitationRecordLength);
  // Slot 0 must hold 4 and the last slot 21: the typed order is kept and no slot stays empty.
  for (int k = 0; k < catalog::kOtherAuthorSlots; ++k) EXPECT_EQ(o.authors.codes[static_cast<size_t>(k)], 4 + k) << k;
  EXPECT_EQ(Checked(db), "");  // .CAX holds all twenty
}

TEST(CitationForm, KeysByNameAndByPickList) {
  TestDatabase db;
  int32_t subject = db.AddSubject("Genetics");
  AddAuthor(db, "Smith, J.");
  AddJournal(db, "Nature", "Nature");
  int16_t genes = AddKeyPhrase(db, "genes");
  int16_t proteins = AddKeyPhrase(db, "proteins");
  // Capitals find the phrase stored in small letters. The second key comes from the list, where
  // the fragment P leads to proteins.
  RunEntry(db, "Ins \"T\"" + kTitleDone +
                   "\"2\" Enter Enter Enter Enter Enter \"2\" Enter \"7\" Enter \"5\" Enter Enter " +
                   "\"1990\" Enter \"GENES\" Enter F2 \"P\" Enter Enter Enter F10");
  std::vector<int32_t> chain = Chain(db, subject);
  ASSERT_EQ(chain.size(), 1u) << db.session.Dump();
  catalog::CitationRecord r = Cit(db, chain[0]);
  EXPECT_EQ(r.keywords[0], genes);
  EXPECT_EQ(r.keywords[1], proteins);
  // The Enters after the second key pass empty key fields, which must stay 0 and not repeat a
  // code.
  EXPECT_EQ(r.keywords[2], 0);
  EXPECT_EQ(Checked(db), "");  // .CKX holds both
}

TEST(CitationForm, NotesEnteredWithF6AreFiledWithBlanksCollapsed) {
  TestDatabase db;
  int32_t subject = db.AddSubject("Genetics");
  AddAuthor(db, "Smith, J.");
  AddJournal(db, "Nature", "Nature");
  // F6 is pressed on First Author, and F10 in the notes screen returns to the same field, so the
  // author code can follow at once. Text this short fits one record, hence no next link.
  RunEntry(db, "Ins \"T\"" + kTitleDone + "F6 \"one  two\" F10 " +
                   "\"2\" Enter Enter Enter Enter Enter \"2\" Enter \"7\" Enter \"5\" Enter Enter \"1990\" Enter F10");
  std::vector<int32_t> chain = Chain(db, subject);
  ASSERT_EQ(chain.size(), 1u) << db.session.Dump();
  catalog::CitationRecord r = Cit(db, chain[0]);
  ASSERT_NE(r.first_notes, 0);
  catalog::ContinuationRecord notes = Continuation(db, r.first_notes);
  EXPECT_EQ(notes.kind, catalog::kKindNotes);
  EXPECT_EQ(notes.text.str(), "one two");
  EXPECT_EQ(notes.next_link, 0);
  EXPECT_EQ(Checked(db), "");

  // The Notes field shows Yes in the highlight attribute; F5 shows them.
  TestDatabase show;
  show.AddSubject("Genetics");
  // The notes are not filed yet: both the Yes and the text shown by F5 come from the form's own
  // copy.
  RunEntry(show, "Ins F6 \"some words\" F10 F5");
  EXPECT_EQ(Cells(show, 10, 67, 3), "Yes") << show.session.Dump();
  EXPECT_EQ(show.session.Attr(10, 67), 112);
  EXPECT_TRUE(show.session.ScreenContains(" Comment "));
  EXPECT_NE(show.session.Row(13).find("some words"), std::string::npos);
}

TEST(CitationForm, LeavingAsksOnlyWhenAFirstAuthorIsThere) {
  TestDatabase db;
  db.AddSubject("Genetics");
  AddAuthor(db, "Smith, J.");
  // F1 on the filled First Author keeps its code, so the question comes.
  RunEntry(db, "Ins" + kTitleDone + "\"2\" Enter Up F1");
  EXPECT_TRUE(db.session.ScreenContains("Exit without saving? (Y/N)")) << db.session.Dump();
  // N goes back to the form; Y leaves without filing.
  TestDatabase yes;
  int32_t s = yes.AddSubject("Genetics");
  AddAuthor(yes, "Smith, J.");
  // N must keep the form open with its author, or the second Esc would not ask again and the Y
  // would have no question to answer.
  RunEntry(yes, "Ins" + kTitleDone + "\"2\" Enter Esc \"N\" Esc \"Y\"");
  EXPECT_TRUE(yes.session.ScreenContains(" Subjects ")) << yes.session.Dump();
  EXPECT_TRUE(Chain(yes, s).empty());
  // Without a first author Esc leaves at once.
  TestDatabase none;
  none.AddSubject("Genetics");
  // A title alone is not enough for the question; the typed text is dropped without asking.
  RunEntry(none, "Ins \"Some title\" Esc");
  EXPECT_TRUE(none.session.ScreenContains(" Subjects ")) << none.session.Dump();
  EXPECT_FALSE(none.session.ScreenContains("Exit without saving?"));
}

// The boxes the form opens for typing show the cursor where the next
// character goes: the journal's full name and the name fragment of a list.
TEST(CitationForm, EditBoxesShowTheCursorWhereTypingGoes) {
  const std::string journal = "Ins \"T\"" + kTitleDone + "\"2\" Enter Enter Enter Enter Enter \"J Cell\" Enter \"Y\"";
  // The typed texts show that the cursor follows: four letters take it from column 20 to 24, two
  // letters from 27 to 29.
  struct Case {
    std::string keys;
    int row, col;
  } cases[] = {
      {journal, 15, 20},
      {journal + " \"Jour\"", 15, 24},
      {"Ins" + kTitleDone + "F2", 15, 27},
      {"Ins" + kTitleDone + "F2 \"SM\"", 15, 29},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    db.AddSubject("Genetics");
    AddAuthor(db, "Smith, J.");
    RunEntry(db, c.keys);
    // The cursor as it was when the keys ran out, with the box still open. Checking that the
    // script ended makes sure that all keys were taken before the position is compared.
    const auto& cursor = db.session.CursorAtEnd();
    EXPECT_TRUE(db.session.script_ended()) << c.keys;
    EXPECT_TRUE(cursor.shown) << c.keys << "\n" << db.session.Dump();
    EXPECT_EQ(cursor.row, c.row) << c.keys << "\n" << db.session.Dump();
    EXPECT_EQ(cursor.col, c.col) << c.keys;
  }
}

TEST(CitationForm, HelpOnAFieldWithoutAListAndTheMainScreenLayout) {
  TestDatabase db;
  db.AddSubject("Genetics");
  // Two Enters from First Author reach et al., a field with no table behind it to list.
  RunEntry(db, "Ins" + kTitleDone + "Enter Enter F2");
  auto& s = db.session;
  EXPECT_TRUE(s.ScreenContains("Sorry, but there is no extra")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("help available here"));
  TestDatabase look;
  look.AddSubject("Genetics");
  RunEntry(look, "Ins");
  auto& l = look.session;
  // These positions tie the labels to the fields that other tests read. The label First Author
  // takes 15 cells from column 4, so its field starts at 19; the sentinel label takes 18 from
  // column 48, so its field is at 66. Moving a label means changing those tests too.
  EXPECT_EQ(Cells(look, 2, 4, 7), "Title: ") << l.Dump();
  EXPECT_EQ(Cells(look, 8, 4, 40), "First Author:  _________________________");
  EXPECT_EQ(Cells(look, 8, 48, 19), "Sentinel Article: _");
  EXPECT_EQ(Cells(look, 10, 48, 23), "et al.: _   Notes: ___ ");
  EXPECT_EQ(Cells(look, 12, 4, 9), "Journal: ");
  EXPECT_EQ(Cells(look, 14, 4, 73), "Volume: _________   Beginning Pg.: _____    Ending Pg.: _____  Year: ____");
  EXPECT_EQ(Cells(look, 15, 4, 6), "Keys: ");
  // The first and the last of the key fields, on rows 16 and 18.
  EXPECT_EQ(Cells(look, 16, 8, 18), std::string(18, '_'));
  EXPECT_EQ(Cells(look, 18, 52, 18), std::string(18, '_'));
  EXPECT_EQ(Cells(look, 24, 1, 11), "Using: TEST");
  EXPECT_NE(l.Row(24).find("F5 Show Notes         F6 Enter Notes"), std::string::npos);
  EXPECT_NE(l.Row(25).find("<Esc> Exit"), std::string::npos);
  EXPECT_NE(l.Row(22).find("Enter the title of the citation."), std::string::npos);
}

}  // namespace
