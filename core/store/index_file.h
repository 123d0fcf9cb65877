// Index files of the keyed file store: B-trees of order 30 mapping keys of at
// most K bytes (K = 1 to 25) to data record numbers, unique or with duplicate
// keys, read through one page cache (the page stack) shared by all indexes.
//
// On-disk format. An index file is a data file (data_file.h) with record
// length P = (K + 9) * 60 + 5; its header's spare word holds the root page
// number (0 for an empty tree). Records 1 and above are pages or free records:
//
//   offset           width    type            meaning
//   0                1        unsigned 8-bit  number of items n, 1 to 60
//   1                4        signed 32-bit   child left of item 1, 0 in a leaf
//   5 + (i-1)(K+9)   K + 9    item i          items 1 to 60
//
// Item i:
//
//   offset  width  type            meaning
//   0       4      signed 32-bit   data record number of the entry
//   4       4      signed 32-bit   child right of this item, 0 in a leaf
//   8       K + 1  string          length byte, then K key positions
//
// Item slots beyond n and key positions beyond a key's length are written as
// zeros. Every page but the root holds 30 to 60 items, leaves are all at one
// depth; keys left of item i are smaller than it, keys right of it larger.
// Keys compare as unsigned byte strings (a prefix is smaller); in a
// duplicates index entries with equal keys are ordered by record number.
//
// Promises: every comparison, split, borrow and merge is the order-30
// algorithm, so the same operations write the same pages; cached pages reach
// the file only when evicted or by CloseIndex / FlushIndex (which also write
// the root to the header). The path has room for every depth a tree can
// reach. Page numbers are 32-bit. A page whose item count is 0 or above 60, a
// child or root number outside the file, or a tree deeper than any real one
// ends in the fatal report with error 1006; a key length byte above K is cut.
//
// Requires: AllocatePageStack before key operations; an open IndexFile stays
// at its address until CloseIndex (the cache refers to it).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/store/data_file.h"

namespace store {

// Page offsets.
constexpr int kPageItemCount = 0;
constexpr int kPageLeftChild = 1;
constexpr int kPageItems = 5;
// Item offsets.
constexpr int kItemRecord = 0;
constexpr int kItemRightChild = 4;
constexpr int kItemKey = 8;

constexpr int kOrder = 30;         // every page but the root holds kOrder to 2 * kOrder items
constexpr int kPageCapacity = 60;  // 2 * kOrder
constexpr int kMaxKeyLength = 25;
// Items in the cache are held in the layout of the largest key length.
constexpr int kCachedItemSize = kMaxKeyLength + 9;
// The number of pages of the page stack the system was built for; the
// setting QUILL_PAGE_CACHE may give more (at least kMinPageCache).
constexpr int kDefaultPageCache = 31;
constexpr int kMinPageCache = 4;
// Heap bytes the page stack, its use list and the work page take.
constexpr long kPageStackEntryBytes = 2054;
// Deeper than any tree of 2^31 pages can grow; deeper means a loop.
constexpr int kMaxTreeDepth = 32;

constexpr int ItemSize(int key_length) { return key_length + 9; }
constexpr int PageRecordLength(int key_length) { return ItemSize(key_length) * kPageCapacity + 5; }

struct PathEntry {
  int32_t page = 0;
  int32_t index = 0;
};

// The open-index handle.
struct IndexFile {
  DataFile data;
  bool duplicates = false;
  uint8_t key_length = 0;
  int32_t root = 0;
  int32_t path_depth = 0;                           // 0: no current position
  std::array<PathEntry, kMaxTreeDepth + 1> path{};  // 1-based, from the root down
};

void MakeIndex(IndexFile& index, std::string_view name, int key_length, int duplicates);
void OpenIndex(IndexFile& index, std::string_view name, int key_length, int duplicates);
void CloseIndex(IndexFile& index);
void FlushIndex(IndexFile& index);

// Key operations set the OK flag and return it. Each first cuts the caller's
// key to K characters.
bool AddKey(IndexFile& index, int32_t& record, std::string& key);
bool DeleteKey(IndexFile& index, int32_t& record, std::string& key);
bool FindKey(IndexFile& index, int32_t& record, std::string& key);
bool SearchKey(IndexFile& index, int32_t& record, std::string& key);
bool NextKey(IndexFile& index, int32_t& record, std::string& key);
bool PrevKey(IndexFile& index, int32_t& record, std::string& key);
void ResetIndexPosition(IndexFile& index);

// Resets the store's OK flag, error code and name record and allocates the
// page stack (writing back a stack still allocated first); error 1005 when the
// heap budget is short.
void AllocatePageStack();
// Writes back every dirty cached page and frees the page stack. The work page
// stays usable, and CloseIndex and FlushIndex work while it is released; a
// key operation while it is released is error 1005.
void ReleasePageStack();
bool PageStackAllocated();
// The number of entries the page stack is allocated with (QUILL_PAGE_CACHE,
// default 31).
int PageCacheSize();

}  // namespace store
