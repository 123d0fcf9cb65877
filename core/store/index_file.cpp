/*
 * Keeps an index as a B-tree of (key, record) items whose pages are records of a data file,
 * reached through the page cache. Items in a page count from 1; the child before item 1 is left,
 * the child after an item is its right, and page 0 means no child. Searches leave a position in
 * x.path, one page and item index per level, from which NextKey and PrevKey step on; adding or
 * deleting clears it. Insert and Delete recurse from the root and repair pages on the way back up.
 * The root number lives in x.root and reaches the file header only when the index is flushed or
 * closed.
 */
#include "core/store/index_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/platform/le_bytes.h"
#include "core/store/change_log.h"
#include "core/store/error_report.h"
#include "core/store/page_cache.h"
#include "core/store/store_state.h"

namespace store {

namespace le = platform::le;

namespace {

using detail::Cache;
using detail::ForgetPages;
using detail::FreePage;
using detail::GetPage;
using detail::MarkDirty;
using detail::NewPage;

// ---- keys and comparison ----

void CutKey(const IndexFile& x, std::string& key) {
  // The caller's own string is shortened, so what is compared, stored and later handed back is the
  // same first key_length bytes.
  if (key.size() > x.key_length) key.resize(x.key_length);
}

// Compares n bytes as unsigned byte strings, eight at a time: keys are
// short, and a call of memcmp costs more than comparing them here.
int CompareBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    uint64_t u, v;
    std::memcpy(&u, a, 8);
    std::memcpy(&v, b, 8);
    if (u != v) {
      // A little-endian load puts the first byte lowest, so the words must be swapped before they
      // compare in byte order. The bytes 01 00 .. and 00 02 .. load as 1 and 512, which would
      // order them wrongly; swapped, the first is the greater.
      if constexpr (std::endian::native == std::endian::little) {
        u = __builtin_bswap64(u);
        v = __builtin_bswap64(v);
      }
      return u < v ? -1 : 1;
    }
  }
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}

// Compares the search item (key, record) with a stored item.
int Compare(const IndexFile& x, const std::string& key, int32_t record, const PageItem& item) {
  // Byte 0 of a stored key is its length and the text follows. When the common part is equal the
  // shorter key sorts first, so "AB" comes before "ABC".
  size_t stored = item.key[0];
  size_t common = std::min(key.size(), stored);
  int c = CompareBytes(reinterpret_cast<const uint8_t*>(key.data()), item.key.data() + 1, common);
  if (c != 0) return c;
  if (key.size() != stored) return key.size() < stored ? -1 : 1;
  // With duplicates allowed the record number breaks ties, which makes each (key, record) pair
  // distinct and gives equal keys a fixed order. Without them the record is ignored.
  if (!x.duplicates || record == item.record) return 0;
  return record < item.record ? -1 : 1;
}

// The binary search of a page: r receives the last item below the search
// item (0 when none); true when item m equals it.
bool SearchPage(const IndexFile& x, const Page& page, const std::string& key, int32_t record, int& r, int& m) {
  int l = 1;
  r = page.count;
  m = 0;
  // The loop below compares before it tests, so an empty page has to leave here.
  if (page.count == 0) return false;
  do {
    m = (l + r) / 2;
    int c = Compare(x, key, record, page.items[m]);
    // Equality moves both bounds, which leaves l two above r; a miss leaves them one apart. Among
    // 3 items, a match with item 2 ends with r = 1, l = 3 and true; a key between items 2 and 3
    // ends with r = 2, l = 3 and false.
    if (c <= 0) r = m - 1;
    if (c >= 0) l = m + 1;
  } while (r >= l);
  return l - r > 1;
}

// Both name the same links from either side: the child left of item 3 is the child right of item
// 2.
int32_t ChildLeftOf(const Page& page, int i) { return i <= 1 ? page.left : page.items[i - 1].right; }
int32_t ChildRightOf(const Page& page, int i) { return i == 0 ? page.left : page.items[i].right; }

// The limit keeps the path within its levels and stops a descent through links that run in a
// circle, which would otherwise not end.
void Deeper(IndexFile& x, int32_t page) {
  if (x.path_depth >= kMaxTreeDepth) Fail(kErrFileDamaged, x.data.name, page);
  ++x.path_depth;
}

// The same limit for the recursive operations, which count levels themselves and leave the path
// alone.
void CheckLevel(IndexFile& x, int level, int32_t page) {
  if (level > kMaxTreeDepth) Fail(kErrFileDamaged, x.data.name, page);
}

