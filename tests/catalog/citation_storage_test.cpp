/*
 * Exercises saving, loading, editing and deleting citations on a test database, and looks at the
 * stored bytes, the index entries and the free chain as well as at what loads back. MakeWorking
 * builds a citation in memory; FileNew, FileEdited and Delete take it through the storage calls in
 * the order these need, and Load reads it back. The tests start from a fresh database, where
 * record numbers are predictable, and compare the checker's output with an empty string after the
 * changes.
 */
#include "core/catalog/citation_storage.h"

#include <gtest/gtest.h>

#include <set>

#include "core/catalog/keys.h"
#include "core/platform/le_bytes.h"
#include "tests/catalog/database_fixture.h"

namespace {

using namespace catalog;
using testing_support::Lines;
using testing_support::TestDatabase;
namespace le = platform::le;

using Working = catalog::Citation;

// A citation as the form builds one: authors[0] and [1] are authors 1 and 2,
// the rest go to the other-authors slots from slot 1 on.
Working MakeWorking(std::vector<int16_t> authors, std::vector<std::string> lines, std::string notes = "",
                    std::vector<int16_t> keywords = {}) {
  Working w;
  if (!authors.empty()) w.record.author1 = authors[0];
  if (authors.size() > 1) w.record.author2 = authors[1];
  // The third author goes to codes[0], so 20 authors, the most used here, fill codes[0] to
  // codes[17].
  for (size_t i = 2; i < authors.size(); ++i) w.others.codes[i - 2] = authors[i];
  for (size_t i = 0; i < lines.size(); ++i) w.title.lines[i] = lines[i];
  for (size_t i = 0; i < keywords.size(); ++i) w.record.keywords[i] = keywords[i];
  w.record.journal = 2;
  w.record.volume = "12(3)";
  w.record.year = 1989;
  if (!notes.empty()) {
    w.notes.SetText(notes);
    w.notes_flag = true;
  }
  return w;
}

// Files a new citation under subject s as the entry form does.
int32_t FileNew(TestDatabase& db, int32_t s, Working w) {
  CitationFiles f = db.files();
  SubjectRecord subject = db.GetSubject(s);
  // The back link is set before the save so that it is stored with the record. SaveCitation then
  // gives n its record number, which linking the subject chain and adding the index entries both
  // need.
  w.record.previous_citation = subject.last_citation;
  w.record.subject = s;
  db.AddTableEntriesFor(w.record, w.others);
  int32_t n = 0;
  SaveCitation(f, false, n, w, true);
  FileUnderSubject(f, subject, s, n, w.record);
  IndexCitation(f, IndexMode::kAdd, n, w.others, w.record);
  return n;
}

Working Load(TestDatabase& db, int32_t n) {
  Working w;
  LoadCitation(db.files(), n, w);
  return w;
}

// Saves an edited stored citation as the browse screen does.
void FileEdited(TestDatabase& db, int32_t n, const Working& loaded, Working edited) {
  CitationFiles f = db.files();
  // The old entries go first, under the codes as loaded, because the index still holds those; the
  // new ones are added from the edited codes after the save.
  IndexCitation(f, IndexMode::kRemove, n, loaded.others, loaded.record);
  db.AddTableEntriesFor(edited.record, edited.others);
  bool notes_changed = !(edited.notes == loaded.notes);
  SaveCitation(f, true, n, edited, notes_changed);
  IndexCitation(f, IndexMode::kAdd, n, edited.others, edited.record);
}

void Delete(TestDatabase& db, int32_t n) {
  Working w = Load(db, n);
  SubjectRecord subject = db.GetSubject(w.record.subject);
  DeleteCitation(db.files(), subject, w.record.subject, n, w.record);
}

// Records of an index for one data record number.
std::multiset<int16_t> CodesIndexedFor(store::IndexFile& index, int32_t n) {
  // A multiset keeps repeated codes, so an entry indexed twice would show up in the comparison.
  std::multiset<int16_t> out;
  store::ResetIndexPosition(index);
  int32_t r = 0;
  std::string key;
  while (store::NextKey(index, r, key))
    if (r == n) out.insert(CodeOfKey(IndexKey(key)));
  return out;
}

// Follows the links in the first four bytes of freed records until -1. A record met twice ends the
// walk, so a looped chain cannot hang the test. The head comes from file but the records from
// GetCit, so pass only the .CIT file.
std::set<int32_t> FreeChain(const store::DataFile& file, const TestDatabase& db) {
  std::set<int32_t> out;
  for (int32_t r = file.free_head; r != -1;) {
    if (!out.insert(r).second) break;
    r = le::GetI32(db.GetCit(r).data());
  }
  return out;
}

// The letters repeat every 26, and 80 is not a multiple of 26, so the notes records start at
// different letters (a, c, e, g, i for 400 characters) and a swapped pair would be noticed.
std::string Text(int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

TEST(CitationStorage, LargestCitationRoundTripsThroughSaveLoadEditAndDelete) {
  TestDatabase db;
  int32_t s = db.AddSubject("Genetics");
  std::vector<int16_t> authors;
  // Twenty authors, codes 2 to 21: two in the main record and 18 in the other-authors record.
  for (int16_t a = 2; a < 22; ++a) authors.push_back(a);
  std::string notes = Text(400);
  Working w = MakeWorking(authors, {"Line one", "Line two", "Line three"}, notes, {5, 6, 7, 8, 9, 10});
  int32_t n = FileNew(db, s, w);
  ASSERT_EQ(n, 1);

  // Main 1, title 2 and 3, other authors 4, notes 5 to 9, in that order.
  auto line2 = db.GetCit(2);
  // Byte 0 is the kind, bytes 1 to 4 the record before, 5 to 8 the record after, byte 9 the text
  // length, and the text starts at byte 10. The first record of a chain points back to the main
  // record, and 0 ends the chain.
  EXPECT_EQ(line2[0], kKindTitleContinuation);
  EXPECT_EQ(le::GetI32(&line2[1]), 1);
  EXPECT_EQ(le::GetI32(&line2[5]), 3);
  EXPECT_EQ(line2[9], 8);
  EXPECT_EQ(std::string(line2.begin() + 10, line2.begin() + 18), "Line two");
  auto line3 = db.GetCit(3);
  EXPECT_EQ(le::GetI32(&line3[1]), 2);
  EXPECT_EQ(le::GetI32(&line3[5]), 0);
  auto others = db.GetCit(4);
  EXPECT_EQ(others[0], kKindOtherAuthors);
  EXPECT_EQ(le::GetI32(&others[1]), 1);
  // Codes 2 and 3 are in the main record, so slot 1 holds 4 and slot 18, at byte 39, holds 21.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(le::GetI16(&others[5 + 2 * i]), 4 + i) << "slot " << i + 1;
  for (int32_t r = 5; r <= 9; ++r) {
    auto rec = db.GetCit(r);
    EXPECT_EQ(rec[0], kKindNotes) << r;
    EXPECT_EQ(le::GetI32(&rec[1]), r == 5 ? 1 : r - 1) << r;
    EXPECT_EQ(le::GetI32(&rec[5]), r == 9 ? 0 : r + 1) << r;
    EXPECT_EQ(rec[9], 80) << r;
  }
  auto main = db.GetCit(1);
  EXPECT_EQ(le::GetI32(&main[citation_offset::kSubject]), s);
  EXPECT_EQ(le::GetI32(&main[citation_offset::kFirstTitleContinuation]), 2);
  EXPECT_EQ(le::GetI32(&main[citation_offset::kOtherAuthors]), 4);
  EXPECT_EQ(le::GetI32(&main[citation_offset::kFirstNotes]), 5);
  EXPECT_EQ(CodesIndexedFor(db.groups().cax, n).size(), 20u);
  EXPECT_EQ(CodesIndexedFor(db.groups().ckx, n), (std::multiset<int16_t>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Lines(db.Check()), "");

  Working loaded = Load(db, n);
  EXPECT_EQ(loaded.title.lines[0].str(), "Line one");
  EXPECT_EQ(loaded.title.lines[1].str(), "Line two");
  EXPECT_EQ(loaded.title.lines[2].str(), "Line three");
  EXPECT_EQ(loaded.others, w.others);
  EXPECT_EQ(loaded.notes.Text(), notes);
  EXPECT_TRUE(loaded.notes_flag);
  EXPECT_EQ(loaded.record.volume.str(), "12(3)");

  // Edit: one title line, authors 1 and 2 only, 100 characters of notes.
  Working edited = loaded;
  edited.title.lines[1] = "";
  edited.title.lines[2] = "";
  edited.others = OtherAuthors{};
  edited.notes.SetText(Text(100));
  FileEdited(db, n, loaded, edited);
  // One hundred characters need two notes records, so 5 and 6 stay with main record 1. Both title
  // continuations, the other-authors record and the last three notes records are freed, six in
  // all.
  EXPECT_EQ(FreeChain(db.groups().cit, db), (std::set<int32_t>{2, 3, 4, 7, 8, 9}));
  EXPECT_EQ(db.groups().cit.free_count, 6);
  Working again = Load(db, n);
  EXPECT_TRUE(again.title.lines[1].empty());
  EXPECT_EQ(again.record.first_title_continuation, 0);
  EXPECT_EQ(again.record.other_authors, 0);
  EXPECT_EQ(again.notes.Text(), Text(100));
  EXPECT_EQ(CodesIndexedFor(db.groups().cax, n), (std::multiset<int16_t>{2, 3}));
  EXPECT_EQ(Lines(db.Check()), "");

  Delete(db, n);
  // The deletion adds 1, 5 and 6 to the six already free.
  EXPECT_EQ(FreeChain(db.groups().cit, db), (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(store::UsedRecordCount(db.groups().cit), 0);
  EXPECT_TRUE(CodesIndexedFor(db.groups().cax, n).empty());
  EXPECT_TRUE(CodesIndexedFor(db.groups().ckx, n).empty());
  SubjectRecord subject = db.GetSubject(s);
  EXPECT_EQ(subject.first_citation, 0);
  EXPECT_EQ(subject.last_citation, 0);
  EXPECT_EQ(Lines(db.Check()), "");
}

TEST(CitationStorage, NotesAreCutIntoRecordsOfEightyCharacters) {
  // 81 characters spill one into a second record, while 80 and 400 fit exactly and must not add an
  // empty one.
  struct Case {
    int length;
    int records;
    int last_length;
  } cases[] = {{1, 1, 1}, {80, 1, 80}, {81, 2, 1}, {400, 5, 80}};
  for (const Case& c : cases) {
    TestDatabase db;
    int32_t s = db.AddSubject("Notes");
    int32_t n = FileNew(db, s, MakeWorking({2}, {"T"}, Text(c.length)));
    int records = 0;
    int last = 0;
    for (int32_t r = Load(db, n).record.first_notes; r != 0; r = le::GetI32(&db.GetCit(r)[5])) {
      ++records;
      last = db.GetCit(r)[9];
    }
    EXPECT_EQ(records, c.records) << "notes of " << c.length;
    EXPECT_EQ(last, c.last_length) << "notes of " << c.length;
    EXPECT_EQ(Load(db, n).notes.Text(), Text(c.length)) << "notes of " << c.length;
    EXPECT_EQ(Lines(db.Check()), "") << "notes of " << c.length;
  }
}

TEST(CitationStorage, ShorteningNotesRewritesTheChainAndFreesItsTail) {
  TestDatabase db;
  int32_t s = db.AddSubject("Notes");
  int32_t n = FileNew(db, s, MakeWorking({2}, {"T"}, Text(200)));
  Working loaded = Load(db, n);
  // 200 characters take records of 80, 80 and 40. Two steps along the next links from the first
  // record give the third, the one that 100 characters (80 and 20) no longer need.
  int32_t third = le::GetI32(&db.GetCit(le::GetI32(&db.GetCit(loaded.record.first_notes)[5]))[5]);
  Working edited = loaded;
  edited.notes.SetText(std::string(100, 'x'));
  FileEdited(db, n, loaded, edited);
  EXPECT_EQ(Load(db, n).notes.Text(), std::string(100, 'x'));
  EXPECT_EQ(db.groups().cit.free_head, third);
  EXPECT_EQ(db.groups().cit.free_count, 1);
  EXPECT_EQ(Lines(db.Check()), "");

  // Growing again takes the freed record back before the file grows.
  Working grown = Load(db, n);
  grown.notes.SetText(Text(240));
  // 240 characters need three records again, so the one freed above is enough and the record count
  // must not change.
  int32_t count = store::RecordCount(db.groups().cit);
  FileEdited(db, n, Load(db, n), grown);
  EXPECT_EQ(store::RecordCount(db.groups().cit), count);
  EXPECT_EQ(Load(db, n).notes.Text(), Text(240));
  EXPECT_EQ(Lines(db.Check()), "");
}

TEST(CitationStorage, OtherAuthorsAreKeptPackedSoNoCodeIsDropped) {
  TestDatabase db;
  int32_t s = db.AddSubject("Authors");
  Working w = MakeWorking({2, 3}, {"T"});
  // The gaps between the slots are closed on saving: 9 comes back in codes[0] and 11 in codes[1],
  // with 0 after them.
  w.others.codes[3] = 9;    // author 6 only
  w.others.codes[17] = 11;  // author 20
  int32_t n = FileNew(db, s, w);
  Working loaded = Load(db, n);
  EXPECT_EQ(loaded.others.codes[0], 9);
  EXPECT_EQ(loaded.others.codes[1], 11);
  EXPECT_EQ(loaded.others.codes[2], 0);
  EXPECT_EQ(CodesIndexedFor(db.groups().cax, n), (std::multiset<int16_t>{2, 3, 9, 11}));
  EXPECT_EQ(Lines(db.Check()), "");

  // A citation with three authors: one other-authors record, three .CAX entries.
  int32_t m = FileNew(db, s, MakeWorking({4, 5, 6}, {"U"}));
  // The main record has room for two authors, so code 6 alone calls for the extra record.
  EXPECT_NE(Load(db, m).record.other_authors, 0);
  EXPECT_EQ(CodesIndexedFor(db.groups().cax, m).size(), 3u);
  // Clearing them leaves no other-authors record and no entries for them.
  Working cleared = Load(db, m);
  int32_t record = cleared.record.other_authors;
  cleared.others = OtherAuthors{};
  FileEdited(db, m, Load(db, m), cleared);
  EXPECT_EQ(Load(db, m).record.other_authors, 0);
  // Nothing else was freed in this edit, so the record must be at the head of the free chain.
  EXPECT_EQ(db.groups().cit.free_head, record);
  EXPECT_EQ(CodesIndexedFor(db.groups().cax, m), (std::multiset<int16_t>{4, 5}));
  EXPECT_EQ(Lines(db.Check()), "");
}

TEST(CitationStorage, TitleLinesGrowAndShrink) {
  TestDatabase db;
  int32_t s = db.AddSubject("Titles");
  int32_t n = FileNew(db, s, MakeWorking({2}, {"One", "Two"}));
  struct Step {
    std::vector<std::string> lines;
    int continuations;
  } steps[] = {{{"One", "Two", "Three"}, 2}, {{"One", "Deux"}, 1}, {{"Uno"}, 0}, {{"1", "2", "3"}, 2}};
  // Each step edits what the step before it left, so the title grows by one line, shrinks twice
  // down to the main record alone, and grows by two lines in one save.
  for (const Step& step : steps) {
    Working loaded = Load(db, n);
    Working edited = loaded;
    for (int i = 0; i < 3; ++i) edited.title.lines[i] = i < static_cast<int>(step.lines.size()) ? step.lines[i] : "";
    FileEdited(db, n, loaded, edited);
    Working again = Load(db, n);
    int count = 0;
    for (int32_t r = again.record.first_title_continuation; r != 0; r = le::GetI32(&db.GetCit(r)[5])) ++count;
    EXPECT_EQ(count, step.continuations) << step.lines.size() << " lines";
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(again.title.lines[i].str(), i < static_cast<int>(step.lines.size()) ? step.lines[i] : "");
    // One author and no notes, so only the main record and the title continuations are in use.
    EXPECT_EQ(store::UsedRecordCount(db.groups().cit), 1 + step.continuations);
    EXPECT_EQ(Lines(db.Check()), "");
  }
}

TEST(CitationStorage, SubjectChainKeepsFilingOrderThroughDeletes) {
  TestDatabase db;
  int32_t s = db.AddSubject("Chain");
  int32_t a = FileNew(db, s, MakeWorking({2}, {"A"}));
  SubjectRecord subject = db.GetSubject(s);
  EXPECT_EQ(subject.first_citation, a);
  EXPECT_EQ(subject.last_citation, a);
  EXPECT_EQ(Load(db, a).record.previous_citation, 0);
  int32_t b = FileNew(db, s, MakeWorking({3}, {"B"}));
  int32_t c = FileNew(db, s, MakeWorking({4}, {"C"}));
  EXPECT_EQ(Load(db, b).record.previous_citation, a);
  EXPECT_EQ(Load(db, a).record.next_citation, b);
  EXPECT_EQ(Lines(db.Check()), "");

  Delete(db, a);  // the first of three
  subject = db.GetSubject(s);
  EXPECT_EQ(subject.first_citation, b);
  EXPECT_EQ(Load(db, b).record.previous_citation, 0);
  EXPECT_EQ(Lines(db.Check()), "");
  Delete(db, c);  // the last
  subject = db.GetSubject(s);
  EXPECT_EQ(subject.last_citation, b);
  EXPECT_EQ(Load(db, b).record.next_citation, 0);
  EXPECT_EQ(Lines(db.Check()), "");
  // Filing after the deletions must link to b, now the end of the chain, and not to the deleted c.
  int32_t d = FileNew(db, s, MakeWorking({5}, {"D"}));
  EXPECT_EQ(d, c);  // the last deleted record comes back first
  EXPECT_EQ(Load(db, b).record.next_citation, d);
  EXPECT_EQ(Lines(db.Check()), "");
}

}  // namespace
