// The search against a database made through the storage functions: the
// scan and index methods, the order of each, the narrowing criteria and the
// heap reserve.
#include "quillery/search/run_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/platform/dos_names.h"
#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/query/record_reader.h"
#include "core/query/result_list.h"
#include "core/screen/windows.h"
#include "core/store/change_log.h"
#include "core/store/error_report.h"
#include "core/store/store_state.h"
#include "quillery/search/present_results.h"
#include "quillery/search/search_form.h"
#include "quillery/search/subject_selection.h"
#include "tests/quillery/search/search_database.h"
#include "tests/quillery/search/search_test_support.h"

namespace {

using search::GatherMatches;
using search::MatchList;
using search::SearchCriteria;
using testing_support::CitationFields;
using testing_support::ScreenText;
using testing_support::SetKeys;

// Runs searches against a small database and compares the matches, their order and the messages
// shown. The fixture adds names, keys and two top subjects; a test adds citations, fills a
// SearchCriteria and calls Gather, which wraps GatherMatches. Further tests call Intersect,
// RunSearch, PresentResults and RecordReader::Scan directly. The key script, the heap budget and
// the store's files are shared program state: an empty script ends a run at the first message box,
// and a budget is worked out from the heap in use at that moment, so it must be set after the
// citations are added.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen::InitWindows(7, true);
    smith = db.AddAuthor("Smith");
    jones = db.AddAuthor("Jones");
    brown = db.AddAuthor("Brown");
    // Has a table entry but is used in no citation, which is not the same as a code missing from
    // the table.
    unused = db.AddAuthor("Nobody");
    lancet = db.AddJournal("LANCET");
    acta = db.AddJournal("ACTA");
    heart = db.AddKey("HEART");
    lung = db.AddKey("LUNG");
    top = db.AddSubject("MEDICINE");
    other = db.AddSubject("SURGERY");
  }

  // For searches that must finish: GatherMatches returning false means it stopped for lack of
  // heap. The records are copied before the list's nodes are given back.
  std::vector<int32_t> Gather(const SearchCriteria& c) {
    MatchList m;
    EXPECT_TRUE(GatherMatches(c, m));
    std::vector<int32_t> out = m.records;
    search::FreeMatchList(m);
    return out;
  }

  testing_support::SearchDatabase db;
  int16_t smith = 0, jones = 0, brown = 0, unused = 0, lancet = 0, acta = 0, heart = 0, lung = 0;
  int32_t top = 0, other = 0;
};

TEST_F(SearchTest, JournalAndSentinelScansFindMainRecordsInRecordOrder) {
  // Notes, a second title line and other authors put continuation records
  // between the main records; none of them can match.
  CitationFields a{.authors = {smith, jones, brown}, .journal = lancet, .sentinel = true, .notes = "noted"};
  int32_t c1 = db.AddCitation(top, a);
  int32_t c2 = db.AddCitation(other, {.authors = {jones}, .journal = acta, .sentinel = true});
  int32_t c3 = db.AddCitation(top, {.authors = {brown}, .journal = lancet});
  SearchCriteria journal;
  journal.journal_given = true;
  journal.journal = lancet;
  // A journal with no author, key or subject has no list to start from, so the citation file is
  // scanned, and the matches come in record order.
  ASSERT_TRUE(search::UsesScan(journal));
  EXPECT_EQ(Gather(journal), (std::vector<int32_t>{c1, c3}));

  SearchCriteria sentinel;
  sentinel.sentinel_only = true;
  EXPECT_EQ(Gather(sentinel), (std::vector<int32_t>{c1, c2}));

  SearchCriteria both = journal;
  both.sentinel_only = true;
  // Both conditions must hold: c2 has the mark but another journal, c3 the journal but no mark.
  EXPECT_EQ(Gather(both), (std::vector<int32_t>{c1}));
  // The progress text of the scan is still on the screen after it ends.
  EXPECT_NE(platform::RowText(12).find("Scanning Record: "), std::string::npos);
}

