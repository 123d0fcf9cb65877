// The duplicate key of a citation and the set of keys seen in one subject.
//
// Two citations filed under one subject are copies of each other when their
// duplicate keys are equal byte for byte: the code key of author 1, the code
// key of the journal, the volume as stored (case counts), the code key of the
// first page and that of the last page. Titles, years, further authors and
// keywords are not compared. Every part but the volume has a fixed width, so
// equal keys mean equal fields.
//
// DuplicateKeySet holds the keys seen so far in the subject being scanned,
// each with the main record that first had it. Lookups and insertions take
// constant time on average, so a subject of any size is scanned in time
// proportional to its citations: the keys' bytes lie one after another in
// one block, found through a table of slots (the hash of a key, its place
// in the block, the record) probed one after another from the hash, never
// more than half full, so a lookup mostly reads one slot; a large table's
// memory is offered for huge pages (large_table.h), since at a million keys
// nearly every probe would also miss the address translation cache. Each key held is charged to the heap budget;
// when the budget is short a key is not held (Insert returns false) and later
// copies of that citation are then not recognised: the set never calls two
// citations copies that are not. Clear gives the budget back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "core/platform/large_table.h"

namespace catalog {

// Heap bytes charged for one key held: a list node of the key (string of 18),
// the record number and two links, rounded up to whole 16-byte paragraphs.
inline constexpr long kKeyEntryBytes = 32;

std::string DuplicateKey(const CitationRecord& record);

// The longest duplicate key: four code keys and the volume.
inline constexpr size_t kDuplicateKeyMax = 4 * kCodeKeyLength + decltype(CitationRecord::volume)::kMax;
// Writes the duplicate key of the fields to out (the volume cut as the record
// cuts it) and returns its length: DuplicateKey for fields read from a
// record's bytes without loading the whole record.
size_t DuplicateKeyOf(int16_t author1, int16_t journal, std::string_view volume, int16_t first_page, int16_t last_page,
                      char (&out)[kDuplicateKeyMax]);

struct DuplicateKeySet {
  struct Slot {
    uint64_t hash = 0;
    uint32_t at = 0;  // where the key starts in `bytes`
    uint32_t length = 0;
    int32_t record = 0;  // 0: an empty slot; else the main record that first had the key
  };
  std::vector<Slot, platform::LargeTableAllocator<Slot>> slots;  // a power of two in number, or none
  size_t held = 0;
  std::string bytes;  // the keys held, one after another
  long heap_taken = 0;
};

// Asks ahead for the memory a lookup of the key will read (a hint: it
// changes nothing). A scan asks for the next citation's key while it handles
// the current one, so that lookups in a set larger than the processor's
// caches do not wait for memory one after another.
void PrefetchKey(const DuplicateKeySet& set, std::string_view key);

// The main record that first had the key, or 0 when the set does not hold it.
int32_t FindKey(const DuplicateKeySet& set, const std::string& key);
// Holds the key with record n; false when the heap budget could not take it.
bool InsertKey(DuplicateKeySet& set, const std::string& key, int32_t n);
// Empties the set and gives its heap back.
void ClearKeys(DuplicateKeySet& set);

}  // namespace catalog
