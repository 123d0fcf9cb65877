#include "core/store/index_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/store/error_report.h"
#include "core/store/page_cache.h"
#include "core/store/store_state.h"

namespace store {

namespace le = platform::le;

namespace {

PageCache& Cache(IndexFile& x) {
  PageCache* cache = State().page_cache.get();
  if (!cache) Fail(kErrNoPageStackMemory, x.data.name, 0);
  return *cache;
}

long PageStackBytes(int entries) { return entries * kPageStackEntryBytes + 2L * entries + kWorkPageSize; }

// ---- the use list ----

void Unlink(PageCache& c, int e) {
  CacheEntry& ent = c.entries[e];
  if (ent.older >= 0)
    c.entries[ent.older].newer = ent.newer;
  else
    c.least = ent.newer;
  if (ent.newer >= 0)
    c.entries[ent.newer].older = ent.older;
  else
    c.most = ent.older;
  ent.older = ent.newer = -1;
}

void MakeMostRecent(PageCache& c, int e) {
  if (c.most == e) return;
  Unlink(c, e);
  CacheEntry& ent = c.entries[e];
  ent.older = c.most;
  if (c.most >= 0) c.entries[c.most].newer = e;
  c.most = e;
  if (c.least < 0) c.least = e;
}

// ---- packing a page for its file ----

// Keys move between a file's item slots and the cache as whole key arrays:
// one fixed-size copy is much cheaper than one of K + 1 bytes. Read from a
// file, the positions beyond K + 1 take the bytes that follow the key in the
// record and are never looked at; written to a file, they spill into the next
// slot, which is written afterwards, or into the zeros after the last item,
// which are written last. The io buffer holds the largest page, so neither
// copy leaves it.
constexpr size_t kKeyArray = kMaxKeyLength + 1;
static_assert(kPageItems + (kPageCapacity - 1) * kCachedItemSize + kItemKey + kKeyArray ==
              PageRecordLength(kMaxKeyLength));

void Pack(const CachedPage& page, int key_length, uint8_t* out) {
  const int item_size = ItemSize(key_length);
  le::PutU8(out + kPageItemCount, static_cast<uint8_t>(page.count));
  le::PutI32(out + kPageLeftChild, page.left);
  uint8_t* item = out + kPageItems;
  for (int i = 1; i <= page.count; ++i, item += item_size) {
    le::PutI32(item + kItemRecord, page.items[i].record);
    le::PutI32(item + kItemRightChild, page.items[i].right);
    std::memcpy(item + kItemKey, page.items[i].key.data(), kKeyArray);
  }
  std::memset(item, 0, static_cast<size_t>(out + PageRecordLength(key_length) - item));
}

// Spreads a page read from x's file; damage ends in the fatal report.
void Spread(IndexFile& x, int32_t number, const uint8_t* in, CachedPage& page) {
  const int k = x.key_length;
  const int item_size = ItemSize(k);
  page.count = le::GetU8(in + kPageItemCount);
  page.left = le::GetI32(in + kPageLeftChild);
  if (page.count < 1 || page.count > kPageCapacity) Fail(kErrFileDamaged, x.data.name, number);
  auto child_ok = [&](int32_t c) { return c >= 1 && c < x.data.record_count; };
  const bool leaf = page.left == 0;
  if (!leaf && !child_ok(page.left)) Fail(kErrFileDamaged, x.data.name, number);
  for (int i = 1; i <= page.count; ++i) {
    const uint8_t* item = in + kPageItems + (i - 1) * item_size;
    PageItem& it = page.items[i];
    it.record = le::GetI32(item + kItemRecord);
    it.right = le::GetI32(item + kItemRightChild);
    if (leaf ? it.right != 0 : !child_ok(it.right)) Fail(kErrFileDamaged, x.data.name, number);
    std::memcpy(it.key.data(), item + kItemKey, kKeyArray);
    if (it.key[0] > k) it.key[0] = static_cast<uint8_t>(k);
  }
}

void WriteEntry(CacheEntry& e) {
  PageCache& c = *State().page_cache;
  Pack(e.page, e.owner->key_length, c.io.data());
  PutRec(e.owner->data, e.number, c.io.data());
  e.dirty = false;
}

// Frees a cached entry, unwritten, and takes it out of the lookup table.
void Forget(PageCache& c, CacheEntry& ent) {
  c.where.erase(PageKey{ent.owner, ent.number});
  ent.owner = nullptr;
  ent.dirty = false;
}

// Takes the least recently used entry for reuse, writing it back when dirty.
int TakeLeastRecent(PageCache& c) {
  int e = c.least;
  CacheEntry& ent = c.entries[e];
  if (ent.owner) {
    if (ent.dirty) WriteEntry(ent);
    Forget(c, ent);
  }
  return e;
}

CachedPage& GetPage(IndexFile& x, int32_t number) {
  PageCache& c = Cache(x);
  if (number < 1 || number >= x.data.record_count) Fail(kErrFileDamaged, x.data.name, number);
  auto it = c.where.find(PageKey{&x, number});
  if (it != c.where.end()) {
    MakeMostRecent(c, it->second);
    return c.entries[it->second].page;
  }
  int e = TakeLeastRecent(c);
  CacheEntry& ent = c.entries[e];
  GetRec(x.data, number, c.io.data());
  Spread(x, number, c.io.data(), ent.page);
  ent.owner = &x;
  ent.number = number;
  c.where.emplace(PageKey{&x, number}, e);
  MakeMostRecent(c, e);
  return ent.page;
}

CacheEntry& EntryOf(IndexFile& x, int32_t number) {
  PageCache& c = *State().page_cache;
  return c.entries[c.where.at(PageKey{&x, number})];
}

void MarkDirty(IndexFile& x, int32_t number) { EntryOf(x, number).dirty = true; }

// A new page for x: the caller fills it and marks it dirty.
CachedPage& NewPage(IndexFile& x, int32_t& number) {
  PageCache& c = Cache(x);
  int e = TakeLeastRecent(c);
  ReserveRec(x.data, number);
  CacheEntry& ent = c.entries[e];
  ent.page.count = 0;
  ent.page.left = 0;
  ent.owner = &x;
  ent.number = number;
  c.where.emplace(PageKey{&x, number}, e);
  MakeMostRecent(c, e);
  return ent.page;
}

void FreePage(IndexFile& x, int32_t number) {
  DeleteRec(x.data, number);
  PageCache& c = *State().page_cache;
  auto it = c.where.find(PageKey{&x, number});
  if (it != c.where.end()) Forget(c, c.entries[it->second]);
}

// Forgets every cached page of x, first writing back the dirty ones when
// write_back (closing or flushing; a handle made or opened anew drops them).
void ForgetPages(IndexFile& x, bool write_back) {
  PageCache* c = State().page_cache.get();
  if (!c) return;
  for (CacheEntry& ent : c->entries) {
    if (ent.owner != &x) continue;
    if (write_back && ent.dirty) WriteEntry(ent);
    Forget(*c, ent);
  }
}

// ---- keys and comparison ----

void CutKey(const IndexFile& x, std::string& key) {
  if (key.size() > x.key_length) key.resize(x.key_length);
}

void SetKey(PageItem& item, const std::string& key) {
  item.key.fill(0);
  item.key[0] = static_cast<uint8_t>(key.size());
  std::memcpy(item.key.data() + 1, key.data(), key.size());
}

std::string KeyOf(const PageItem& item) {
  return std::string(reinterpret_cast<const char*>(item.key.data() + 1), item.key[0]);
}

// Compares the search item (key, record) with a stored item.
int Compare(const IndexFile& x, const std::string& key, int32_t record, const PageItem& item) {
  size_t stored = item.key[0];
  size_t common = std::min(key.size(), stored);
  int c = std::memcmp(key.data(), item.key.data() + 1, common);
  if (c != 0) return c;
  if (key.size() != stored) return key.size() < stored ? -1 : 1;
  if (!x.duplicates || record == item.record) return 0;
  return record < item.record ? -1 : 1;
}

// The binary search of a page: r receives the last item below the search
// item (0 when none); true when item m equals it.
bool SearchPage(const IndexFile& x, const CachedPage& page, const std::string& key, int32_t record, int& r, int& m) {
  int l = 1;
  r = page.count;
  m = 0;
  if (page.count == 0) return false;
  do {
    m = (l + r) / 2;
    int c = Compare(x, key, record, page.items[m]);
    if (c <= 0) r = m - 1;
    if (c >= 0) l = m + 1;
  } while (r >= l);
  return l - r > 1;
}

int32_t ChildLeftOf(const CachedPage& page, int i) { return i <= 1 ? page.left : page.items[i - 1].right; }
int32_t ChildRightOf(const CachedPage& page, int i) { return i == 0 ? page.left : page.items[i].right; }

void Deeper(IndexFile& x, int32_t page) {
  if (x.path_depth >= kMaxTreeDepth) Fail(kErrFileDamaged, x.data.name, page);
  ++x.path_depth;
}

void CheckLevel(IndexFile& x, int level, int32_t page) {
  if (level > kMaxTreeDepth) Fail(kErrFileDamaged, x.data.name, page);
}

void ReturnItem(const PageItem& item, int32_t& record, std::string& key) {
  record = item.record;
  key = KeyOf(item);
}

// Search of FindKey and SearchKey, with record number 0 for the search item.
bool Search(IndexFile& x, int32_t& record, const std::string& key) {
  bool found = false;
  x.path_depth = 0;
  int32_t page = x.root;
  while (page != 0 && !found) {
    Deeper(x, page);
    x.path[x.path_depth].page = page;
    CachedPage& p = GetPage(x, page);
    int r, m;
    if (SearchPage(x, p, key, 0, r, m)) {
      record = p.items[m].record;
      r = m;
      found = true;
    }
    x.path[x.path_depth].index = r;
    page = ChildRightOf(p, r);
  }
  if (!found && x.path_depth > 0) {
    while (x.path_depth > 1 && x.path[x.path_depth].index == 0) --x.path_depth;
    if (x.path[x.path_depth].index == 0) x.path_depth = 0;
  }
  return found;
}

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
  if (x.path_depth == 0) return false;
  while (x.path_depth > 1 && x.path[x.path_depth].index == GetPage(x, x.path[x.path_depth].page).count) --x.path_depth;
  PathEntry& e = x.path[x.path_depth];
  CachedPage& p = GetPage(x, e.page);
  if (e.index < p.count) {
    ++e.index;
    ReturnItem(p.items[e.index], record, key);
    return true;
  }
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
    e.index = i - 1;
    c = ChildLeftOf(GetPage(x, e.page), i);
  }
  while (c != 0) {
    Deeper(x, c);
    CachedPage& p = GetPage(x, c);
    x.path[x.path_depth] = PathEntry{c, p.count};
    c = p.items[p.count].right;
  }
  if (x.path_depth == 0) return false;
  while (x.path_depth > 1 && x.path[x.path_depth].index == 0) --x.path_depth;
  PathEntry& e = x.path[x.path_depth];
  if (e.index > 0) {
    ReturnItem(GetPage(x, e.page).items[e.index], record, key);
    return true;
  }
  x.path_depth = 0;
  return false;
}