TEST_F(SearchTest, SubjectSubtreeCoversEveryDepthInChainOrder) {
  // MEDICINE has the children HEART and LUNG, and HEART has the child VALVES.
  int32_t child = db.AddChild(top, "HEART");
  int32_t grandchild = db.AddChild(child, "VALVES");
  int32_t child2 = db.AddChild(top, "LUNG");
  // Citations are added to the subjects in mixed order, so a list in plain record order would
  // differ from the expected one.
  int32_t t1 = db.AddCitation(top, {.authors = {smith}});
  int32_t g1 = db.AddCitation(grandchild, {.authors = {smith}});
  int32_t c1 = db.AddCitation(child, {.authors = {jones}});
  db.AddCitation(other, {.authors = {jones}});
  int32_t t2 = db.AddCitation(top, {.authors = {brown}});
  int32_t d1 = db.AddCitation(child2, {.authors = {brown}});
  int32_t g2 = db.AddCitation(grandchild, {.authors = {brown}});

  SearchCriteria c;
  c.by_subject = true;
  search::BuildSubjectHeadList(top, c.subject_heads);
  // A subject's own citations come before those of its children, and a child's whole subtree
  // before the next child: top, HEART, VALVES, LUNG. So t2 precedes c1 although it was added
  // later.
  EXPECT_EQ(Gather(c), (std::vector<int32_t>{t1, t2, c1, g1, g2, d1}));

  SearchCriteria below;
  below.by_subject = true;
  search::BuildSubjectHeadList(child, below.subject_heads);
  EXPECT_EQ(Gather(below), (std::vector<int32_t>{c1, g1, g2})) << "the sibling LUNG is not in HEART's subtree";
}

TEST_F(SearchTest, AuthorsAndKeysNarrowTheListInItsOwnOrder) {
  // Smith is the second author here and the first in c2; the search for one author finds both.
  int32_t c1 = db.AddCitation(top, {.authors = {jones, smith}, .keys = {heart}});
  int32_t c2 = db.AddCitation(top, {.authors = {smith}, .keys = {lung, heart}});
  int32_t c3 = db.AddCitation(other, {.authors = {smith, brown}, .keys = {lung}});
  db.AddCitation(other, {.authors = {jones}});

  SearchCriteria one;
  one.author1_given = true;
  one.author1 = smith;
  EXPECT_EQ(Gather(one), (std::vector<int32_t>{c1, c2, c3}));

  // Two authors must appear in the same citation, and c3 is the only one with Smith and Brown.
  SearchCriteria together = one;
  together.author2_given = true;
  together.author2 = brown;
  EXPECT_EQ(Gather(together), (std::vector<int32_t>{c3}));

  // Brown appears in c3 alone, which Jones had no part in, so both authors have citations but the
  // two lists share none.
  SearchCriteria never = one;
  never.author1 = brown;
  never.author2_given = true;
  never.author2 = jones;
  EXPECT_TRUE(Gather(never).empty()) << "Brown and Jones never wrote together";

  // A key in the second slot alone narrows the list too.
  SearchCriteria keyed = one;
  keyed.keys_given = true;
  // A key of 0 is an empty slot and does not narrow the list.
  keyed.keys = {0, lung, 0};
  EXPECT_EQ(Gather(keyed), (std::vector<int32_t>{c2, c3}));

  // With no author given, the key's own list supplies the matches.
  SearchCriteria by_key;
  by_key.keys_given = true;
  by_key.keys = {0, 0, heart};
  EXPECT_EQ(Gather(by_key), (std::vector<int32_t>{c1, c2}));

  SearchCriteria filtered = one;
  filtered.journal_given = true;
  filtered.journal = 0;
  // The journal does not turn this into a scan, because an author is given too: the author's list
  // is read and the journal filters it.
  EXPECT_FALSE(search::UsesScan(filtered));
  EXPECT_EQ(Gather(filtered), (std::vector<int32_t>{c1, c2, c3}))
      << "a journal code of 0 matches citations without one";
}

