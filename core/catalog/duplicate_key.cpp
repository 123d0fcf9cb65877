/*
 * Builds the byte key that copies of a citation share and keeps the keys seen so far in an
 * open-addressed hash table. FindKey and InsertKey probe through the same SlotOf, so a key is
 * looked for along the path by which it was put in. A slot holds the hash and a place in the
 * shared byte block, so growing the table moves slots and leaves the key bytes alone.
 */
#include "core/catalog/duplicate_key.h"

#include "core/catalog/keys.h"
#include "core/platform/machine.h"

namespace catalog {

size_t DuplicateKeyOf(int16_t author1, int16_t journal, std::string_view volume, int16_t first_page, int16_t last_page,
                      char (&out)[kDuplicateKeyMax]) {
  size_t length = 0;
  auto add = [&](std::string_view part) {
    // Cuts the part to the room left, so out is never overrun; a full key turns later parts into
    // empty ones.
    part = part.substr(0, kDuplicateKeyMax - length);
    part.copy(out + length, part.size());
    length += part.size();
  };
  add(CodeKey(author1).view());
  add(CodeKey(journal).view());
  add(volume.substr(0, decltype(CitationRecord::volume)::kMax));
  add(CodeKey(first_page).view());
  add(CodeKey(last_page).view());
  return length;
}

std::string DuplicateKey(const CitationRecord& record) {
  char key[kDuplicateKeyMax];
  size_t length =
      DuplicateKeyOf(record.author1, record.journal, record.volume.view(), record.first_page, record.last_page, key);
  return std::string(key, length);
}

namespace {

uint64_t HashOf(std::string_view key) {
  // FNV-1a over the bytes, then mixed so that the low bits spread.
  uint64_t h = 14695981039346656037ull;
  for (char c : key) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h;
}

// The slot that holds the key, or the empty slot where it would go.
size_t SlotOf(const DuplicateKeySet& set, std::string_view key, uint64_t hash) {
  // The mask replaces a modulo because the slot count is a power of two. With no slots it would
  // wrap to all ones, so callers make sure the table has slots first.
  const size_t mask = set.slots.size() - 1;
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    const DuplicateKeySet::Slot& s = set.slots[i];
    if (s.record == 0) return i;
    if (s.hash == hash && s.length == key.size() && set.bytes.compare(s.at, s.length, key) == 0) return i;
  }
}

void Grow(DuplicateKeySet& set) {
  decltype(set.slots) old;
  old.swap(set.slots);
  set.slots.assign(old.empty() ? 1024 : 2 * old.size(), DuplicateKeySet::Slot{});
  const size_t mask = set.slots.size() - 1;
  for (const DuplicateKeySet::Slot& s : old) {
    if (s.record == 0) continue;
    // The old keys are all different, so the first empty slot will do and no key bytes are
    // compared.
    size_t i = static_cast<size_t>(s.hash) & mask;
    while (set.slots[i].record != 0) i = (i + 1) & mask;
    set.slots[i] = s;
  }
}

}  // namespace

void PrefetchKey(const DuplicateKeySet& set, std::string_view key) {
  if (!set.slots.empty()) __builtin_prefetch(&set.slots[static_cast<size_t>(HashOf(key)) & (set.slots.size() - 1)]);
}

int32_t FindKey(const DuplicateKeySet& set, const std::string& key) {
  if (set.slots.empty()) return 0;
  return set.slots[SlotOf(set, key, HashOf(key))].record;
}

bool InsertKey(DuplicateKeySet& set, const std::string& key, int32_t n) {
  // With 1024 slots the 512th key still fits (2 * 512 = 1024) and the 513th doubles the table. The
  // empty slots this leaves are what ends the loop in SlotOf for a key not held.
  if (2 * (set.held + 1) > set.slots.size()) Grow(set);
  const uint64_t hash = HashOf(key);
  DuplicateKeySet::Slot& slot = set.slots[SlotOf(set, key, hash)];
  // A key already held keeps its first record and is not charged to the heap again.
  if (slot.record != 0) return true;
  if (!platform::HeapTake(kKeyEntryBytes)) return false;
  set.heap_taken += kKeyEntryBytes;
  slot = DuplicateKeySet::Slot{hash, static_cast<uint32_t>(set.bytes.size()), static_cast<uint32_t>(key.size()), n};
  set.bytes += key;
  ++set.held;
  return true;
}

void ClearKeys(DuplicateKeySet& set) {
  set.slots.clear();
  set.slots.shrink_to_fit();
  set.bytes.clear();
  set.bytes.shrink_to_fit();
  set.held = 0;
  platform::HeapGive(set.heap_taken);
  set.heap_taken = 0;
}

}  // namespace catalog
