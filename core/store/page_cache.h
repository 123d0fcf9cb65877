// The page stack of the index files (internal to the store).
//
// Each entry holds one page spread out to the layout of the largest key
// length, its owning index (none when free), its page number and a dirty
// flag. The entries are ordered from least to most recently used; a lookup
// table finds the entry of (index, page) at once, whatever the stack's size.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/store/index_file.h"

namespace store {

struct PageItem {
  int32_t record = 0;
  int32_t right = 0;
  std::array<uint8_t, kMaxKeyLength + 1> key{};  // length byte, then the key bytes
};

struct CachedPage {
  int count = 0;
  int32_t left = 0;
  std::array<PageItem, kPageCapacity + 1> items{};  // 1-based
};

struct CacheEntry {
  CachedPage page;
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

struct PageKeyHash {
  size_t operator()(const PageKey& k) const {
    uint64_t h = reinterpret_cast<uintptr_t>(k.owner) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ static_cast<uint32_t>(k.number) * 0xC2B2AE3D27D4EB4Full);
  }
};

struct PageCache {
  std::vector<CacheEntry> entries;
  int least = -1;  // least recently used
  int most = -1;   // most recently used
  std::unordered_map<PageKey, int, PageKeyHash> where;
  long heap_bytes = 0;
  std::array<uint8_t, PageRecordLength(kMaxKeyLength)> io{};  // a page packed for its file
};

}  // namespace store