TEST_F(SearchTest, AnAuthorNeverUsedSaysSoAndMatchesNothing) {
  db.AddCitation(top, {.authors = {smith}});
  db.AddCitation(top, {.authors = {jones}, .keys = {heart}});
  // The message is broken over two rows of its box, so its halves are looked for separately.
  struct Case {
    const char* name;
    bool author;
    std::string message_row1;
  } cases[] = {{"author", true, "That author has never been"}, {"keyword", false, "That keyword has never been"}};
  for (const Case& k : cases) {
    SearchCriteria c;
    if (k.author) {
      c.author1_given = true;
      c.author1 = unused;
    } else {
      // Jones has citations, so the search gets past the author and comes to the keyword. LUNG has
      // an entry but no citation here uses it.
      c.author1_given = true;
      c.author1 = jones;
      c.keys_given = true;
      c.keys = {lung, 0, 0};
    }
    SetKeys("");  // the message box waits for Esc: the run ends there
    MatchList m;
    EXPECT_THROW(GatherMatches(c, m), platform::KeyScriptEnded) << k.name;
    EXPECT_NE(ScreenText().find(k.message_row1), std::string::npos) << k.name << "\n" << ScreenText();
    EXPECT_NE(ScreenText().find("used in a citation."), std::string::npos) << k.name;
    // The exception can leave gathered nodes charged to the heap; they are given back before the
    // second attempt.
    search::FreeMatchList(m);

    SetKeys("Esc");
    MatchList after;
    // Once the message is answered the search counts as complete: true with an empty list, unlike
    // the false of a short heap.
    EXPECT_TRUE(GatherMatches(c, after));
    EXPECT_TRUE(after.records.empty()) << k.name;
  }
}

TEST_F(SearchTest, AShortHeapStopsGatheringAndKeepsWhatWasFound) {
  std::vector<int32_t> all;
  for (int i = 0; i < 10; ++i) all.push_back(db.AddCitation(top, {.authors = {smith}}));
  SearchCriteria c;
  c.author1_given = true;
  c.author1 = smith;
  // Four nodes fit before the largest free block drops below the reserve.
  platform::M().heap.budget =
      platform::M().heap.used + search::kReserveParagraphs * search::kParagraphBytes + 4 * search::kMatchNodeBytes - 1;
  MatchList m;
  EXPECT_FALSE(GatherMatches(c, m));
  // After four nodes the free part is one byte below the reserve, so the fifth is refused. The
  // four kept are the first of the author's list.
  EXPECT_EQ(m.records, (std::vector<int32_t>(all.begin(), all.begin() + 4)));
  long used = platform::M().heap.used;
  search::FreeMatchList(m);
  EXPECT_EQ(platform::M().heap.used, used - 4 * search::kMatchNodeBytes) << "freeing gives every node back";
}

TEST(Intersect, KeepsTheCurrentOrderAndItsDuplicates) {
  // The current list sets the order and keeps both of its 3s; 9 and 7 go because the gathered list
  // lacks them. The gathered list is used up by the call.
  search::MatchList current{{9, 3, 7, 3, 1, 12}};
  search::MatchList gathered{{1, 3, 12, 40}};
  search::Intersect(current, gathered);
  EXPECT_EQ(current.records, (std::vector<int32_t>{3, 3, 1, 12}));
  EXPECT_TRUE(gathered.records.empty());

  search::MatchList none{{}};
  search::Intersect(current, none);
  EXPECT_TRUE(current.records.empty()) << "an empty gathered list empties the current list";

  // A current list in record order, short or long against the gathered one,
  // and a gathered list out of order.
  struct Case {
    // In the first case 4 records meet 39, which hold every number from 1 to 40 but 9. In the last
    // the gathered list is unsorted, yet the result keeps the current list's order.
    std::vector<int32_t> current, gathered, kept;
  } cases[] = {
      {{2, 4, 4, 9},
       {1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40},
       {2, 4, 4}},
      {{1, 2, 3, 5, 8, 13}, {3, 5, 7}, {3, 5}},
      {{1, 2, 3, 5, 8, 13}, {13, 1, 8}, {1, 8, 13}},
  };
  for (Case& c : cases) {
    // Intersect changes both lists, so it works on copies and the failure text can still print the
    // originals.
    search::MatchList cur{c.current}, gat{c.gathered};
    search::Intersect(cur, gat);
    EXPECT_EQ(cur.records, c.kept) << ::testing::PrintToString(c.current) << " and "
                                   << ::testing::PrintToString(c.gathered);
  }
}

}  // namespace