void ReturnItem(const IndexFile& x, const PageItem& item, int32_t& record, std::string& key) {
  record = item.record;
  key = ItemKey(item, x.key_length);
}

// Search of FindKey and SearchKey, with record number 0 for the search item.
bool Search(IndexFile& x, int32_t& record, const std::string& key) {
  // Each level notes the last item below the key, or the matching item, and the descent goes on to
  // the right of it. With duplicates, record 0 sorts before the positive record numbers, so the
  // search normally misses and stops just before the first entry of the key.
  bool found = false;
  x.path_depth = 0;
  int32_t page = x.root;
  while (page != 0 && !found) {
    Deeper(x, page);
    x.path[x.path_depth].page = page;
    Page& p = GetPage(x, page);
    int r, m;
    if (SearchPage(x, p, key, 0, r, m)) {
      record = p.items[m].record;
      r = m;
      found = true;
    }
    x.path[x.path_depth].index = r;
    page = ChildRightOf(p, r);
  }
  // After a miss, levels with no smaller item are dropped, so the position rests on the last entry
  // below the key and Next returns the first one above it. Depth 0 means that no entry is smaller.
  if (!found && x.path_depth > 0) {
    while (x.path_depth > 1 && x.path[x.path_depth].index == 0) --x.path_depth;
    if (x.path[x.path_depth].index == 0) x.path_depth = 0;
  }
  return found;
}

// The following entry is the leftmost one below the right child of the current item; where there
// is no child, it is the next item of the nearest level that has one left. Depth 0 starts from the
// root and so yields the first entry.
bool Next(IndexFile& x, int32_t& record, std::string& key) {
  int32_t c;
  if (x.path_depth == 0) {
    c = x.root;
  } else {
    PathEntry& e = x.path[x.path_depth];
    c = ChildRightOf(GetPage(x, e.page), e.index);
  }
  while (c != 0) {
    Deeper(x, c);
    x.path[x.path_depth] = PathEntry{c, 0};
    c = GetPage(x, c).left;
  }
  // The depth is still 0 only for an empty tree. Otherwise used-up levels are left: from item 4 of
  // a leaf of 4 whose parent stands at item 2, the path climbs to the parent and item 3 is
  // returned.
  if (x.path_depth == 0) return false;
  while (x.path_depth > 1 && x.path[x.path_depth].index == GetPage(x, x.path[x.path_depth].page).count) --x.path_depth;
  PathEntry& e = x.path[x.path_depth];
  Page& p = GetPage(x, e.page);
  if (e.index < p.count) {
    ++e.index;
    ReturnItem(x, p.items[e.index], record, key);
    return true;
  }
  // Running off the end clears the position, so another call starts again at the first entry.
  x.path_depth = 0;
  return false;
}

bool Prev(IndexFile& x, int32_t& record, std::string& key) {
  int32_t c;
  if (x.path_depth == 0) {
    c = x.root;
  } else {
    PathEntry& e = x.path[x.path_depth];
    int i = e.index;
    // An index on an upper level names the item just before the child taken. Going into the left
    // child of item i therefore leaves i - 1 here, and that item is the one to return once the
    // path climbs back.
    e.index = i - 1;
    c = ChildLeftOf(GetPage(x, e.page), i);
  }
  while (c != 0) {
    Deeper(x, c);
    Page& p = GetPage(x, c);
    // Stands on the last item and follows its right child, down to the largest entry of the
    // subtree.
    x.path[x.path_depth] = PathEntry{c, p.count};
    c = p.items[p.count].right;
  }
  if (x.path_depth == 0) return false;
  while (x.path_depth > 1 && x.path[x.path_depth].index == 0) --x.path_depth;
  PathEntry& e = x.path[x.path_depth];
  if (e.index > 0) {
    ReturnItem(x, GetPage(x, e.page).items[e.index], record, key);
    return true;
  }
  x.path_depth = 0;
  return false;
}

// ---- insertion ----

