/*
 * Checks the B-tree index both through its calls and against page images built by hand. A page
 * holds up to 60 items, and tests rely on where the 61st goes and on what happens below 30.
 * FindKey, SearchKey, NextKey and PrevKey share one position per index: a search sets it, a step
 * moves from it, and running off either end clears it so that the next step starts over. Keys are
 * passed by reference and come back cut to K characters. Pages go through a page stack shared by
 * the open indexes, so tests close or flush before reading the disk.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/platform/le_bytes.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

using store::IndexFile;
namespace le = platform::le;

class IndexFileTest : public StoreFixture {};

// Takes the key by value because AddKey writes the cut key back and needs a variable; this lets
// the tests pass literals.
bool Add(IndexFile& x, int32_t r, std::string k) { return store::AddKey(x, r, k); }

struct Entry {
  int32_t record;
  std::string key;
};

// A page image built field by field.
std::vector<uint8_t> PageImage(int k, int32_t left, const std::vector<std::pair<Entry, int32_t>>& items) {
  // A page is a count byte, a 4-byte leftmost child and items of K + 9 bytes: record, right child,
  // length byte, K characters. With K = 2 the full page is 5 + 60 * 11 = 665 bytes. The unused
  // rest must be zero to match.
  std::vector<uint8_t> page(store::PageRecordLength(k), 0);
  page[0] = static_cast<uint8_t>(items.size());
  le::PutI32(&page[1], left);
  for (size_t i = 0; i < items.size(); ++i) {
    uint8_t* item = &page[5 + i * (k + 9)];
    le::PutI32(item, items[i].first.record);
    le::PutI32(item + 4, items[i].second);
    item[8] = static_cast<uint8_t>(items[i].first.key.size());
    std::memcpy(item + 9, items[i].first.key.data(), items[i].first.key.size());
  }
  return page;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
  // Gives nothing when the range passes the end, so a short file fails the comparison instead of
  // being read out of bounds.
  if (at + n > v.size()) return {};
  return std::vector<uint8_t>(v.begin() + at, v.begin() + at + n);
}

TEST_F(IndexFileTest, NewIndexHeaderAndEmptyTree) {
  IndexFile x;
  store::MakeIndex(x, "C:T.KCX", 2, 1);
  ASSERT_TRUE(store::State().ok);
  int32_t r = 0;
  std::string k = "AB";
  EXPECT_FALSE(store::NextKey(x, r, k));
  EXPECT_FALSE(store::PrevKey(x, r, k));
  EXPECT_FALSE(store::FindKey(x, r, k));
  EXPECT_FALSE(store::SearchKey(x, r, k));
  store::CloseIndex(x);
  std::vector<uint8_t> want(665, 0);
  want[0] = want[1] = want[2] = want[3] = 0xFF;
  // The index header is a data file header with the page length, 665, as record length; the root
  // at bytes 8 to 11 is 0 while the tree is empty.
  le::PutI16(&want[12], 665);
  EXPECT_EQ(Bytes("T.KCX"), want);
}

TEST_F(IndexFileTest, PageImageAfterKnownInserts) {
  IndexFile x;
  store::MakeIndex(x, "C:T.ANX", 2, 0);
  EXPECT_TRUE(Add(x, 7, "BB"));
  EXPECT_TRUE(Add(x, 3, "A"));
  EXPECT_TRUE(Add(x, 9, "CCX"));  // cut to "CC"
  EXPECT_FALSE(Add(x, 4, "BB"));  // unique: the key is there
  store::FlushIndex(x);
  std::vector<uint8_t> disk = Bytes("T.ANX");
  ASSERT_EQ(disk.size(), 2u * 665);
  EXPECT_EQ(le::GetI32(&disk[8]), 1);  // root in the header
  EXPECT_EQ(Slice(disk, 665, 665), PageImage(2, 0, {{{3, "A"}, 0}, {{7, "BB"}, 0}, {{9, "CC"}, 0}}));
  store::CloseIndex(x);
}

TEST_F(IndexFileTest, SixtyFirstKeySplitsTheRoot) {
  IndexFile x;
  store::MakeIndex(x, "C:T.KNX", 3, 0);
  std::vector<int> order(61);
  for (int i = 0; i < 61; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  auto key = [](int i) { return std::string{'k', static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)}; };
  // The insertion order does not matter: page 1 fills to 60, and the 61st key splits the sorted 61
  // around index 30. Thirty items stay, k30 goes up and thirty move to page 2.
  for (int i : order) ASSERT_TRUE(Add(x, 100 + i, key(i)));
  store::CloseIndex(x);
  std::vector<uint8_t> disk = Bytes("T.KNX");
  const size_t p = store::PageRecordLength(3);
  ASSERT_EQ(disk.size(), 4 * p);
  // The leaf split first (its upper half went to page 2), then page 3 became the root.
  EXPECT_EQ(le::GetI32(&disk[8]), 3);
  EXPECT_EQ(Slice(disk, 3 * p, p), PageImage(3, 1, {{{130, key(30)}, 2}}));
  std::vector<std::pair<Entry, int32_t>> low, high;
  for (int i = 0; i < 30; ++i) low.push_back({{100 + i, key(i)}, 0});
  for (int i = 31; i < 61; ++i) high.push_back({{100 + i, key(i)}, 0});
  EXPECT_EQ(Slice(disk, 1 * p, p), PageImage(3, 0, low));
  EXPECT_EQ(Slice(disk, 2 * p, p), PageImage(3, 0, high));
}

// After 61 ascending keys: leaf 1 holds k00..k29, leaf 2 k31..k60, root 3 holds k30.
TEST_F(IndexFileTest, UnderflowBorrowsAndMergesAsBuilt) {
  auto key = [](int i) { return std::string{'k', static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)}; };
  const size_t p = store::PageRecordLength(3);
  struct Case {
    const char* what;
    int extra;      // a 62nd key added before the deletion, -1 for none
    int remove;     // the key deleted
    int separator;  // the root's key afterwards, -1 when the root went away
    int left_count, right_count;
  } cases[] = {
      {"borrow from the right sibling", 61, 5, 31, 30, 30},
      {"borrow from the left sibling", -2, 40, 29, 30, 30},
      {"merge with the right sibling", -1, 5, -1, 60, 0},
  };
  for (const Case& c : cases) {
    NewRun("Esc");
    IndexFile x;
    store::MakeIndex(x, "C:T.KNX", 3, 0);
    for (int i = 0; i <= 60; ++i) ASSERT_TRUE(Add(x, 100 + i, key(i)));
    // -1 and -2 are markers, not keys: -2 asks for a key below k00, so that leaf 1 gains the spare
    // item.
    if (c.extra == 61) {
      ASSERT_TRUE(Add(x, 161, key(61)));
    } else if (c.extra == -2) {
      ASSERT_TRUE(Add(x, 99, "a"));  // sorts below "k00": leaf 1 gets 31
    }
    int32_t r = 0;
    std::string k = key(c.remove);
    // Leaf 1 with 30 items drops to 29 when k05 goes. If leaf 2 has 31, k30 comes down and k31
    // goes up, leaving 30 and 30. If leaf 2 has 30, nothing can be spared, and 29 + k30 + 30 merge
    // into one page of 60.
    ASSERT_TRUE(store::DeleteKey(x, r, k)) << c.what;
    EXPECT_EQ(r, 100 + c.remove) << c.what;
    store::CloseIndex(x);
    std::vector<uint8_t> disk = Bytes("T.KNX");
    ASSERT_EQ(disk.size(), 4 * p) << c.what;
    if (c.separator >= 0) {
      EXPECT_EQ(le::GetI32(&disk[8]), 3) << c.what;
      EXPECT_EQ(Slice(disk, 3 * p, p), PageImage(3, 1, {{{100 + c.separator, key(c.separator)}, 2}})) << c.what;
      EXPECT_EQ(disk[p], c.left_count) << c.what;
      EXPECT_EQ(disk[2 * p], c.right_count) << c.what;
    } else {
      // Page 2 was merged into page 1, then the empty root 3 was freed.
      EXPECT_EQ(le::GetI32(&disk[0]), 3) << c.what;
      EXPECT_EQ(le::GetI32(&disk[4]), 2) << c.what;
      EXPECT_EQ(le::GetI32(&disk[8]), 1) << c.what;
      EXPECT_EQ(disk[p], 60) << c.what;
      // A freed page is the work page (last holding the header) with the chain link in front.
      std::vector<uint8_t> freed2(p, 0), freed3(p, 0);
      le::PutI32(&freed2[0], -1);
      le::PutI16(&freed2[12], static_cast<int16_t>(p));
      freed3 = freed2;
      // Page 2 was freed first, so it ends the chain with -1 and page 3 links to it.
      le::PutI32(&freed3[0], 2);
      EXPECT_EQ(Slice(disk, 2 * p, p), freed2);
      EXPECT_EQ(Slice(disk, 3 * p, p), freed3);
    }
  }
}

TEST_F(IndexFileTest, DuplicatesAreOrderedByRecordNumber) {
  IndexFile x;
  store::MakeIndex(x, "C:T.CAX", 2, 1);
  EXPECT_TRUE(Add(x, 7, "AB"));
  EXPECT_TRUE(Add(x, 3, "AB"));
  EXPECT_TRUE(Add(x, 5, "AB"));
  EXPECT_TRUE(Add(x, 1, "AC"));
  EXPECT_FALSE(Add(x, 5, "AB"));
  int32_t r = 0;
  std::string k = "AB";
  ASSERT_TRUE(store::FindKey(x, r, k));
  EXPECT_EQ(r, 3);
  ASSERT_TRUE(store::NextKey(x, r, k));
  EXPECT_EQ(r, 5);
  ASSERT_TRUE(store::NextKey(x, r, k));
  EXPECT_EQ(r, 7);
  ASSERT_TRUE(store::NextKey(x, r, k));
  EXPECT_EQ(k, "AC");
  EXPECT_FALSE(store::NextKey(x, r, k));
  k = "AA";
  // With duplicates a failed FindKey moves on to the next larger entry and returns it, here AB
  // with record 3; the unique index in SearchFindAndPositions stays on the next smaller one.
  EXPECT_FALSE(store::FindKey(x, r, k));  // the key NextKey met differs
  EXPECT_EQ(k, "AB");
  EXPECT_EQ(r, 3);
  r = 5;
  k = "AB";
  ASSERT_TRUE(store::DeleteKey(x, r, k));
  k = "AB";
  ASSERT_TRUE(store::FindKey(x, r, k));
  ASSERT_TRUE(store::NextKey(x, r, k));
  EXPECT_EQ(r, 7);
  store::CloseIndex(x);
}

// The run of one key read at once matches NextKey step by step, across
// leaves and the separators between them, and leaves the same position.
TEST_F(IndexFileTest, NextKeysEqualReadsARunAsNextKeyDoes) {
  IndexFile x;
  store::MakeIndex(x, "C:T.CKX", 2, 1);
  std::mt19937 rng(7);
  const std::vector<std::string> keys = {"AA", "AB", "AC", "B"};
  std::vector<int32_t> records(3000);
  for (int i = 0; i < 3000; ++i) records[i] = i + 1;
  std::shuffle(records.begin(), records.end(), rng);
  // AB holds most entries (many leaves); B one entry; AC none in between.
  for (int32_t r : records) ASSERT_TRUE(Add(x, r, r % 10 == 0 ? "AA" : r == 17 ? "B" : "AB"));
  for (const std::string& key : keys) {
    IndexFile& y = x;  // one index, walked twice per key
    int32_t r = 0;
    std::string k = key;
    std::vector<int32_t> stepped;
    // FindKey stands on the first entry of the key, so the steps and the run below both begin with
    // the second one: 299 records for AA.
    bool found = store::FindKey(y, r, k);
    if (!found) {
      EXPECT_EQ(key, "AC");
      continue;
    }
    while (store::NextKey(y, r, k) && k == key) stepped.push_back(r);
    // The loop has already stepped onto the entry that ended it, so this is one entry further. For
    // AA that is the second AB entry; for AB, which ends on the lone B, it runs off the index and
    // gives false.
    bool after = store::NextKey(y, r, k);
    int32_t next_record = r;

    k = key;
    ASSERT_TRUE(store::FindKey(y, r, k));
    std::vector<int32_t> run;
    bool ended_on_entry = store::NextKeysEqual(y, key, run);
    EXPECT_EQ(run, stepped) << key;
    EXPECT_EQ(ended_on_entry, key != "B") << key;
    if (ended_on_entry) {
      // NextKey goes on from the entry that ended the run.
      EXPECT_EQ(store::NextKey(y, r, k), after) << key;
      if (after) {
        EXPECT_EQ(r, next_record) << key;
      }
    }
  }
  // The whole index read in pieces gives every entry in NextKey's order.
  std::vector<std::pair<int32_t, std::string>> all, pieces;
  store::ResetIndexPosition(x);
  {
    int32_t r = 0;
    std::string k;
    while (store::NextKey(x, r, k)) all.push_back({r, k});
  }
  store::ResetIndexPosition(x);
  // The call that returns false still delivers the last piece but does not pass through the loop
  // body, hence the start at 1. 3000 entries in pieces of 77 take 38 full calls and one of 74.
  int calls = 1;
  while (store::NextEntries(x, 77, pieces)) ++calls;
  EXPECT_EQ(pieces, all);
  EXPECT_EQ(calls, static_cast<int>(all.size() / 77 + 1));
  store::CloseIndex(x);
}

TEST_F(IndexFileTest, SearchFindAndPositions) {
  IndexFile x;
  store::MakeIndex(x, "C:T.JNX", 10, 0);
  for (const char* k : {"BETA", "DELTA", "ALPHA", "GAMMA"}) ASSERT_TRUE(Add(x, k[0], k));
  int32_t r = 0;
  std::string k = "CHI";
  ASSERT_TRUE(store::SearchKey(x, r, k));
  EXPECT_EQ(k, "DELTA");
  k = "ZETA";
  // Nothing is at or above ZETA, so the position is lost and NextKey starts again at ALPHA.
  EXPECT_FALSE(store::SearchKey(x, r, k));
  ASSERT_TRUE(store::NextKey(x, r, k));
  EXPECT_EQ(k, "ALPHA");
  k = "CHI";
  EXPECT_FALSE(store::FindKey(x, r, k));  // the position stays on the next smaller key
  ASSERT_TRUE(store::NextKey(x, r, k));
  EXPECT_EQ(k, "DELTA");
  ASSERT_TRUE(store::PrevKey(x, r, k));
  EXPECT_EQ(k, "BETA");
  store::ResetIndexPosition(x);
  ASSERT_TRUE(store::PrevKey(x, r, k));
  EXPECT_EQ(k, "GAMMA");
  k = "ALPHABETICALLY";  // cut to "ALPHABETIC" and so not found
  EXPECT_FALSE(store::FindKey(x, r, k));
  EXPECT_EQ(k, "ALPHABETIC");
  k = "A";
  EXPECT_FALSE(store::FindKey(x, r, k));  // a prefix is smaller: no position, NextKey starts at the first
  ASSERT_TRUE(store::NextKey(x, r, k));
  EXPECT_EQ(k, "ALPHA");
  store::CloseIndex(x);
}

TEST_F(IndexFileTest, LongKeysAreStoredFoundAndDeletedByTheirFirstKCharacters) {
  IndexFile x;
  store::MakeIndex(x, "C:T.SNX", 4, 0);
  std::string k = "ABCDEFG";
  int32_t r = 12;
  ASSERT_TRUE(store::AddKey(x, r, k));
  EXPECT_EQ(k, "ABCD");
  k = "ABCDXYZ";
  r = 0;
  ASSERT_TRUE(store::FindKey(x, r, k));
  EXPECT_EQ(r, 12);
  k = "ABCDQ";
  ASSERT_TRUE(store::DeleteKey(x, r, k));
  store::CloseIndex(x);
}

TEST_F(IndexFileTest, DeletingTheOnlyEntryFreesThePageForReuse) {
  IndexFile x;
  store::MakeIndex(x, "C:T.ACX", 2, 0);
  ASSERT_TRUE(Add(x, 1, "A"));
  int32_t r = 1;
  std::string k = "A";
  ASSERT_TRUE(store::DeleteKey(x, r, k));
  // Root 0 means an empty tree. Page 1 stays in the file and heads the free chain, and the add
  // below takes it from there, which empties the chain again.
  EXPECT_EQ(x.root, 0);
  EXPECT_EQ(x.data.free_head, 1);
  EXPECT_FALSE(store::DeleteKey(x, r, k));
  ASSERT_TRUE(Add(x, 2, "B"));
  EXPECT_EQ(x.root, 1);
  EXPECT_EQ(x.data.free_head, -1);
  store::CloseIndex(x);
}

TEST_F(IndexFileTest, ReleasedPageStackKeepsCloseFlushAndDataFilesWorking) {
  IndexFile x;
  store::MakeIndex(x, "C:T.KCX", 2, 0);
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(Add(x, i + 1, std::string{static_cast<char>(i / 16 + 'A'), static_cast<char>(i % 16 + 'a')}));
  store::ReleasePageStack();  // writes the dirty pages back
  // From here to AllocatePageStack there is no page stack. Flushing, closing, making an index and
  // data file work must manage without it; reading keys has to wait until it is back.
  store::FlushIndex(x);
  store::DataFile f;
  store::MakeFile(f, "C:T.DAT", 20);
  uint8_t buf[20] = {};
  int32_t n;
  store::AddRec(f, n, buf);
  store::DeleteRec(f, n);
  store::CloseFile(f);
  store::CloseIndex(x);
  IndexFile made;
  store::MakeIndex(made, "C:NEW.KCX", 2, 0);
  store::CloseIndex(made);

  store::AllocatePageStack();
  store::OpenIndex(x, "C:T.KCX", 2, 0);
  int count = 0;
  int32_t r;
  std::string k;
  while (store::NextKey(x, r, k)) ++count;
  EXPECT_EQ(count, 200);
  store::ReleasePageStack();
  EXPECT_EQ(ExpectReport([&] { store::NextKey(x, r, k); }), store::kErrNoPageStackMemory);
}

TEST_F(IndexFileTest, PageStackNeedsItsHeapBudget) {
  store::ReleasePageStack();
  // The stack needs 65,790 bytes of budget; one byte less must fail. The second limit is worked
  // out from the heap use at that point.
  platform::M().heap.budget = platform::M().heap.used + 65789;
  EXPECT_EQ(ExpectReport([] { store::AllocatePageStack(); }), store::kErrNoPageStackMemory);
  platform::M().heap.budget = platform::M().heap.used + 65790;
  store::AllocatePageStack();
  EXPECT_TRUE(store::PageStackAllocated());
}

TEST_F(IndexFileTest, KeyLengthAndPageSizeErrors) {
  IndexFile x;
  EXPECT_EQ(ExpectReport([&] { store::MakeIndex(x, "C:T.KCX", 26, 0); }), store::kErrKeyTooLong);
  NewRun("Esc");
  store::MakeIndex(x, "C:T.KCX", 2, 0);
  store::CloseIndex(x);
  // K = 3 means pages of 5 + 60 * 12 = 725 bytes, but the file was made with 665.
  EXPECT_EQ(ExpectReport([&] { store::OpenIndex(x, "C:T.KCX", 3, 0); }), store::kErrPageSizeDiffers);
  NewRun("Esc");
  store::OpenIndex(x, "C:NONE.KCX", 3, 0);
  EXPECT_FALSE(store::State().ok);
}

// Page numbers at and above 32,768 work in the cache.
// Pages are decoded where the file's mapping holds them; an index cut short
// under an open handle ends in the report, never in a fault.
TEST_F(IndexFileTest, IndexCutShortUnderAnOpenHandleIsReported) {
  IndexFile x;
  store::MakeIndex(x, "C:T.KNX", 8, 0);
  // 7919 shares no factor with 100000, so the 6000 numbers are distinct and come in mixed order.
  // At 60 items a page they fill at least 100 pages, and the cut to three records below removes
  // nearly the whole tree.
  for (int i = 0; i < 6000; ++i) ASSERT_TRUE(Add(x, i + 1, "K" + std::to_string(100000 + i * 7919 % 100000)));
  store::CloseIndex(x);
  store::OpenIndex(x, "C:T.KNX", 8, 0);
  int32_t r = 0;
  std::string key = "K100000";
  ASSERT_TRUE(store::FindKey(x, r, key));
  std::filesystem::resize_file(Host("T.KNX"), 3 * store::PageRecordLength(8));
  int error = ExpectReport([&] {
    for (int i = 0; i < 6000; ++i) {
      std::string k = "K" + std::to_string(100000 + i * 7919 % 100000);
      store::FindKey(x, r, k);
    }
  });
  EXPECT_TRUE(error == store::kErrDiskRead || error == store::kErrFileDamaged) << error;
}

TEST_F(IndexFileTest, PageNumbersBeyondSixteenBits) {
  IndexFile x;
  store::MakeIndex(x, "C:BIG.KCX", 1, 1);
  std::vector<uint8_t> filler(store::PageRecordLength(1), 0);
  // PutRec at the record count extends the file, so the filler takes up numbers 1 to 40000 and the
  // tree's pages start at 40001, past what a signed 16-bit number can hold.
  for (int32_t n = 1; n <= 40000; ++n) store::PutRec(x.data, n, filler.data());
  for (int32_t r = 1; r <= 500; ++r) ASSERT_TRUE(Add(x, r, "Q"));
  EXPECT_GT(x.root, 40000);
  store::CloseIndex(x);
  store::OpenIndex(x, "C:BIG.KCX", 1, 1);
  int32_t r = 0;
  std::string k;
  for (int32_t want = 1; want <= 500; ++want) {
    ASSERT_TRUE(store::NextKey(x, r, k));
    ASSERT_EQ(r, want);
  }
  store::CloseIndex(x);
}

}  // namespace
}  // namespace store_test