// ---- insertion ----

// Inserts (key, record) below page p; true when an item u passes up.
bool Insert(IndexFile& x, int32_t p, const std::string& key, int32_t record, PageItem& u, int level) {
  CheckLevel(x, level, p);
  if (p == 0) {
    u = PageItem{};
    u.record = record;
    SetKey(u, key);
    return true;
  }
  int r, m;
  {
    CachedPage& page = GetPage(x, p);
    if (SearchPage(x, page, key, record, r, m)) {
      State().ok = false;
      return false;
    }
    if (!Insert(x, ChildRightOf(page, r), key, record, u, level + 1)) return false;
  }
  CachedPage& page = GetPage(x, p);
  if (page.count < kPageCapacity) {
    for (int i = page.count; i >= r + 1; --i) page.items[i + 1] = page.items[i];
    page.items[r + 1] = u;
    ++page.count;
    MarkDirty(x, p);
    return false;
  }
  int32_t qn;
  CachedPage& q = NewPage(x, qn);
  PageItem v;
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
  CachedPage& c = GetPage(x, cn);
  CachedPage& a = GetPage(x, an);
  // Only a page that had the least number of items can have fallen below it.
  if (a.count != kOrder - 1) Fail(kErrFileDamaged, x.data.name, an);
  const int mc = c.count;
  if (s < mc) {
    ++s;
    const int32_t bn = c.items[s].right;
    CachedPage& b = GetPage(x, bn);
    int mb = b.count;
    if (mb < kOrder) Fail(kErrFileDamaged, x.data.name, bn);
    const int k = (mb - kOrder + 1) / 2;
    a.items[kOrder] = c.items[s];
    a.items[kOrder].right = b.left;
    if (k > 0) {
      for (int i = 1; i <= k - 1; ++i) a.items[i + kOrder] = b.items[i];
      c.items[s] = b.items[k];
      c.items[s].right = bn;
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
    for (int i = 1; i <= kOrder; ++i) a.items[i + kOrder] = b.items[i];
    for (int i = s; i <= mc - 1; ++i) c.items[i] = c.items[i + 1];
    a.count = kPageCapacity;
    c.count = mc - 1;
    MarkDirty(x, cn);
    MarkDirty(x, an);
    FreePage(x, bn);
    return c.count < kOrder;
  }
  const int32_t bn = s == 1 ? c.left : c.items[s - 1].right;
  CachedPage& b = GetPage(x, bn);
  if (b.count < kOrder) Fail(kErrFileDamaged, x.data.name, bn);
  int mb = b.count + 1;
  const int k = (mb - kOrder) / 2;
  if (k > 0) {
    for (int i = kOrder - 1; i >= 1; --i) a.items[i + k] = a.items[i];
    a.items[k] = c.items[s];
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
  CheckLevel(x, level, pn);
  const int32_t q = [&] {
    CachedPage& p = GetPage(x, pn);
    return p.items[p.count].right;
  }();
  if (q != 0) {
    if (!TakeLargest(x, q, an, m, level + 1)) return false;
    return Underflow(x, pn, q, GetPage(x, pn).count);
  }
  CachedPage& p = GetPage(x, pn);
  CachedPage& a = GetPage(x, an);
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
    CachedPage& page = GetPage(x, p);
    found = SearchPage(x, page, key, record, r, m);
    q = ChildRightOf(page, r);
    if (found) {
      record = page.items[m].record;
      if (q == 0) {
        for (int i = m; i <= page.count - 1; ++i) page.items[i] = page.items[i + 1];
        --page.count;
        MarkDirty(x, p);
        return page.count < kOrder;
      }
    }
  }
  bool under = found ? TakeLargest(x, q, p, m, level + 1) : Delete(x, q, key, record, level + 1);
  if (!under) return false;
  return Underflow(x, p, q, r);
}

// The start of every key operation: the page stack must be there.
void BeginKeyOperation(IndexFile& x, std::string& key) {
  Cache(x);
  CutKey(x, key);
}

void CreateCache(int entries) {
  auto cache = std::make_unique<PageCache>();
  cache->entries.resize(entries);
  for (int i = 0; i < entries; ++i) {
    cache->entries[i].older = i - 1;
    cache->entries[i].newer = i + 1 < entries ? i + 1 : -1;
  }
  cache->least = 0;
  cache->most = entries - 1;
  cache->where.reserve(entries * 2);
  cache->heap_bytes = PageStackBytes(entries);
  State().page_cache = std::move(cache);
}

// Reads the header of an index file and checks it against its key length.
void FinishOpen(IndexFile& x, int key_length, int duplicates) {
  detail::ReadHeader(x.data);
  if (le::GetI16(State().work_page.data() + kHeaderRecordLength) != PageRecordLength(key_length))
    Fail(kErrPageSizeDiffers, x.data.name, 0);
  if (x.data.spare < 0 || x.data.spare >= x.data.record_count) Fail(kErrFileDamaged, x.data.name, 0);
  x.duplicates = duplicates != 0;
  x.key_length = static_cast<uint8_t>(key_length);
  x.root = x.data.spare;
  x.path_depth = 0;
}

}  // namespace