// Inserts (key, record) below page p; true when an item u passes up.
bool Insert(IndexFile& x, int32_t p, const std::string& key, int32_t record, PageItem& u, int level) {
  CheckLevel(x, level, p);
  // Below a leaf the new item is passed up, and the leaf takes it in just as an inner page takes
  // the middle item of a split child.
  if (p == 0) {
    u = PageItem{};
    u.record = record;
    SetItemKey(u, key);
    return true;
  }
  int r, m;
  {
    Page& page = GetPage(x, p);
    // An equal item refuses the insertion before any page has changed. With duplicates, that means
    // the same key and the same record.
    if (SearchPage(x, page, key, record, r, m)) {
      State().ok = false;
      return false;
    }
    if (!Insert(x, ChildRightOf(page, r), key, record, u, level + 1)) return false;
  }
  // Looked up afresh, because the recursion has been loading and adding pages through the same
  // cache.
  Page& page = GetPage(x, p);
  if (page.count < kPageCapacity) {
    for (int i = page.count; i >= r + 1; --i) page.items[i + 1] = page.items[i];
    page.items[r + 1] = u;
    ++page.count;
    detail::MarkDirtyFrom(x, p, r + 1);
    return false;
  }
  int32_t qn;
  // page is still used below, so adding a page must leave it in place in the cache.
  Page& q = NewPage(x, qn);
  PageItem v;
  // Of the full page's items and the new one, the middle goes up as v and kOrder stay on each
  // side. Were kOrder 2, with A C E G in the page: adding B sends up C and leaves A B and E G,
  // adding D sends up D itself, and adding F sends up E and leaves A C and F G.
  if (r <= kOrder) {
    if (r == kOrder) {
      v = u;
    } else {
      v = page.items[kOrder];
      for (int i = kOrder - 1; i >= r + 1; --i) page.items[i + 1] = page.items[i];
      page.items[r + 1] = u;
    }
    for (int i = 1; i <= kOrder; ++i) q.items[i] = page.items[i + kOrder];
  } else {
    v = page.items[kOrder + 1];
    for (int i = kOrder + 2; i <= r; ++i) q.items[i - kOrder - 1] = page.items[i];
    q.items[r - kOrder] = u;
    for (int i = r + 1; i <= kPageCapacity; ++i) q.items[i - kOrder] = page.items[i];
  }
  page.count = kOrder;
  q.count = kOrder;
  // The subtree right of v holds the keys between v and the new page's first item, so it becomes
  // that page's left child. This must come before v.right is pointed at the new page.
  q.left = v.right;
  v.right = qn;
  MarkDirty(x, p);
  MarkDirty(x, qn);
  u = v;
  return true;
}

// ---- deletion ----

// Repairs child a (kOrder - 1 items) of page c at position s; true when c
// underflows in turn.
bool Underflow(IndexFile& x, int32_t cn, int32_t an, int s) {
  // s is the item just before child a, 0 when a is the leftmost child. The right sibling is used
  // where there is one, else the left; c, a and b are all held at once, so the cache must keep the
  // three in place.
  Page& c = GetPage(x, cn);
  Page& a = GetPage(x, an);
  // Only a page that had the least number of items can have fallen below it.
  if (a.count != kOrder - 1) Fail(kErrFileDamaged, x.data.name, an);
  const int mc = c.count;
  if (s < mc) {
    ++s;
    const int32_t bn = c.items[s].right;
    Page& b = GetPage(x, bn);
    int mb = b.count;
    if (mb < kOrder) Fail(kErrFileDamaged, x.data.name, bn);
    // k items leave b: k - 1 go to a along with the separator from c, and the kth becomes the new
    // separator. Were kOrder 4, with 3 items in a and 7 in b, k is 2 and both end with 5. A
    // sibling with just kOrder items gives 0, and the pages are merged.
    const int k = (mb - kOrder + 1) / 2;
    a.items[kOrder] = c.items[s];
    a.items[kOrder].right = b.left;
    if (k > 0) {
      for (int i = 1; i <= k - 1; ++i) a.items[i + kOrder] = b.items[i];
      c.items[s] = b.items[k];
      c.items[s].right = bn;
      // b's new left child is read from its item k before the shift below overwrites that slot.
      b.left = b.items[k].right;
      mb -= k;
      for (int i = 1; i <= mb; ++i) b.items[i] = b.items[i + k];
      b.count = mb;
      a.count = kOrder - 1 + k;
      MarkDirty(x, cn);
      MarkDirty(x, an);
      MarkDirty(x, bn);
      return false;
    }
    // The kOrder - 1 items of a, the separator and the kOrder items of b fill one page exactly.
    // Item s leaves c and takes the link to b with it, so b can be freed.
    for (int i = 1; i <= kOrder; ++i) a.items[i + kOrder] = b.items[i];
    for (int i = s; i <= mc - 1; ++i) c.items[i] = c.items[i + 1];
    a.count = kPageCapacity;
    c.count = mc - 1;
    MarkDirty(x, cn);
    MarkDirty(x, an);
    FreePage(x, bn);
    return c.count < kOrder;
  }
  // a is the last child, so the page to its left helps out. mb counts b's items plus the
  // separator, which gives k the same value as in the case above.
  const int32_t bn = s == 1 ? c.left : c.items[s - 1].right;
  Page& b = GetPage(x, bn);
  if (b.count < kOrder) Fail(kErrFileDamaged, x.data.name, bn);
  int mb = b.count + 1;
  const int k = (mb - kOrder) / 2;
  if (k > 0) {
    for (int i = kOrder - 1; i >= 1; --i) a.items[i + k] = a.items[i];
    a.items[k] = c.items[s];
    // The separator takes over a's old left child before a.left is replaced by the right child of
    // the item that moves up into c.
    a.items[k].right = a.left;
    mb -= k;
    for (int i = k - 1; i >= 1; --i) a.items[i] = b.items[i + mb];
    a.left = b.items[mb].right;
    c.items[s] = b.items[mb];
    c.items[s].right = an;
    b.count = mb - 1;
    a.count = kOrder - 1 + k;
    MarkDirty(x, cn);
    MarkDirty(x, an);
    MarkDirty(x, bn);
    return false;
  }
  // The left page is kept here: dropping item s of c removes the link to a, while the link to b
  // belongs to the item before it or to c.left.
  b.items[mb] = c.items[s];
  b.items[mb].right = a.left;
  for (int i = 1; i <= kOrder - 1; ++i) b.items[i + mb] = a.items[i];
  b.count = kPageCapacity;
  c.count = mc - 1;
  MarkDirty(x, bn);
  MarkDirty(x, cn);
  FreePage(x, an);
  return c.count < kOrder;
}

