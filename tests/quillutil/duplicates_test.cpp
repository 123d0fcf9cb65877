// Duplicate Citations: whole-program runs of utilities item 5 over databases
// built through the citation storage and through the MEDLINE import, and the
// scan of one subject against a plain reference, under a short heap and over
// a damaged chain.
#include "quillutil/duplicates.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalog/citation_storage.h"
#include "core/catalog/database_checker.h"
#include "core/catalog/database_files.h"
#include "core/catalog/duplicate_key.h"
#include "core/catalog/keys.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/platform/runner.h"
#include "core/screen/video.h"
#include "core/store/store_state.h"
#include "quillery/quillery.h"
#include "quillutil/quillutil.h"
#include "tests/catalog/database_fixture.h"
#include "tests/support/shared_data.h"

namespace {

using testing_support::Lines;
using testing_support::TestDatabase;
using Bytes = std::vector<uint8_t>;

constexpr const char* kRemoveKeys = "\"1\" Enter \"5\" \"Y\" \"8\"";

// The fields the duplicate key is made of.
struct Article {
  int16_t author1;
  int16_t journal;
  std::string volume;
  int16_t first_page;
  int16_t last_page;
};

// A citation of the article with everything else a citation may hold.
struct Extras {
  std::string title = "A title";
  std::string line2, line3;
  std::vector<int16_t> other_authors;  // authors 3 onward
  std::string notes;
  int16_t author2 = 0;
  int16_t year = 1990;
};

int32_t File(TestDatabase& db, int32_t s, const Article& a, const Extras& x = {}) {
  catalog::CitationFiles f = db.files();
  catalog::SubjectRecord subject = db.GetSubject(s);
  catalog::CitationRecord r;
  r.author1 = a.author1;
  r.author2 = x.author2;
  r.journal = a.journal;
  r.volume = a.volume;
  r.first_page = a.first_page;
  r.last_page = a.last_page;
  r.year = x.year;
  r.keywords[0] = static_cast<int16_t>(a.author1 + 100);
  r.keywords[3] = 7;
  r.subject = s;
  r.previous_citation = subject.last_citation;
  catalog::OtherAuthors others;
  for (size_t i = 0; i < x.other_authors.size(); ++i) others.codes[i] = x.other_authors[i];
  db.AddTableEntriesFor(r, others);
  catalog::Notes notes;
  notes.SetText(x.notes);
  catalog::TitleLines t;
  t.lines[0] = x.title;
  t.lines[1] = x.line2;
  t.lines[2] = x.line3;
  int32_t n = 0;
  catalog::Citation citation{r, t, others, notes, !x.notes.empty()};
  catalog::SaveCitation(f, false, n, citation, true);
  catalog::FileUnderSubject(f, subject, s, n, citation.record);
  catalog::IndexCitation(f, catalog::IndexMode::kAdd, n, citation.others, citation.record);
  return n;
}

// The files of C:TEST opened again after a program run, for reading.
struct Reopened {
  store::DataFile cit, sbj;
  store::IndexFile ckx, cax, snx;