int PageCacheSize() {
  std::string s = platform::Setting("QUILL_PAGE_CACHE");
  if (s.empty()) return kDefaultPageCache;
  long v = std::strtol(s.c_str(), nullptr, 10);
  if (v < kMinPageCache) return kMinPageCache;
  if (v > 1000000) return 1000000;
  return static_cast<int>(v);
}

void MakeIndex(IndexFile& x, std::string_view name, int key_length, int duplicates) {
  NameScope scope("MakeIndex");
  ForgetPages(x, false);
  x = IndexFile{};
  State().error = detail::CreateFile(x.data, name, PageRecordLength(key_length));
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
  x = IndexFile{};
  State().error = detail::OpenExisting(x.data, name, PageRecordLength(key_length));
  State().ok = State().error == 0;
  if (!State().ok) return;
  if (key_length > kMaxKeyLength) Fail(kErrKeyTooLong, x.data.name, 0);
  FinishOpen(x, key_length, duplicates);
}

void CloseIndex(IndexFile& x) {
  NameScope scope("CloseIndex");
  ForgetPages(x, true);
  x.data.spare = x.root;
  CloseFile(x.data);
}

void FlushIndex(IndexFile& x) {
  NameScope scope("FlushIndex");
  ForgetPages(x, true);
  x.data.spare = x.root;
  FlushFile(x.data);
}