// Replaces item m of page an by the largest entry below page pn.
bool TakeLargest(IndexFile& x, int32_t pn, int32_t an, int m, int level) {
  // An item of an inner page cannot simply be removed, since its right child hangs on it. The
  // entry just before it, at the far right of its left subtree, is moved into its place, and the
  // leaf that gave it up is repaired on the way back.
  CheckLevel(x, level, pn);
  const int32_t q = [&] {
    Page& p = GetPage(x, pn);
    return p.items[p.count].right;
  }();
  if (q != 0) {
    if (!TakeLargest(x, q, an, m, level + 1)) return false;
    return Underflow(x, pn, q, GetPage(x, pn).count);
  }
  Page& p = GetPage(x, pn);
  Page& a = GetPage(x, an);
  // The record and key are copied but not right: item m keeps its own child.
  a.items[m].record = p.items[p.count].record;
  a.items[m].key = p.items[p.count].key;
  --p.count;
  MarkDirty(x, an);
  MarkDirty(x, pn);
  return p.count < kOrder;
}

// Deletes (key, record) below page p; true when p underflows.
bool Delete(IndexFile& x, int32_t p, const std::string& key, int32_t& record, int level) {
  CheckLevel(x, level, p);
  if (p == 0) {
    State().ok = false;
    return false;
  }
  int r, m;
  int32_t q;
  bool found;
  {
    Page& page = GetPage(x, p);
    found = SearchPage(x, page, key, record, r, m);
    q = ChildRightOf(page, r);
    if (found) {
      // Without duplicates the record given played no part in the match, so the caller learns here
      // which one was stored.
      record = page.items[m].record;
      if (q == 0) {
        for (int i = m; i <= page.count - 1; ++i) page.items[i] = page.items[i + 1];
        --page.count;
        detail::MarkDirtyFrom(x, p, m);
        return page.count < kOrder;
      }
    }
  }
  // When the item was found, r is m - 1 and q the child on its left. That r is also the position
  // Underflow needs for q.
  bool under = found ? TakeLargest(x, q, p, m, level + 1) : Delete(x, q, key, record, level + 1);
  if (!under) return false;
  return Underflow(x, p, q, r);
}

// The start of every key operation: the page stack must be there.
void BeginKeyOperation(IndexFile& x, std::string& key) {
  Cache(x);
  CutKey(x, key);
}