namespace {

TEST_F(SearchTest, ShortHeapMessagesOfTheSearchAndOfTheOrdering) {
  std::vector<int32_t> all;
  for (int i = 0; i < 6; ++i) all.push_back(db.AddCitation(top, {.authors = {smith}}));
  SearchCriteria c;
  c.author1_given = true;
  c.author1 = smith;
  long reserve = search::kReserveParagraphs * search::kParagraphBytes;
  // Leaves room for two of the six matches: after the second node the free part is one byte below
  // the reserve.
  platform::M().heap.budget = platform::M().heap.used + reserve + 2 * search::kMatchNodeBytes - 1;
  SetKeys("");  // the run ends while the message box waits for Esc
  MatchList m;
  bool found = false;
  int key = 0;
  EXPECT_THROW(search::RunSearch(c, m, found, key), platform::KeyScriptEnded);
  EXPECT_NE(ScreenText().find("The number of matches is greater than available memory"), std::string::npos)
      << ScreenText();
  EXPECT_NE(ScreenText().find("Please repeat the search with more specific parameters"), std::string::npos);
  // The exception leaves the two matches in m, still charged to the heap. The ordering step below
  // works on them, and its budget is taken from the heap in use with them included.
  EXPECT_EQ(m.records.size(), 2u);

  // Ordering: room for one result node of the two matches.
  platform::M().heap.budget = platform::M().heap.used + reserve + search::kResultNodeBytes - 1;
  SetKeys("");
  search::OutputChoice output;
  search::SearchFormTable form = search::BuildSearchForm();
  // The first result node fits and the second is refused, so the list to present would lack one
  // match and the user is told so.
  EXPECT_THROW(search::PresentResults(form, c, m, true, key, output), platform::KeyScriptEnded);
  EXPECT_NE(ScreenText().find("The list of matches to be presented is incomplete."), std::string::npos) << ScreenText();
  EXPECT_NE(ScreenText().find("There are too many matches for available memory"), std::string::npos);
  EXPECT_NE(ScreenText().find("Please repeat the search with more specific criteria."), std::string::npos);
}

// With a change log, committed changes stay in memory until a checkpoint:
// a scan finds what they hold, not what the files still hold.
TEST_F(SearchTest, AScanFindsCommittedChangesTheFilesDoNotHoldYet) {
  int32_t plain = db.AddCitation(top, {.authors = {smith}});
  int32_t marked = db.AddCitation(top, {.authors = {jones}, .sentinel = true});
  // Opened after the first two citations are added, so the changes below go through the log while
  // those additions did not.
  ASSERT_TRUE(store::OpenChangeLog("C:TEST.QJL").opened);
  store::DataFile& cit = db.groups().cit;
  // Reads the record through the store, changes the one byte and puts the whole record back,
  // leaving the other fields as they were.
  auto set_mark = [&](int32_t n, uint8_t mark) {
    std::vector<uint8_t> bytes(static_cast<size_t>(cit.record_length));
    store::GetRec(cit, n, bytes.data());
    bytes[catalog::citation_offset::kSentinel] = mark;
    store::PutRec(cit, n, bytes.data());
  };
  {
    // The inner block ends the scope, and with it the change, before the search runs.
    store::ChangeScope change;
    set_mark(plain, 1);
    // The two marks change places, so a scan of the old file contents would find exactly the wrong
    // record.
    set_mark(marked, 0);
  }
  SearchCriteria sentinel;
  sentinel.sentinel_only = true;
  EXPECT_EQ(Gather(sentinel), (std::vector<int32_t>{plain}));
  int32_t added = 0;
  {
    store::ChangeScope change;
    set_mark(marked, 1);
    // A new record as well as a changed one: the scan must also reach a record added since the log
    // was opened.
    added = db.AddCitation(other, {.authors = {brown}, .sentinel = true});
  }
  EXPECT_EQ(Gather(sentinel), (std::vector<int32_t>{plain, marked, added}));
  store::CloseChangeLog();
}

// The citation file cut short by another program while a search reads it
// (through the file's mapping, which is then past the file's end) ends in the
// store's report of a damaged file, never in a fault.
TEST_F(SearchTest, ACitationFileCutShortUnderASearchIsADamagedFile) {
  for (int i = 0; i < 3; ++i) db.AddCitation(top, {.authors = {smith}, .journal = lancet});
  SearchCriteria journal;
  journal.journal_given = true;
  journal.journal = lancet;
  ASSERT_EQ(Gather(journal).size(), 3u);  // the file's view is mapped now
  store::DataFile& cit = db.groups().cit;
  std::string host;
  ASSERT_TRUE(platform::ResolveDosName(cit.name, &host));
  // Runs a search that must end in the store's damage report. Esc answers the report, after which
  // the program exit arrives as an exception; a search that returns normally counts as a failure.
  auto expect_damage = [&](const char* what, auto search) {
    SetKeys("Esc");
    try {
      search();
      ADD_FAILURE() << what << ": no report";
    } catch (const platform::ProgramExit&) {
      EXPECT_EQ(store::State().error, store::kErrFileDamaged) << what;
    }
  };
  // Keeps one record length, which is the space ahead of record 1, so none of the citations is
  // left in the file.
  std::filesystem::resize_file(host, static_cast<uintmax_t>(cit.record_length));
  expect_damage("a scan", [&] {
    MatchList m;
    GatherMatches(journal, m);
  });
  // A scan longer than one block: cut after the first block was read.
  for (int i = 0; i < 1100; ++i) db.AddCitation(top, {.authors = {jones}});
  // The reader is made while the file is whole; the cut comes from inside its own scan, at record
  // 1.
  search::RecordReader reader(cit);
  expect_damage("a scan cut midway", [&] {
    // The callback does not touch the record bytes, so the loss shows when the scan goes on to a
    // later block.
    reader.Scan([&](int32_t n, const uint8_t*) {
      if (n == 1) std::filesystem::resize_file(host, static_cast<uintmax_t>(cit.record_length) * 10);
      return true;
    });
  });
  // Cut under the records of the block being read: the read past the end
  // names the first record of a page the file no longer holds.
  for (int i = 0; i < 1100; ++i) db.AddCitation(top, {.authors = {jones}});
  search::RecordReader whole(cit);
  uint8_t sum = 0;
  expect_damage("a scan cut under the block it reads", [&] {
    whole.Scan([&](int32_t n, const uint8_t* bytes) {
      if (n == 1) std::filesystem::resize_file(host, static_cast<uintmax_t>(cit.record_length) * 10);
      // Reading a byte of the record is what touches the mapping after the cut. The sum goes into
      // the failure text below, so the reads have a use and cannot be dropped.
      sum = static_cast<uint8_t>(sum + bytes[0]);
      return true;
    });
  });
  std::string report_host;
  ASSERT_TRUE(platform::ResolveDosName("KEYSTORE.ERR", &report_host));
  // Opened as binary so that the "\r\n" looked for below arrives unchanged.
  std::ifstream report(report_host, std::ios::binary);
  std::string report_text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
  // Bytes between the cut and the end of the file's last page can still be read through a mapping,
  // so the first failing read is at the first record that starts on the next page. The division
  // rounds up: a record length of 300 would give 14, as record 13 starts at 3900 and record 14 at
  // 4200.
  const int32_t first_lost = (4096 + cit.record_length - 1) / cit.record_length;  // past the first page
  // The line end after the number keeps a longer number with the same first digits from matching.
  EXPECT_NE(report_text.find("Record: " + std::to_string(first_lost) + "\r\n"), std::string::npos)
      << report_text << int(sum);
}

}  // namespace
