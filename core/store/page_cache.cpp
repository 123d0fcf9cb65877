#include "core/store/page_cache.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/platform/machine.h"
#include "core/store/change_log.h"
#include "core/store/error_report.h"
#include "core/store/store_state.h"

namespace store {

namespace detail {

PageCache& Cache(IndexFile& x) {
  PageCache* cache = State().page_cache.get();
  if (!cache) Fail(kErrNoPageStackMemory, x.data.name, 0);
  return *cache;
}

}  // namespace detail

namespace {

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

// ---- pages in and out of their file ----

// Decodes a page read from x's file and checks it against the file; damage
// ends in the fatal report.
void Spread(IndexFile& x, int32_t number, const uint8_t* in, size_t in_size, Page& page, bool* cut) {
  if (!DecodeTreePage(in, in_size, x.key_length, x.data.record_count, page, cut))
    Fail(kErrFileDamaged, x.data.name, number);
}

struct ViewDecode {
  Page* page;
  int key_length;
  int32_t child_limit;
  bool ok;
  bool cut;
};

void DecodeInView(const uint8_t* in, size_t len, void* context) {
  ViewDecode& d = *static_cast<ViewDecode*>(context);
  d.ok = DecodeTreePage(in, len, d.key_length, d.child_limit, *d.page, &d.cut);
}

void WriteEntry(CacheEntry& e) {
  PageCache& c = *State().page_cache;
  EncodePage(e.page, e.owner->key_length, c.io.data());
  // The items the page holds as its record does lie between its head and
  // the items changed.
  const int same_to = kPageItems + std::min(e.same, e.page.count) * ItemSize(e.owner->key_length);
  detail::PutRecKeeping(e.owner->data, e.number, c.io.data(), kPageItems, same_to);
  e.dirty = false;
  e.same = kPageCapacity;
}

// Frees a cached entry, unwritten, and takes it out of the lookup table.
void Forget(PageCache& c, CacheEntry& ent) {
  c.where.Erase(PageKey{ent.owner, ent.number});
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

// Makes entry e, its page filled, page number of x and the most recent.
Page& Claim(PageCache& c, int e, IndexFile& x, int32_t number) {
  CacheEntry& ent = c.entries[e];
  ent.owner = &x;
  ent.number = number;
  c.where.Insert(PageKey{&x, number}, e);
  MakeMostRecent(c, e);
  return ent.page;
}

}  // namespace

namespace detail {

Page& GetPage(IndexFile& x, int32_t number) {
  PageCache& c = Cache(x);
  if (number < 1 || number >= x.data.record_count) Fail(kErrFileDamaged, x.data.name, number);
  // Stepping through a leaf asks for the page used last again and again.
  if (c.most >= 0 && c.entries[c.most].owner == &x && c.entries[c.most].number == number) {
    return c.entries[c.most].page;
  }
  int found = c.where.Find(PageKey{&x, number});
  if (found >= 0) {
    MakeMostRecent(c, found);
    return c.entries[found].page;
  }
  int e = TakeLeastRecent(c);
  CacheEntry& ent = c.entries[e];
  // A page is decoded where it is (the change log's image, the file's
  // view), not copied first.
  bool file_holds = false;
  const std::vector<uint8_t>* image =
      detail::LogImage(x.data, static_cast<int64_t>(number) * x.data.record_length, &file_holds);
  ViewDecode decode{&ent.page, x.key_length, x.data.record_count, false, false};
  if (image && image->size() == static_cast<size_t>(x.data.record_length)) {
    Spread(x, number, image->data(), image->size(), ent.page, &decode.cut);
  } else if (file_holds && detail::ReadInView(x.data, number, &DecodeInView, &decode)) {
    if (!decode.ok) Fail(kErrFileDamaged, x.data.name, number);
  } else {
    GetRec(x.data, number, c.io.data());
    Spread(x, number, c.io.data(), c.io.size(), ent.page, &decode.cut);
  }
  // A key length cut to K changes the record when the page is written.
  ent.same = decode.cut ? 0 : kPageCapacity;
  return Claim(c, e, x, number);
}

void MarkDirty(IndexFile& x, int32_t number) { MarkDirtyFrom(x, number, 1); }

void MarkDirtyFrom(IndexFile& x, int32_t number, int item) {
  PageCache& c = *State().page_cache;
  // The page changed is most often the one asked for last.
  int e = c.most >= 0 && c.entries[c.most].owner == &x && c.entries[c.most].number == number
              ? c.most
              : c.where.Find(PageKey{&x, number});
  if (e < 0) Fail(kErrFileDamaged, x.data.name, number);
  c.entries[e].dirty = true;
  c.entries[e].same = std::min(c.entries[e].same, item - 1);
}

// A new page for x: the caller fills it and marks it dirty.
Page& NewPage(IndexFile& x, int32_t& number) {
  PageCache& c = Cache(x);
  int e = TakeLeastRecent(c);
  ReserveRec(x.data, number);
  CacheEntry& ent = c.entries[e];
  ent.page.count = 0;
  ent.page.left = 0;
  ent.same = 0;
  return Claim(c, e, x, number);
}

void FreePage(IndexFile& x, int32_t number) {
  DeleteRec(x.data, number);
  PageCache& c = *State().page_cache;
  int e = c.where.Find(PageKey{&x, number});
  if (e >= 0) Forget(c, c.entries[e]);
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
void WriteBackPages(IndexFile& x) {
  PageCache* c = State().page_cache.get();
  if (!c) return;
  for (CacheEntry& ent : c->entries)
    if (ent.owner == &x && ent.dirty) WriteEntry(ent);
}

}  // namespace detail

namespace {

void CreateCache(int entries) {
  auto cache = std::make_unique<PageCache>();
  cache->entries.resize(entries);
  for (int i = 0; i < entries; ++i) {
    cache->entries[i].older = i - 1;
    cache->entries[i].newer = i + 1 < entries ? i + 1 : -1;
  }
  cache->least = 0;
  cache->most = entries - 1;
  cache->where.Reset(static_cast<size_t>(entries));
  cache->heap_bytes = PageStackBytes(entries);
  State().page_cache = std::move(cache);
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
