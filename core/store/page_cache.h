// The page stack of the index files (internal to the store).
//
// Each entry holds one decoded page (page_format.h), its owning index (none
// when free), its page number and a dirty flag. The entries are ordered from
// least to most recently used; a lookup table finds the entry of (index,
// page) at once, whatever the stack's size. Pages enter the cache through
// GetPage, which checks them against their file (error 1006 on damage), and
// leave it written back when dirty.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/store/index_file.h"
#include "core/store/open_table.h"
#include "core/store/page_format.h"

namespace store {

struct CacheEntry {
  Page page;
  IndexFile* owner = nullptr;
  int32_t number = 0;
  bool dirty = false;
  // Items 1 to `same` are as the record the page was read from (or last
  // written to) holds them: the change log then logs only the rest.
  int same = 0;
  int older = -1;  // use list neighbours
  int newer = -1;
};

struct PageKey {
  const IndexFile* owner = nullptr;
  int32_t number = 0;
  bool operator==(const PageKey&) const = default;
};

// The entry of each cached (index, page).
struct PageKeyMix {
  uint64_t operator()(const PageKey& k) const {
    return reinterpret_cast<uintptr_t>(k.owner) ^ (static_cast<uint64_t>(static_cast<uint32_t>(k.number)) << 20) ^
           static_cast<uint32_t>(k.number);
  }
};
using PageTable = OpenTable<PageKey, PageKeyMix>;

struct PageCache {
  std::vector<CacheEntry> entries;
  int least = -1;  // least recently used
  int most = -1;   // most recently used
  PageTable where;
  long heap_bytes = 0;
  std::array<uint8_t, kMaxPageBytes> io{};  // a page encoded for its file
};

namespace detail {
// The page stack; error 1005 for x when it is released.
PageCache& Cache(IndexFile& x);
// Page `number` of x, read and checked when not cached; most recently used.
Page& GetPage(IndexFile& x, int32_t number);
void MarkDirty(IndexFile& x, int32_t number);
// As MarkDirty, for a change that left items 1 to item - 1 as they were.
void MarkDirtyFrom(IndexFile& x, int32_t number, int item);
// A new page for x: the caller fills it and marks it dirty.
Page& NewPage(IndexFile& x, int32_t& number);
// Puts page `number` of x on the free chain and out of the cache.
void FreePage(IndexFile& x, int32_t number);
// Forgets every cached page of x, first writing back the dirty ones when
// write_back (closing or flushing; a handle made or opened anew drops them).
void ForgetPages(IndexFile& x, bool write_back);
// Writes back the dirty cached pages of x; they stay cached.
void WriteBackPages(IndexFile& x);
}  // namespace detail

}  // namespace store
