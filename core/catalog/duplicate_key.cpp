#include "core/catalog/duplicate_key.h"

#include "core/catalog/keys.h"
#include "core/platform/machine.h"

namespace catalog {

std::string DuplicateKey(const CitationRecord& record) {
  std::string key;
  key.reserve(2 * kCodeKeyLength + 10 + 2 * kCodeKeyLength);
  key += CodeKey(record.author1).view();
  key += CodeKey(record.journal).view();
  key += record.volume.view();
  key += CodeKey(record.first_page).view();
  key += CodeKey(record.last_page).view();
  return key;
}

int32_t FindKey(const DuplicateKeySet& set, const std::string& key) {
  auto it = set.first_holder.find(key);
  return it == set.first_holder.end() ? 0 : it->second;
}

bool InsertKey(DuplicateKeySet& set, const std::string& key, int32_t n) {
  if (set.first_holder.count(key) != 0) return true;
  if (!platform::HeapTake(kKeyEntryBytes)) return false;
  set.heap_taken += kKeyEntryBytes;
  set.first_holder.emplace(key, n);
  return true;
}

void ClearKeys(DuplicateKeySet& set) {
  set.first_holder.clear();
  platform::HeapGive(set.heap_taken);
  set.heap_taken = 0;
}

}  // namespace catalog
