// Index files of the keyed file store: B-trees of order 30 mapping keys of at
// most K bytes (K = 1 to 25) to data record numbers, unique or with duplicate
// keys, read through one page cache (the page stack) shared by all indexes.
//
// On-disk format: page_format.h (the page layout); the header's spare word
// holds the root page number (0 for an empty tree).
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
#include <utility>
#include <vector>

#include "core/store/data_file.h"
#include "core/store/page_format.h"

namespace store {

// The number of pages of the page stack the system was built for; the
// setting QUILL_PAGE_CACHE may give more (at least kMinPageCache).
constexpr int kDefaultPageCache = 31;
constexpr int kMinPageCache = 4;
// Heap bytes the page stack, its use list and the work page take.
constexpr long kPageStackEntryBytes = 2054;
// Deeper than any tree of 2^31 pages can grow; deeper means a loop.
constexpr int kMaxTreeDepth = 32;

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
// Steps on from the current position as NextKey does while the entries' keys
// equal `key` (cut to K), appending their record numbers to `records`; the
// position is left where the NextKey that met another key or the end would
// leave it. Returns (and sets the OK flag to) that last NextKey's result.
// Within a leaf it steps without a page lookup per entry.
bool NextKeysEqual(IndexFile& index, const std::string& key, std::vector<int32_t>& records);
// Steps on from the current position as up to max NextKey calls do,
// appending each entry (record, key cut to K) to `entries`; the position is
// left at the last entry appended. False (and the OK flag false) when the
// end was reached, the entries before it appended (the position is then
// reset, as after the NextKey that found no more). Within a leaf it steps
// without a page lookup per entry.
bool NextEntries(IndexFile& index, size_t max, std::vector<std::pair<int32_t, std::string>>& entries);
// Steps on from the current position as NextEntries does, handing each entry
// to take(context, record, key, length) (the key cut to K, valid during the
// call) instead of copying it, while take returns true; the position is left
// at the last entry handed. False (and the OK flag false) when the end was
// reached, as for NextEntries.
using EntryVisitor = bool (*)(void* context, int32_t record, const uint8_t* key, size_t length);
bool VisitEntries(IndexFile& index, EntryVisitor take, void* context);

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