// Reads the header of an index file and checks it against its key length.
void FinishOpen(IndexFile& x, int key_length, int duplicates) {
  detail::ReadHeader(x.data);
  // The record length is taken from the work page, so nothing may reuse that page between reading
  // the header and this check.
  if (le::GetI16(State().work_page.data() + kHeaderRecordLength) != PageRecordLength(key_length))
    Fail(kErrPageSizeDiffers, x.data.name, 0);
  // A page cut short: the file lost its end.
  struct stat st;
  if (::fstat(x.data.file.fd(), &st) == 0 && st.st_size % PageRecordLength(key_length) != 0)
    Fail(kErrFileDamaged, x.data.name, x.data.record_count);
  // The root must be a page of the file, from 1 to record_count - 1, or 0 for an empty tree.
  if (x.data.spare < 0 || x.data.spare >= x.data.record_count) Fail(kErrFileDamaged, x.data.name, 0);
  x.duplicates = duplicates != 0;
  x.key_length = static_cast<uint8_t>(key_length);
  x.root = x.data.spare;
  x.path_depth = 0;
}

}  // namespace

void MakeIndex(IndexFile& x, std::string_view name, int key_length, int duplicates) {
  NameScope scope("MakeIndex");
  // The cached pages and the log's note of this handle are let go before the handle is
  // overwritten, as it may have served another index.
  ForgetPages(x, false);
  detail::LogForgetIndex(x);
  x = IndexFile{};
  State().error = detail::CreateFile(x.data, name, PageRecordLength(key_length));
  // This replaces an error from creating the file, so a key that is too long is reported as 1002.
  // Either error is fatal here, while OpenIndex returns when the file cannot be opened.
  if (key_length > kMaxKeyLength) State().error = kErrKeyTooLong;
  CheckError(x.data.name, 0);
  detail::StartNewFile(x.data);
  State().ok = true;
  x.duplicates = duplicates != 0;
  x.key_length = static_cast<uint8_t>(key_length);
}

void OpenIndex(IndexFile& x, std::string_view name, int key_length, int duplicates) {
  NameScope scope("OpenIndex");
  ForgetPages(x, false);
  detail::LogForgetIndex(x);
  x = IndexFile{};
  State().error = detail::OpenExisting(x.data, name, PageRecordLength(key_length));
  // Only the failure to open returns to the caller; whatever FinishOpen finds wrong ends in the
  // fatal report.
  State().ok = State().error == 0;
  if (!State().ok) return;
  if (key_length > kMaxKeyLength) Fail(kErrKeyTooLong, x.data.name, 0);
  FinishOpen(x, key_length, duplicates);
}

void CloseIndex(IndexFile& x) {
  NameScope scope("CloseIndex");
  // The pages must be dealt with while the file is still open, and the root must be in spare
  // before CloseFile, which brings the header up to date.
  ForgetPages(x, true);
  detail::LogForgetIndex(x);
  x.data.spare = x.root;
  CloseFile(x.data);
}

void FlushIndex(IndexFile& x) {
  NameScope scope("FlushIndex");
  // The pages stay cached: what they hold is what the file now holds.
  detail::WriteBackPages(x);
  x.data.spare = x.root;
  FlushFile(x.data);
}

bool AddKey(IndexFile& x, int32_t& record, std::string& key) {
  NameScope scope("AddKey");
  BeginKeyOperation(x, key);
  detail::LogJoinIndex(x);
  State().ok = true;
  PageItem u;
  // An item passed up from the root makes a new root with this one item and the old root as its
  // left child, so the tree grows at the top. An empty tree takes the same path: the root is 0,
  // and the new page becomes a leaf.
  if (Insert(x, x.root, key, record, u, 1)) {
    int32_t n;
    Page& page = NewPage(x, n);
    page.count = 1;
    page.left = x.root;
    page.items[1] = u;
    MarkDirty(x, n);
    x.root = n;
  }
  // Items may have moved to other pages, so the old position no longer holds.
  x.path_depth = 0;
  return State().ok;
}

bool DeleteKey(IndexFile& x, int32_t& record, std::string& key) {
  NameScope scope("DeleteKey");
  BeginKeyOperation(x, key);
  detail::LogJoinIndex(x);
  State().ok = true;
  // The root may hold fewer than kOrder items and is given up only when it has none. Its left
  // child, the page left by a merge, becomes the root; for a leaf that lost its last item that is
  // 0, an empty tree.
  if (Delete(x, x.root, key, record, 1)) {
    Page& root = GetPage(x, x.root);
    if (root.count == 0) {
      int32_t old = x.root;
      x.root = root.left;
      FreePage(x, old);
    }
  }
  x.path_depth = 0;
  return State().ok;
}