  Reopened() {
    store::ResetStore();
    store::AllocatePageStack();
    store::OpenFile(cit, "C:TEST.CIT", catalog::kCitationRecordLength);
    store::OpenFile(sbj, "C:TEST.Sbj", catalog::kSubjectRecordLength);
    store::OpenIndex(ckx, "C:TEST.CKX", catalog::kCodeKeyLength, 1);
    store::OpenIndex(cax, "C:TEST.CAX", catalog::kCodeKeyLength, 1);
    store::OpenIndex(snx, "C:TEST.SNX", catalog::kSubjectNameKeyLength, 0);
  }
  ~Reopened() {
    store::CloseFile(cit);
    store::CloseFile(sbj);
    store::CloseIndex(ckx);
    store::CloseIndex(cax);
    store::CloseIndex(snx);
    store::ReleasePageStack();
  }
  catalog::CitationFiles files() { return catalog::CitationFiles{&cit, &ckx, &cax, &sbj}; }
};

catalog::SubjectRecord ReadSubject(store::DataFile& sbj, int32_t n) {
  Bytes b(catalog::kSubjectRecordLength);
  store::GetRec(sbj, n, b.data());
  catalog::SubjectRecord s;
  s.Load(b.data());
  return s;
}

// The subject's chain from its first citation, with its last citation
// appended as the final element (so the last link is checked too).
std::vector<int32_t> ChainWithLast(catalog::CitationFiles f, int32_t s) {
  catalog::SubjectRecord subject = ReadSubject(*f.subjects, s);
  std::vector<int32_t> out;
  int32_t previous = 0;
  for (int32_t n = subject.first_citation; n != 0 && out.size() < 100000;) {
    Bytes b(catalog::kCitationRecordLength);
    store::GetRec(*f.citations, n, b.data());
    catalog::CitationRecord r;
    r.Load(b.data());
    EXPECT_EQ(r.previous_citation, previous) << "citation " << n;
    out.push_back(n);
    previous = n;
    n = r.next_citation;
  }
  out.push_back(subject.last_citation);
  return out;
}

// Everything a citation holds but its place in the chain: the main record
// with the next and previous links blanked, the title lines, the other
// authors and the notes, as one string.
std::string Snapshot(catalog::CitationFiles f, int32_t n) {
  catalog::Citation loaded;
  catalog::LoadCitation(f, n, loaded);
  catalog::CitationRecord& r = loaded.record;
  const catalog::OtherAuthors& others = loaded.others;
  const catalog::Notes& notes = loaded.notes;
  const catalog::TitleLines& title = loaded.title;
  const bool notes_flag = loaded.notes_flag;
  r.next_citation = 0;
  r.previous_citation = 0;
  Bytes main(catalog::kCitationRecordLength);
  r.Store(main.data());
  std::string out(main.begin(), main.end());
  for (const auto& line : title.lines) out += "|" + line.str();
  for (int16_t c : others.codes) out += "|" + std::to_string(c);
  return out + "|" + notes.Text() + (notes_flag ? "|notes" : "");
}

// The record numbers of every entry of an index, in index order.
std::multiset<int32_t> IndexedRecords(store::IndexFile& index) {
  std::multiset<int32_t> out;
  store::ResetIndexPosition(index);
  int32_t n = 0;
  std::string key;
  while (store::NextKey(index, n, key)) out.insert(n);
  return out;
}

std::string SharedFile(const std::string& name) { return testing_support::ReadSharedMedline(name); }

const Article kOne{2, 5, "12", 100, 110};
const Article kOtherAuthor{3, 5, "12", 100, 110};
const Article kOtherVolume{2, 5, "12(3)", 100, 110};
const Article kOtherLastPage{2, 5, "12", 100, 111};
const Article kSupplement{2, 5, "Suppl", 1, 2};
const Article kSupplementLower{2, 5, "suppl", 1, 2};

// One tree of subjects three levels deep: copies in the same subject go, at
// any depth and at the end of a chain, whatever their titles; copies filed
// under different subjects stay, as do citations that differ in one field
// of the key (the volume's case counts).
TEST(DuplicateDeletion, RemovesLaterCopiesInEachSubjectOnly) {
  TestDatabase t;
  int32_t alpha = t.AddSubject("Alpha");
  int32_t beta = t.AddSubject("Beta");
  int32_t empty = t.AddSubject("Empty");
  int32_t child1 = t.AddSubject("Child1", 2, beta);
  int32_t child2 = t.AddSubject("Child2", 2, beta);
  t.MakeLevel(beta, {child1, child2});
  int32_t grand = t.AddSubject("Grand", 3, child2);
  t.MakeLevel(child2, {grand});

  Extras titled;
  titled.title = "First title";
  int32_t a1 = File(t, alpha, kOne, titled);
  int32_t a2 = File(t, alpha, kOtherAuthor);
  Extras full;
  full.title = "An altogether different title";
  full.line2 = "with a second line";
  full.line3 = "and a third";
  full.other_authors = {11, 12, 13, 14, 15};
  full.notes = std::string(200, 'n');
  full.author2 = 9;
  full.year = 1999;
  int32_t a3 = File(t, alpha, kOne, full);
  int32_t a4 = File(t, alpha, kOtherVolume);
  int32_t a5 = File(t, alpha, kSupplement);
  int32_t a6 = File(t, alpha, kSupplementLower);
  int32_t a7 = File(t, alpha, kOtherLastPage);
  int32_t a8 = File(t, alpha, kOtherAuthor);  // a copy at the end of the chain
  int32_t b1 = File(t, beta, kOne);
  int32_t c1 = File(t, child1, kOne, full);
  int32_t c2 = File(t, child1, kOne);
  int32_t g1 = File(t, grand, kOtherLastPage);
  int32_t g2 = File(t, grand, kOtherLastPage);
  int32_t g3 = File(t, grand, kOtherLastPage);
  ASSERT_EQ(Lines(t.Check()), "");

  std::vector<int32_t> kept = {a1, a2, a4, a5, a6, a7, b1, c1, g1};
  std::vector<int32_t> deleted = {a3, a8, c2, g2, g3};
  std::map<int32_t, std::string> before;
  for (int32_t n : kept) before[n] = Snapshot(t.files(), n);
  int32_t free_before = t.groups().cit.free_count;
  int32_t cax_entries_kept = 0;
  {
    std::multiset<int32_t> cax = IndexedRecords(t.groups().cax);
    for (int32_t n : kept) cax_entries_kept += static_cast<int32_t>(cax.count(n));
  }
  t.CloseAll();

  t.session.Run(quillutil::Main, kRemoveKeys);
  EXPECT_FALSE(t.session.script_ended()) << t.session.Dump();
  EXPECT_EQ(Lines(catalog::CheckDatabase(t.db)), "");

  Reopened o;
  catalog::CitationFiles f = o.files();
  EXPECT_EQ(ChainWithLast(f, alpha), (std::vector<int32_t>{a1, a2, a4, a5, a6, a7, a7}));
  EXPECT_EQ(ChainWithLast(f, beta), (std::vector<int32_t>{b1, b1}));
  EXPECT_EQ(ChainWithLast(f, child1), (std::vector<int32_t>{c1, c1}));
  EXPECT_EQ(ChainWithLast(f, grand), (std::vector<int32_t>{g1, g1}));
  EXPECT_EQ(ChainWithLast(f, empty), (std::vector<int32_t>{0}));
  for (int32_t n : kept) EXPECT_EQ(Snapshot(f, n), before[n]) << "kept citation " << n;

  // a3 frees its main record, two title lines, three notes records and its
  // other-authors record; each other copy its main record.
  EXPECT_EQ(o.cit.free_count - free_before, 7 + 4);
  std::multiset<int32_t> cax = IndexedRecords(o.cax);
  std::multiset<int32_t> ckx = IndexedRecords(o.ckx);
  for (int32_t n : deleted) {
    EXPECT_EQ(cax.count(n), 0u) << "citation " << n;
    EXPECT_EQ(ckx.count(n), 0u) << "citation " << n;
  }
  EXPECT_EQ(static_cast<int32_t>(cax.size()), cax_entries_kept);
  EXPECT_EQ(ckx.size(), 2 * kept.size());
}

// The citations of a chain that the duplicate scan keeps, by a plain
// comparison of the key's fields with every citation kept before.
std::vector<int32_t> ReferenceKept(catalog::CitationFiles f, const std::vector<int32_t>& chain) {
  std::vector<int32_t> kept;
  std::vector<catalog::CitationRecord> records;
  for (int32_t n : chain) {
    Bytes b(catalog::kCitationRecordLength);
    store::GetRec(*f.citations, n, b.data());
    catalog::CitationRecord r;
    r.Load(b.data());
    bool copy = false;
    for (const catalog::CitationRecord& k : records)
      copy = copy || (k.author1 == r.author1 && k.journal == r.journal && k.volume.str() == r.volume.str() &&
                      k.first_page == r.first_page && k.last_page == r.last_page);
    if (copy) continue;
    kept.push_back(n);
    records.push_back(r);
  }
  return kept;
}

// The records citation n occupies: its main record and its chains.
int RecordsOf(catalog::CitationFiles f, int32_t n) {
  Bytes b(catalog::kCitationRecordLength);
  store::GetRec(*f.citations, n, b.data());
  catalog::CitationRecord r;
  r.Load(b.data());
  int count = 1 + (r.other_authors != 0 ? 1 : 0);
  for (int32_t first : {r.first_title_continuation, r.first_notes})
    for (int32_t link = first; link != 0; ++count) {
      store::GetRec(*f.citations, link, b.data());
      catalog::ContinuationRecord c;
      c.Load(b.data());
      link = c.next_link;
    }
  return count;
}

// The same MEDLINE download imported twice, then the copies removed: the
// subject "Imported" holds the first import's citations again, intact, every
// record of the second import's copies is free, and the database is sound.
TEST(DuplicateDeletion, SameMedlineFileImportedTwice) {
  QUILL_REQUIRE_SHARED_DATA();
  testing_support::Session s;
  catalog::DatabaseListRecord db = testing_support::MakeTestDatabase(s);
  std::string file = SharedFile("pybliographer-medline.med");
  ASSERT_FALSE(file.empty());
  s.WriteFile("Output", Bytes(file.begin(), file.end()));
  const char* import_keys = "\"1\" Enter \"5\" \"Y\" Esc \"8\"";
  s.Run(quillery::Main, import_keys);
  int32_t imported = 0;
  std::vector<int32_t> first_import;
  {
    Reopened o;
    std::string key = "IMPORTED";
    ASSERT_TRUE(store::FindKey(o.snx, imported, key));
    first_import = ChainWithLast(o.files(), imported);
    first_import.pop_back();
    ASSERT_EQ(ReferenceKept(o.files(), first_import), first_import) << "one import holds no copies";
  }
  ASSERT_GE(first_import.size(), 6u);

  s.Run(quillery::Main, import_keys);
  std::map<int32_t, std::string> before;
  std::vector<int32_t> copies;
  int copy_records = 0;
  int32_t free_before = 0;
  {
    Reopened o;
    std::vector<int32_t> both = ChainWithLast(o.files(), imported);
    both.pop_back();
    ASSERT_EQ(both.size(), 2 * first_import.size());
    ASSERT_EQ(ReferenceKept(o.files(), both), first_import);
    for (int32_t n : first_import) before[n] = Snapshot(o.files(), n);
    copies.assign(both.begin() + static_cast<long>(first_import.size()), both.end());
    for (int32_t n : copies) copy_records += RecordsOf(o.files(), n);
    free_before = o.cit.free_count;
  }
  EXPECT_GT(copy_records, static_cast<int>(copies.size())) << "the copies have continuation records too";

  s.Run(quillutil::Main, kRemoveKeys);
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  EXPECT_EQ(Lines(catalog::CheckDatabase(db)), "");
  Reopened o;
  std::vector<int32_t> chain = ChainWithLast(o.files(), imported);
  EXPECT_EQ(chain.back(), first_import.back());
  chain.pop_back();
  EXPECT_EQ(chain, first_import);
  for (int32_t n : first_import) EXPECT_EQ(Snapshot(o.files(), n), before[n]) << "kept citation " << n;
  EXPECT_EQ(o.cit.free_count - free_before, copy_records);
  std::multiset<int32_t> cax = IndexedRecords(o.cax);
  std::multiset<int32_t> ckx = IndexedRecords(o.ckx);
  for (int32_t n : copies) {
    EXPECT_EQ(cax.count(n), 0u) << "copy " << n;
    EXPECT_EQ(ckx.count(n), 0u) << "copy " << n;
  }
}

// A signal in the middle of the scan ends it between two deletions: the
// database is sound, every copy is either deleted whole or still there.
TEST(DuplicateDeletion, ASignalEndsTheScanBetweenTwoDeletions) {
  TestDatabase t;
  int32_t alpha = t.AddSubject("Alpha");
  const Article kOne{2, 5, "12", 100, 110};
  const int kCopies = 500;
  for (int i = 0; i <= kCopies; ++i) File(t, alpha, kOne);
  t.CloseAll();
  bool posted = false;
  t.session.OnPresent([&posted] {
    // The first present after a line of dots (reads and deletions) is full.
    if (!posted && platform::CellChar(quillutil::kDotFirstRow + 1, 1) == '.') {
      posted = true;
      platform::PostSignal(SIGTERM);
    }
  });
  EXPECT_EQ(t.session.Run(quillutil::Main, kRemoveKeys), 128 + SIGTERM) << t.session.Dump();
  ASSERT_TRUE(posted);
  EXPECT_EQ(Lines(catalog::CheckDatabase(t.db)), "");
  Reopened o;
  size_t left = ChainWithLast(o.files(), alpha).size() - 1;
  EXPECT_GT(left, 1u) << "the scan was cut short";
  EXPECT_LT(left, static_cast<size_t>(kCopies) + 1) << "some copies were deleted";
}

// Over many citations drawn from a small set of keys (volumes that differ in
// case or by a trailing blank, pages whose code keys differ in one byte) the
// scan keeps exactly the first holder of each key.
TEST(DuplicateDeletion, KeepsTheFirstHolderOfEachKeyAsAPlainComparisonDoes) {
  TestDatabase t;
  int32_t s = t.AddSubject("Mixed");
  std::mt19937 rng(1234);
  const std::vector<std::string> volumes = {"", "1", "1 ", "A", "a"};
  const std::vector<int16_t> last_pages = {0, 1, 256};
  std::vector<int32_t> chain;
  for (int i = 0; i < 300; ++i) {
    Article a{static_cast<int16_t>(2 + rng() % 2), static_cast<int16_t>(5 + rng() % 2), volumes[rng() % 5],
              static_cast<int16_t>(rng() % 2), last_pages[rng() % 3]};
    Extras x;
    x.title = "Citation " + std::to_string(i);
    if (i % 7 == 0) x.other_authors = {40, 41};
    chain.push_back(File(t, s, a, x));
  }
  std::vector<int32_t> expected = ReferenceKept(t.files(), chain);
  ASSERT_LT(expected.size(), chain.size());
  ASSERT_GT(expected.size(), 50u);

  catalog::SubjectRecord subject = t.GetSubject(s);
  quillutil::DotTrail dots;
  quillutil::ScanCounts counts;
  quillutil::RemoveSubjectDuplicates(t.files(), subject, s, dots, counts);
  EXPECT_EQ(counts.citations, 300);
  EXPECT_EQ(counts.deleted, static_cast<int32_t>(chain.size() - expected.size()));
  EXPECT_FALSE(counts.memory_short);
  EXPECT_FALSE(counts.damaged);
  expected.push_back(expected.back());
  EXPECT_EQ(ChainWithLast(t.files(), s), expected);
  EXPECT_EQ(Lines(t.Check()), "");
}

// Keys enough for the set to grow several times, the copies filed after it
// grew: each is still found, and only those.
TEST(DuplicateDeletion, FindsCopiesOfKeysHeldBeforeTheSetGrew) {
  TestDatabase t;
  int32_t s = t.AddSubject("Many");
  std::mt19937 rng(99);
  std::vector<Article> originals;
  std::vector<int32_t> chain;
  for (int16_t i = 0; i < 1500; ++i) {
    originals.push_back(Article{static_cast<int16_t>(2 + i % 7), 5, std::to_string(i % 11), i, 0});
    chain.push_back(File(t, s, originals.back()));
  }
  for (int i = 0; i < 200; ++i) chain.push_back(File(t, s, originals[rng() % originals.size()]));
  std::vector<int32_t> expected = ReferenceKept(t.files(), chain);
  ASSERT_EQ(expected.size(), originals.size());

  catalog::SubjectRecord subject = t.GetSubject(s);
  quillutil::DotTrail dots;
  quillutil::ScanCounts counts;
  quillutil::RemoveSubjectDuplicates(t.files(), subject, s, dots, counts);
  EXPECT_EQ(counts.deleted, 200);
  EXPECT_FALSE(counts.memory_short);
  expected.push_back(expected.back());
  EXPECT_EQ(ChainWithLast(t.files(), s), expected);
}

// With heap for two keys only, the copies of those two go and the rest stay,
// the shortage is reported and the heap is given back.
TEST(DuplicateDeletion, ShortHeapDeletesOnlyCopiesOfTheKeysHeld) {
  TestDatabase t;
  int32_t s = t.AddSubject("Big");
  std::vector<int32_t> chain;
  for (int round = 0; round < 2; ++round)
    for (int16_t i = 0; i < 5; ++i) chain.push_back(File(t, s, Article{static_cast<int16_t>(2 + i), 5, "7", 1, 9}));
  long used = platform::M().heap.used;
  platform::M().heap.budget = used + 2 * catalog::kKeyEntryBytes + catalog::kKeyEntryBytes / 2;

  catalog::SubjectRecord subject = t.GetSubject(s);
  quillutil::DotTrail dots;
  quillutil::ScanCounts counts;
  quillutil::RemoveSubjectDuplicates(t.files(), subject, s, dots, counts);
  EXPECT_TRUE(counts.memory_short);
  EXPECT_EQ(counts.deleted, 2);
  EXPECT_EQ(platform::M().heap.used, used);
  EXPECT_EQ(ChainWithLast(t.files(), s), (std::vector<int32_t>{chain[0], chain[1], chain[2], chain[3], chain[4],
                                                               chain[7], chain[8], chain[9], chain[9]}));
  EXPECT_EQ(Lines(t.Check()), "");
}

// A next link that leads to a title continuation record ends the scan of the
// subject there. The record's unused bytes read as a key of zeros, which the
// citation before it holds, so taking it for a citation would free it.
TEST(DuplicateDeletion, StopsAtADamagedChain) {
  TestDatabase t;
  int32_t s = t.AddSubject("Damaged");
  Extras two_lines;
  two_lines.line2 = "second line";
  int32_t x1 = File(t, s, kOne, two_lines);
  int32_t x2 = File(t, s, Article{0, 0, "", 0, 0});
  Bytes first = t.GetCit(x1);
  int32_t continuation = platform::le::GetI32(first.data() + catalog::citation_offset::kFirstTitleContinuation);
  Bytes second = t.GetCit(x2);
  platform::le::PutI32(second.data() + catalog::citation_offset::kNextCitation, continuation);
  t.PutCit(x2, second);
  int32_t free_before = t.groups().cit.free_count;

  catalog::SubjectRecord subject = t.GetSubject(s);
  quillutil::DotTrail dots;
  quillutil::ScanCounts counts;
  quillutil::RemoveSubjectDuplicates(t.files(), subject, s, dots, counts);
  EXPECT_TRUE(counts.damaged);
  EXPECT_EQ(counts.citations, 2);
  EXPECT_EQ(counts.deleted, 0);
  EXPECT_EQ(t.groups().cit.free_count, free_before);
  EXPECT_EQ(t.GetCit(continuation)[0], catalog::kKindTitleContinuation);
}

// A loop in a sub-level's sibling links ends the walk of that level instead
// of running on.
TEST(DuplicateDeletion, StopsAtALoopInTheSubjectTree) {
  TestDatabase t;
  int32_t top = t.AddSubject("Top");
  int32_t c1 = t.AddSubject("Child1", 2, top);
  int32_t c2 = t.AddSubject("Child2", 2, top);
  t.MakeLevel(top, {c1, c2});
  catalog::SubjectRecord second = t.GetSubject(c2);
  second.next_sibling = c1;
  t.PutSubject(c2, second);
  File(t, c1, kOne);
  File(t, c1, kOne);

  quillutil::ScanCounts counts = quillutil::ScanSubjectTree(t.files(), t.groups().snx);
  EXPECT_TRUE(counts.damaged);
  EXPECT_EQ(counts.subjects, 3);
  EXPECT_EQ(counts.deleted, 1);
}

// Dots run along rows 12 to 24 and start again from a cleared area when
// row 24 is full; a freed record's dot is highlighted.
TEST(DuplicateDeletion, ProgressDotsWrapWithinTheirRows) {
  TestDatabase t;
  screen::WriteAt(11, 1, 7, "above");
  screen::WriteAt(20, 1, 7, "stale text");
  screen::WriteAt(25, 1, 7, "Using: TEST");
  quillutil::DotTrail dots;
  quillutil::StartDots(dots, 7);
  EXPECT_EQ(platform::RowText(20), std::string(80, ' ')) << "the area is cleared first";
  for (int i = 1; i < 80; ++i) quillutil::WriteDot(dots, 7);
  EXPECT_EQ(platform::RowText(12), std::string(80, '.'));
  quillutil::WriteDot(dots, 112);
  EXPECT_EQ(platform::RowText(13), "." + std::string(79, ' '));
  EXPECT_EQ(platform::CellAttr(13, 1), 112);
  for (int i = 81; i < 13 * 80; ++i) quillutil::WriteDot(dots, 7);
  EXPECT_EQ(platform::RowText(24), std::string(80, '.'));
  quillutil::WriteDot(dots, 7);
  EXPECT_EQ(platform::RowText(12), "." + std::string(79, ' '));
  for (int row = 13; row <= 24; ++row) EXPECT_EQ(platform::RowText(row), std::string(80, ' ')) << "row " << row;
  EXPECT_EQ(platform::RowText(11).substr(0, 5), "above");
  EXPECT_EQ(platform::RowText(25).substr(0, 11), "Using: TEST");
}

// The screen up to the question; N or Esc at it change no byte of the
// database; without a database in use the tool says so.
TEST(DuplicateDeletion, QuestionScreenRefusalAndNoDatabase) {
  TestDatabase t;
  int32_t s = t.AddSubject("Alpha");
  File(t, s, kOne);
  File(t, s, kOne);
  t.CloseAll();
  std::map<std::string, Bytes> files;
  for (const auto& e : catalog::kDatabaseFiles)
    files[std::string(e.extension)] = t.session.ReadFile("TEST" + std::string(e.extension));

  t.session.Run(quillutil::Main, "\"1\" Enter \"5\"");
  EXPECT_TRUE(t.session.script_ended());
  EXPECT_EQ(t.session.Row(25).substr(0, 12), "Using: TEST ") << t.session.Dump();
  EXPECT_EQ(t.session.Row(2).substr(22, 35), "Quillery Duplicate Deletion Utility") << t.session.Dump();
  EXPECT_TRUE(t.session.ScreenContains("Are you ready to delete duplicates in TEST")) << t.session.Dump();

  for (const char* keys : {"\"1\" Enter \"5\" \"N\" \"8\"", "\"1\" Enter \"5\" Esc \"8\""}) {
    t.session.Run(quillutil::Main, keys);
    EXPECT_FALSE(t.session.script_ended()) << keys << "\n" << t.session.Dump();
    for (const auto& [ext, bytes] : files) EXPECT_EQ(t.session.ReadFile("TEST" + ext), bytes) << keys << " " << ext;
  }

  t.session.Run(quillutil::Main, "\"5\"");
  EXPECT_TRUE(t.session.ScreenContains("Please select a database with")) << t.session.Dump();
  EXPECT_TRUE(t.session.ScreenContains("the 'Pick Database' menu option"));
}

}  // namespace
