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
#include "core/store/page_format.h"

namespace store {

struct CacheEntry {
  Page page;
  IndexFile* owner = nullptr;
  int32_t number = 0;
  bool dirty = false;
  int older = -1;  // use list neighbours
  int newer = -1;
};

struct PageKey {
  const IndexFile* owner;
  int32_t number;
  bool operator==(const PageKey&) const = default;
};

// The entry of each cached (index, page): open addressing with linear
// probing in a table at least twice the entries' number, so a lookup is a
// probe or two and a change allocates nothing.
class PageTable {
 public:
  void Reset(size_t entries) {
    size_t cap = 16;
    while (cap < 2 * entries) cap *= 2;
    shift_ = 64;
    for (size_t c = cap; c > 1; c /= 2) --shift_;
    mask_ = cap - 1;
    keys_.assign(cap, PageKey{nullptr, 0});
    values_.assign(cap, -1);
  }
  // The entry of k, -1 when it is not cached.
  int Find(const PageKey& k) const {
    for (size_t i = Home(k);; i = (i + 1) & mask_) {
      if (values_[i] < 0) return -1;
      if (keys_[i] == k) return values_[i];
    }
  }
  void Insert(const PageKey& k, int entry) {
    size_t i = Home(k);
    while (values_[i] >= 0 && !(keys_[i] == k)) i = (i + 1) & mask_;
    keys_[i] = k;
    values_[i] = entry;
  }
  void Erase(const PageKey& k) {
    size_t i = Home(k);
    while (values_[i] >= 0 && !(keys_[i] == k)) i = (i + 1) & mask_;
    if (values_[i] < 0) return;
    // Later keys of the probe run move up into the hole when their home
    // is not between the hole and where they are.
    for (size_t j = (i + 1) & mask_; values_[j] >= 0; j = (j + 1) & mask_) {
      size_t home = Home(keys_[j]);
      if (((j - home) & mask_) >= ((j - i) & mask_)) {
        keys_[i] = keys_[j];
        values_[i] = values_[j];
        i = j;
      }
    }
    values_[i] = -1;
  }

 private:
  size_t Home(const PageKey& k) const {
    uint64_t h = (reinterpret_cast<uintptr_t>(k.owner) ^
                  (static_cast<uint64_t>(static_cast<uint32_t>(k.number)) << 20) ^ static_cast<uint32_t>(k.number)) *
                 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> shift_);
  }
  std::vector<PageKey> keys_;
  std::vector<int> values_;
  size_t mask_ = 0;
  int shift_ = 64;
};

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
