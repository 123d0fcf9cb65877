// The ordering stage: sort keys of each sort field and their combinations,
// the order of equal keys, the lookup failure messages and the heap reserve.
#include "core/query/result_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/platform/machine.h"
#include "core/screen/windows.h"
#include "quillery/search/run_search.h"
#include "tests/quillery/search/search_database.h"
#include "tests/quillery/search/search_test_support.h"

namespace {

using search::SearchCriteria;
using testing_support::ScreenText;
using testing_support::SetKeys;

// Checks how search matches are put in order: the text of the sort key, the order of the list made
// from it, and what happens when a code has no table entry or the heap runs short. The fixture
// fills a database with a few authors and journals, and the tests add citations and pass their
// record numbers through Order, which wraps OrderMatches. Expected orders are written out by hand
// or, for the large mix, computed from BuildSortKey with a stable sort. The key script and the
// heap budget are shared program state, so a test sets them just before the call they are meant
// for.
SearchCriteria SortedBy(std::initializer_list<int16_t> fields) {
  SearchCriteria c;
  c.sorted = true;
  size_t i = 0;
  for (int16_t f : fields) c.sort_fields[i++] = f;
  return c;
}

class OrderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing code brings up a message box, so the windows must exist before a test orders
    // anything.
    screen::InitWindows(7, true);
    smith = db.AddAuthor("Smith");
    smithj = db.AddAuthor("Smith, J.");
    adams = db.AddAuthor("Adams");
    lancet = db.AddJournal("LANCET");
    acta = db.AddJournal("ACTA");
    subject = db.AddSubject("MEDICINE");
  }

  // Citation i of a mix: authors, journal and year picked from the lists by
  // steps that do not repeat soon.
  void CitationFieldsFor(int i, const std::vector<int16_t>& authors, const std::vector<int16_t>& journals,
                         const std::vector<int16_t>& years, std::vector<int32_t>& m) {
    // For i = 1 and ten authors, 7 % 11 gives entry 7 as the first author and 5 % 13 gives entry 5
    // as the second.
    std::vector<int16_t> a = {authors[static_cast<size_t>(i * 7 % 11) % authors.size()]};
    if (i % 3 != 0) a.push_back(authors[static_cast<size_t>(i * 5 % 13) % authors.size()]);
    // A lone code 0 becomes an empty author list. With a second author the 0 stays, which gives
    // citations with a blank first author and a filled second one, as at i = 20.
    if (a[0] == 0 && a.size() == 1) a.clear();
    m.push_back(db.AddCitation(subject, {.authors = a,
                                         .journal = journals[static_cast<size_t>(i * 3 % 7) % journals.size()],
                                         .year = years[static_cast<size_t>(i % 17) % years.size()]}));
  }

  // For orderings that must fit in the heap: a list cut short fails the expectation. The record
  // numbers are copied out before the nodes are given back.
  std::vector<int32_t> Order(const SearchCriteria& c, const std::vector<int32_t>& matches) {
    search::MatchList m{matches};
    search::ResultList r;
    EXPECT_TRUE(search::OrderMatches(c, m, r, false));
    std::vector<int32_t> out;
    for (const search::ResultNode& n : r.nodes) out.push_back(n.record);
    search::FreeResultList(r);
    return out;
  }

  testing_support::SearchDatabase db;
  int16_t smith = 0, smithj = 0, adams = 0, lancet = 0, acta = 0;
  int32_t subject = 0;
};

TEST_F(OrderingTest, SortKeysOfEachFieldAndCombination) {
  search::CitationHead h;
  h.author1 = smith;
  h.author2 = 0;
  h.journal = acta;
  h.year = 1990;
  search::SortNames names;
  using search::kSortByAuthor1, search::kSortByAuthor2, search::kSortByJournal, search::kSortByYear;
  // The expected keys show an author part 25 wide, a journal part 20 and a year part 6, with names
  // in capitals. The last part is not filled to its own width, but the whole key is filled to at
  // least 25: year and journal give 6 + 4 characters and 15 blanks, author and year 25 + 4 and no
  // filling.
  struct Case {
    SearchCriteria criteria;
    std::string key;
  } cases[] = {
      {SearchCriteria{}, "1" + std::string(24, ' ')},
      {SortedBy({kSortByAuthor1}), "SMITH" + std::string(20, ' ')},
      {SortedBy({kSortByYear}), "1990" + std::string(21, ' ')},
      // Every part but the last is as wide as its field.
      {SortedBy({kSortByAuthor1, kSortByYear}), "SMITH" + std::string(20, ' ') + "1990"},
      {SortedBy({kSortByJournal, kSortByAuthor1}), "ACTA" + std::string(16, ' ') + "SMITH"},
      {SortedBy({kSortByYear, kSortByJournal}), "1990  ACTA" + std::string(15, ' ')},
      // No second author: a blank part, the next field stays in its place.
      {SortedBy({kSortByAuthor2, kSortByJournal}), std::string(25, ' ') + "ACTA"},
      {SortedBy({kSortByAuthor1, kSortByAuthor2, kSortByJournal, kSortByYear}),
       "SMITH" + std::string(45, ' ') + "ACTA" + std::string(16, ' ') + "1990"},
      {SortedBy({}), std::string(25, ' ')},
  };
  for (const Case& c : cases) {
    std::string fields;
    for (int16_t f : c.criteria.sort_fields) fields += std::to_string(f) + " ";
    EXPECT_EQ(search::BuildSortKey(c.criteria, h, names), c.key) << "sorted " << c.criteria.sorted << " by " << fields;
  }
}