bool NextKey(IndexFile& x, int32_t& record, std::string& key) {
  NameScope scope("NextKey");
  BeginKeyOperation(x, key);
  State().ok = Next(x, record, key);
  return State().ok;
}

bool PrevKey(IndexFile& x, int32_t& record, std::string& key) {
  NameScope scope("PrevKey");
  BeginKeyOperation(x, key);
  State().ok = Prev(x, record, key);
  return State().ok;
}

bool FindKey(IndexFile& x, int32_t& record, std::string& key) {
  NameScope scope("FindKey");
  BeginKeyOperation(x, key);
  State().ok = Search(x, record, key);
  if (!State().ok && x.duplicates) {
    // The copy is needed because NextKey overwrites key with the entry it finds. The search
    // stopped just before the key's first entry, so the next one tells whether the key is there.
    std::string wanted = key;
    bool next = NextKey(x, record, key);
    State().ok = next && key == wanted;
  }
  return State().ok;
}

bool SearchKey(IndexFile& x, int32_t& record, std::string& key) {
  NameScope scope("SearchKey");
  BeginKeyOperation(x, key);
  State().ok = Search(x, record, key);
  // Without an exact match the next greater entry is returned in record and key; the OK flag is
  // then NextKey's, false when no entry follows.
  if (!State().ok) NextKey(x, record, key);
  return State().ok;
}

void ResetIndexPosition(IndexFile& x) { x.path_depth = 0; }

namespace {

// Steps on as NextKey does, handing each entry to take(record, item key
// bytes, key length) until take returns false (the entry it refused stays
// the position, as the NextKey that returned it leaves it) or the end.
// Returns that last NextKey's result. Within a leaf the items follow one
// another: no page is looked up.
template <typename Take>
bool StepEntries(IndexFile& x, Take&& take) {
  for (;;) {
    if (x.path_depth > 0) {
      PathEntry& e = x.path[x.path_depth];
      Page& p = GetPage(x, e.page);
      // A page without a left child is a leaf, so its next item is also the next entry. Once the
      // leaf is used up, Next climbs from it. e and p stay in use between calls of take, which
      // must therefore neither move this index nor displace the page.
      if (p.left == 0) {
        while (e.index < p.count) {
          ++e.index;
          const PageItem& item = p.items[e.index];
          // Limits a stored length byte to the key length of the index.
          size_t length = std::min<size_t>(item.key[0], x.key_length);
          if (!take(item.record, item.key.data() + 1, length)) return true;
        }
      }
    }
    int32_t record = 0;
    std::string found;
    if (!Next(x, record, found)) return false;
    if (!take(record, reinterpret_cast<const uint8_t*>(found.data()), found.size())) return true;
  }
}

}  // namespace

bool NextKeysEqual(IndexFile& x, const std::string& key, std::vector<int32_t>& records) {
  NameScope scope("NextKey");
  std::string wanted = key;
  BeginKeyOperation(x, wanted);
  // Matches are appended to what records already holds. From ("AB", 3), with ("AB", 7) and ("AC",
  // 2) following, 7 is added, the position rests on ("AC", 2) and the result is true; false means
  // the index ended first.
  return State().ok = StepEntries(x, [&](int32_t record, const uint8_t* k, size_t length) {
           if (length != wanted.size() || std::memcmp(k, wanted.data(), length) != 0) return false;
           records.push_back(record);
           return true;
         });
}

bool NextEntries(IndexFile& x, size_t max, std::vector<std::pair<int32_t, std::string>>& entries) {
  NameScope scope("NextKey");
  std::string none;
  BeginKeyOperation(x, none);
  // Asks for nothing, so the position stays where it is.
  if (max == 0) return State().ok = true;
  size_t taken = 0;
  bool more = StepEntries(x, [&](int32_t record, const uint8_t* k, size_t length) {
    entries.emplace_back(record, std::string(reinterpret_cast<const char*>(k), length));
    // Stops on the last entry wanted, which stays the position, so a further call goes on with the
    // one after it. The result is false only when the index ends before max entries are taken.
    return ++taken < max;
  });
  return State().ok = more;
}

bool VisitEntries(IndexFile& x, EntryVisitor take, void* context) {
  NameScope scope("NextKey");
  std::string none;
  BeginKeyOperation(x, none);
  // The entry at which the visitor returns false has already been handed over, and a later call
  // starts after it.
  bool more =
      StepEntries(x, [&](int32_t record, const uint8_t* k, size_t length) { return take(context, record, k, length); });
  return State().ok = more;
}

}  // namespace store