bool AddKey(IndexFile& x, int32_t& record, std::string& key) {
  NameScope scope("AddKey");
  BeginKeyOperation(x, key);
  State().ok = true;
  PageItem u;
  if (Insert(x, x.root, key, record, u, 1)) {
    int32_t n;
    CachedPage& page = NewPage(x, n);
    page.count = 1;
    page.left = x.root;
    page.items[1] = u;
    MarkDirty(x, n);
    x.root = n;
  }
  x.path_depth = 0;
  return State().ok;
}

bool DeleteKey(IndexFile& x, int32_t& record, std::string& key) {
  NameScope scope("DeleteKey");
  BeginKeyOperation(x, key);
  State().ok = true;
  if (Delete(x, x.root, key, record, 1)) {
    CachedPage& root = GetPage(x, x.root);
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
  if (!State().ok) NextKey(x, record, key);
  return State().ok;
}

void ResetIndexPosition(IndexFile& x) { x.path_depth = 0; }

void AllocatePageStack() {
  if (State().page_cache) ReleasePageStack();
  StoreState& s = State();
  s.ok = true;
  s.error = 0;
  s.outer_name = {};
  s.inner_name = {};
  s.depth = 0;
  int entries = PageCacheSize();
  long bytes = PageStackBytes(entries);
  if (!platform::HeapTake(bytes)) Fail(kErrNoPageStackMemory, "", 0);
  CreateCache(entries);
}

void ReleasePageStack() {
  PageCache* c = State().page_cache.get();
  if (!c) return;
  for (CacheEntry& ent : c->entries)
    if (ent.owner && ent.dirty) WriteEntry(ent);
  platform::HeapGive(c->heap_bytes);
  State().page_cache.reset();
}

bool PageStackAllocated() { return State().page_cache != nullptr; }

}  // namespace store