TEST_F(OrderingTest, ByAuthorThenJournalOrdersByTheAuthorFirst) {
  int32_t smithj_acta = db.AddCitation(subject, {.authors = {smithj}, .journal = acta});
  int32_t smith_lancet = db.AddCitation(subject, {.authors = {smith}, .journal = lancet});
  int32_t adams_lancet = db.AddCitation(subject, {.authors = {adams}, .journal = lancet});
  int32_t smith_acta = db.AddCitation(subject, {.authors = {smith}, .journal = acta});
  SearchCriteria c = SortedBy({search::kSortByAuthor1, search::kSortByJournal});
  // Adams comes first although its journal is LANCET, so the journal decides only between the two
  // Smith records. "SMITH" precedes "SMITH, J." because the blank that fills the shorter name
  // sorts before a comma.
  EXPECT_EQ(Order(c, {smithj_acta, smith_lancet, adams_lancet, smith_acta}),
            (std::vector<int32_t>{adams_lancet, smith_acta, smith_lancet, smithj_acta}));
}

TEST_F(OrderingTest, EqualKeysComeNewestFirst) {
  std::vector<int32_t> m;
  for (int y : {1990, 1985, 1990, 1985, 2000}) {
    m.push_back(db.AddCitation(subject, {.authors = {smith}, .year = static_cast<int16_t>(y)}));
  }
  EXPECT_EQ(Order(SearchCriteria{}, m), (std::vector<int32_t>{m[4], m[3], m[2], m[1], m[0]}))
      << "without sorting the list is the reverse of the matches";
  // The two records of 1985 come first, the later match m[3] ahead of m[1], then those of 1990 in
  // the same way, then 2000.
  EXPECT_EQ(Order(SortedBy({search::kSortByYear}), m), (std::vector<int32_t>{m[3], m[1], m[2], m[0], m[4]}));
}

