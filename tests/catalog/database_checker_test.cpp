/*
 * Checks what the database checker reports and what it passes over. Build makes a small database
 * without problems out of File and direct subject writes; a fault is then planted by a small
 * change to a record, an index entry or a file, and the report is searched for the text expected.
 * Those texts contain record numbers, so they depend on the order in which Build adds things.
 * Where a test edits or removes a file itself, the database is closed first.
 */
#include "core/catalog/database_checker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/catalog/citation_storage.h"
#include "core/catalog/keys.h"
#include "core/platform/le_bytes.h"
#include "tests/catalog/database_fixture.h"

namespace {

using namespace catalog;
using testing_support::Lines;
using testing_support::TestDatabase;
namespace le = platform::le;

int32_t File(TestDatabase& db, int32_t s, int16_t author, const std::string& title) {
  CitationFiles f = db.files();
  SubjectRecord subject = db.GetSubject(s);
  CitationRecord r;
  r.author1 = author;
  // The author code doubles as the keyword code, so one number gives an entry in both .CAX and
  // .CKX.
  r.keywords[0] = author;
  r.previous_citation = subject.last_citation;
  r.subject = s;
  OtherAuthors others;
  db.AddTableEntriesFor(r, others);
  Notes notes;
  TitleLines t;
  t.lines[0] = title;
  int32_t n = 0;
  Citation citation{r, t, others, notes, false};
  SaveCitation(f, false, n, citation, true);
  FileUnderSubject(f, subject, s, n, citation.record);
  IndexCitation(f, IndexMode::kAdd, n, citation.others, citation.record);
  return n;
}

// A small sound database: two headings, a sub-level of three under the first,
// and three citations under the second sub-level subject.
struct Tree {
  int32_t top1, top2, a, b, c;
  int32_t c1, c2, c3;
};

Tree Build(TestDatabase& db) {
  Tree t;
  // Subjects get records 1 to 5 in this order (Biology 1, Chemistry 2, Cells 3, Genes 4, Proteins
  // 5) and the citations 1 to 3; the expected messages below name these numbers.
  t.top1 = db.AddSubject("Biology");
  t.top2 = db.AddSubject("Chemistry");
  t.a = db.AddSubject("Cells", 2, t.top1);
  t.b = db.AddSubject("Genes", 2, t.top1);
  t.c = db.AddSubject("Proteins", 2, t.top1);
  // The first-child and sibling links are written by hand once all three numbers are known. The
  // ends of the sibling chain hold 0.
  SubjectRecord top = db.GetSubject(t.top1);
  top.first_child = t.a;
  db.PutSubject(t.top1, top);
  int32_t chain[] = {t.a, t.b, t.c};
  for (int i = 0; i < 3; ++i) {
    SubjectRecord s = db.GetSubject(chain[i]);
    s.previous_sibling = i > 0 ? chain[i - 1] : 0;
    s.next_sibling = i < 2 ? chain[i + 1] : 0;
    db.PutSubject(chain[i], s);
  }
  t.c1 = File(db, t.b, 2, "First");
  t.c2 = File(db, t.b, 3, "Second");
  t.c3 = File(db, t.b, 4, "Third");
  return t;
}

// Looks for the part in any line, so a fault may bring further lines with it without failing the
// test.
bool Has(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

TEST(DatabaseChecker, SoundDatabaseHasNoProblems) {
  TestDatabase db;
  Build(db);
  EXPECT_EQ(Lines(db.Check()), "");
}

TEST(DatabaseChecker, FindsEachPlantedFault) {
  struct Case {
    const char* name;
    void (*plant)(TestDatabase&, const Tree&);
    const char* expected;
  } cases[] = {
      {"broken sibling back-link",
       [](TestDatabase& db, const Tree& t) {
         SubjectRecord s = db.GetSubject(t.c);
         s.previous_sibling = t.a;
         db.PutSubject(t.c, s);
       },
       "C:TEST.Sbj record 5: previous sibling 3, expected 4"},
      {"citation missing from .CAX",
       [](TestDatabase& db, const Tree& t) {
         // Second was filed with author code 3, and the key holds the code high byte first, hence
         // \x00\x03 in the message.
         std::string key = CodeKey(3).str();
         int32_t r = t.c2;
         ASSERT_TRUE(store::DeleteKey(db.groups().cax, r, key));
       },
       "C:TEST.CIT record 2: no C:TEST.CAX entry \"\\x00\\x03\" for its author code"},
      {"loop in a citation chain",
       [](TestDatabase& db, const Tree& t) {
         auto rec = db.GetCit(t.c3);
         le::PutI32(&rec[citation_offset::kNextCitation], t.c1);
         db.PutCit(t.c3, rec);
       },
       "C:TEST.CIT record 3: next citation 1 was reached before"},
      {"wrong parent",
       [](TestDatabase& db, const Tree& t) {
         SubjectRecord s = db.GetSubject(t.b);
         s.parent = t.top2;
         db.PutSubject(t.b, s);
       },
       "C:TEST.Sbj record 4: parent 2, expected 1"},
      {"wrong last citation",
       [](TestDatabase& db, const Tree& t) {
         SubjectRecord s = db.GetSubject(t.b);
         s.last_citation = t.c2;
         db.PutSubject(t.b, s);
       },
       "C:TEST.Sbj record 4: last citation 2, the chain ends at 3"},
      {"level-1 subject missing from .SNX",
       [](TestDatabase& db, const Tree& t) {
         std::string key = "CHEMISTRY";
         int32_t r = t.top2;
         ASSERT_TRUE(store::DeleteKey(db.groups().snx, r, key));
       },
       "C:TEST.Sbj record 2: level-1 subject is not in C:TEST.SNX"},
      {"title continuation of the wrong kind",
       [](TestDatabase& db, const Tree& t) {
         // The link leads to another main record, which is of kind 0, in place of a title
         // continuation.
         auto rec = db.GetCit(t.c1);
         le::PutI32(&rec[citation_offset::kFirstTitleContinuation], t.c2);
         db.PutCit(t.c1, rec);
       },
       "C:TEST.CIT record 2: reached as a title record of 1 but of kind 0"},
      {"free chain loop",
       [](TestDatabase& db, const Tree& t) {
         // The record has to be freed first; its first four bytes are then its free link, here
         // turned on itself.
         store::DeleteRec(db.groups().cit, t.c3);
         auto rec = db.GetCit(t.c3);
         le::PutI32(&rec[0], t.c3);
         db.PutCit(t.c3, rec);
       },
       "C:TEST.CIT record 3: the free chain runs into a loop here"},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    Tree t = Build(db);
    c.plant(db, t);
    auto lines = db.Check();
    EXPECT_TRUE(Has(lines, c.expected)) << c.name << ":\n" << Lines(lines);
  }
}

TEST(DatabaseChecker, FindsAPageUnderThirtyItems) {
  TestDatabase db;
  int32_t s = db.AddSubject("Many");
  // 61 keyword entries split the root of .CKX into two pages of 30.
  for (int i = 0; i < 61; ++i) File(db, s, static_cast<int16_t>(2 + i), "T");
  EXPECT_EQ(Lines(db.Check()), "");
  db.CloseAll();
  std::string path = db.session.Path("TEST.CKX");
  std::vector<uint8_t> bytes = db.session.ReadFile("TEST.CKX");
  int page_length = store::PageRecordLength(2);
  // The header names the root page, and page n starts at n times the page length. A page's first
  // byte is its item count, so lowering it from 30 to 29 puts it one under the limit.
  int32_t root = le::GetI32(&bytes[store::kHeaderSpare]);
  int32_t left = le::GetI32(&bytes[root * page_length + store::kPageLeftChild]);
  ASSERT_EQ(bytes[left * page_length], 30);
  bytes[left * page_length] = 29;
  db.session.WriteFile("TEST.CKX", bytes);
  auto lines = CheckDatabase(db.db);
  EXPECT_TRUE(Has(lines, "C:TEST.CKX record " + std::to_string(left) + ": page holds 29 items, under 30"))
      << Lines(lines);
}

TEST(DatabaseChecker, PassesOverWhatADeletionCutsOffAndStaleTopLevelLinks) {
  TestDatabase db;
  Tree t = Build(db);
  // Delete Biology as Subject Entry does: its sub-level and the citations
  // under Genes stay in the files, unreachable.
  std::string key = "BIOLOGY";
  int32_t r = t.top1;
  ASSERT_TRUE(store::DeleteKey(db.groups().snx, r, key));
  store::DeleteRec(db.groups().sbj, t.top1);
  // A stale level-1 sibling link, as older files may hold.
  SubjectRecord chem = db.GetSubject(t.top2);
  // Record 99 does not exist, and Cells is no level-1 subject; the empty report shows that these
  // sibling links are passed over at level 1, while a wrong one in a sub-level is reported.
  chem.next_sibling = 99;
  chem.previous_sibling = t.a;
  db.PutSubject(t.top2, chem);
  EXPECT_EQ(Lines(db.Check()), "");
}

TEST(DatabaseChecker, ReportsMissingFilesAndDoesNotWrite) {
  TestDatabase db;
  Build(db);
  db.CloseAll();
  std::filesystem::remove(db.session.Path("TEST.JNX"));
  auto before = db.session.ReadFile("TEST.CIT");
  auto lines = CheckDatabase(db.db);
  // The missing file is the whole report, and the bytes of .CIT are compared to show that the
  // check wrote nothing there.
  EXPECT_EQ(Lines(lines), "C:TEST.JNX: the file is missing\n");
  EXPECT_EQ(db.session.ReadFile("TEST.CIT"), before);
}

}  // namespace