// Many citations with names that share beginnings, blank and missing codes
// and years of every width, ordered under every kind of key: the order is
// that of the whole sort keys, equal keys newest first.
TEST_F(OrderingTest, TheOrderIsThatOfTheWholeKeys) {
  // The names include pairs that differ only near their end, such as Robertsonian and Robertsonia,
  // so comparing just a beginning would misplace them. 0 stands for no author, and 902 is a code
  // with no entry.
  std::vector<int16_t> authors = {smith,
                                  smithj,
                                  adams,
                                  db.AddAuthor("Smithers"),
                                  db.AddAuthor("O'Brien"),
                                  db.AddAuthor("-"),
                                  db.AddAuthor("Robertsonian"),
                                  db.AddAuthor("Robertsonia"),
                                  0,
                                  int16_t(902)};
  std::vector<int16_t> journals = {
      lancet, acta, db.AddJournal("LANCET2"), db.AddJournal("JOURNAL OF B"), db.AddJournal("JOURNAL OF A"), 0};
  std::vector<int16_t> years = {1990, 1985, 0, -5, 12345, 2000};
  std::vector<int32_t> m;
  for (int i = 0; i < 120; ++i) {
    CitationFieldsFor(i, authors, journals, years, m);
  }
  // Equal keys must therefore follow the reversed match list and not the record numbers.
  std::swap(m[3], m[50]);  // the matches need not be in record order
  using search::kSortByAuthor1, search::kSortByAuthor2, search::kSortByJournal, search::kSortByYear;
  // Includes an unused slot between two fields and one field repeated in four slots.
  const std::vector<std::vector<int16_t>> sorts = {
      {kSortByAuthor1},
      {kSortByYear},
      {kSortByJournal, kSortByYear},
      {kSortByAuthor1, kSortByJournal, kSortByYear},
      {kSortByAuthor2, kSortByAuthor1},
      {kSortByYear, search::kNoSortField, kSortByAuthor1},
      {kSortByAuthor1, kSortByAuthor2, kSortByJournal, kSortByYear},
      {kSortByJournal, kSortByJournal, kSortByJournal, kSortByJournal},
  };
  std::string answers;
  // The sorts hold seven author fields. With 120 citations, two rounds, and keys built once for
  // the expected list and once by Order, that is at most 3360 author parts, so 6000 answers do not
  // run out.
  for (int i = 0; i < 6000; ++i) answers += "Esc ";
  SetKeys(answers);  // answers every message about the missing code
  // Once with the author names read with the whole code index, once (among
  // many more authors) looked up code by code.
  for (int round = 0; round < 2; ++round) {
    // The added authors leave the existing codes and citations alone, so the same matches serve
    // both rounds.
    if (round == 1)
      for (int i = 0; i < 400; ++i) db.AddAuthor("Filler" + std::to_string(i));
    for (const std::vector<int16_t>& fields : sorts) {
      SearchCriteria c;
      c.sorted = true;
      for (size_t i = 0; i < fields.size(); ++i) c.sort_fields[i] = fields[i];
      std::vector<std::pair<std::string, int32_t>> expected;
      // Made anew for each sort, so names looked up in one round are not carried into the next.
      search::SortNames names;
      for (int32_t n : m) {
        search::RecordReader reader(db.groups().cit);
        expected.emplace_back(search::BuildSortKey(c, reader.Head(n), names), n);
      }
      std::reverse(expected.begin(), expected.end());
      // Reversing first and then sorting stably leaves equal keys in reverse match order: matches
      // a, b with one key become b, a and stay so.
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      std::vector<int32_t> want;
      for (const auto& e : expected) want.push_back(e.second);
      std::string name;
      for (int16_t f : fields) name += std::to_string(f) + " ";
      EXPECT_EQ(Order(c, m), want) << "sorted by " << name << " in round " << round;
    }
  }
}

TEST_F(OrderingTest, ACodeMissingFromItsTableIsReportedAndSortsBlank) {
  // One record lacks its author and the other its journal, so either sort field meets exactly one
  // missing code.
  int32_t lost = db.AddCitation(subject, {.authors = {int16_t(900)}, .journal = lancet});
  int32_t kept = db.AddCitation(subject, {.authors = {adams}, .journal = int16_t(901)});
  struct Case {
    int16_t field;
    const char* message;
  } cases[] = {{search::kSortByAuthor1, "Unable to locate author code in AddInOrder"},
               {search::kSortByJournal, "Unable to locate journal code in AddInOrder"}};
  for (const Case& k : cases) {
    SetKeys("");  // the run ends while the message box waits for Esc
    search::MatchList m{{lost, kept}};
    search::ResultList r;
    SearchCriteria c = SortedBy({k.field});
    EXPECT_THROW(search::OrderMatches(c, m, r, false), platform::KeyScriptEnded) << k.message;
    EXPECT_NE(ScreenText().find(k.message), std::string::npos) << ScreenText();
  }
  // A single Esc is enough, as only the first record has an author code without an entry. Its
  // blank key sorts ahead of "ADAMS".
  SetKeys("Esc");
  EXPECT_EQ(Order(SortedBy({search::kSortByAuthor1}), {lost, kept}), (std::vector<int32_t>{lost, kept}))
      << "the record without its author is still listed, with a blank part";
}

TEST_F(OrderingTest, AShortHeapKeepsTheEntriesMadeSoFar) {
  std::vector<int32_t> m;
  for (int i = 0; i < 6; ++i) m.push_back(db.AddCitation(subject, {.authors = {smith}}));
  // Room for the reserve and three nodes, less one byte. Before the third node the free part still
  // exceeds the reserve; after it, it is one byte short, so the fourth is refused.
  platform::M().heap.budget =
      platform::M().heap.used + search::kReserveParagraphs * search::kParagraphBytes + 3 * search::kResultNodeBytes - 1;
  search::MatchList matches{m};
  search::ResultList r;
  EXPECT_FALSE(search::OrderMatches(SearchCriteria{}, matches, r, false));
  ASSERT_EQ(r.nodes.size(), 3u);
  // The first three matches were taken, and the latest of them leads the list.
  EXPECT_EQ(r.nodes[0].record, m[2]);
  search::FreeResultList(r);
  // Giving the three nodes back lifts the free part above the reserve again.
  EXPECT_TRUE(search::ReserveHolds());
}

}  // namespace
