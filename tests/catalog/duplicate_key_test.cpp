// The duplicate key set grown far past its first table, into tables big
// enough to come from blocks aligned for huge pages: every key held is found
// with the record that first had it, keys that differ only in length or in
// their last byte stay apart, and clearing gives the heap back.
#include "core/catalog/duplicate_key.h"

#include <gtest/gtest.h>

#include <string>

#include "core/platform/large_table.h"
#include "core/platform/machine.h"

namespace {

// A key as the scan builds them: four code keys around a volume whose length
// varies, so that one key may be a prefix of another.
std::string KeyOf(int i) {
  char key[catalog::kDuplicateKeyMax];
  std::string volume = std::to_string(i % 997);
  size_t length = catalog::DuplicateKeyOf(static_cast<int16_t>(i % 30011), static_cast<int16_t>(i / 30011), volume,
                                          static_cast<int16_t>(i % 7), 0, key);
  return std::string(key, length);
}

TEST(DuplicateKeySet, HoldsManyKeysThroughEveryGrowth) {
  platform::ResetMachine(nullptr);
  const long used = platform::M().heap.used;
  const int kKeys = 70000;  // slots of 24 bytes: the last tables pass 2 MiB
  catalog::DuplicateKeySet set;
  for (int i = 0; i < kKeys; ++i) ASSERT_TRUE(catalog::InsertKey(set, KeyOf(i), i + 1)) << i;
  ASSERT_GE(set.slots.size() * sizeof(set.slots[0]), 2 * platform::kHugePageBytes);
  EXPECT_EQ(set.held, static_cast<size_t>(kKeys));
  // A key given again keeps its first record.
  ASSERT_TRUE(catalog::InsertKey(set, KeyOf(5), 99999999));
  EXPECT_EQ(set.held, static_cast<size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) ASSERT_EQ(catalog::FindKey(set, KeyOf(i)), i + 1) << i;
  const std::string held = KeyOf(123);
  EXPECT_EQ(catalog::FindKey(set, held.substr(0, held.size() - 1)), 0);
  EXPECT_EQ(catalog::FindKey(set, held + '\0'), 0);
  std::string changed = held;
  changed.back() = static_cast<char>(changed.back() ^ 1);
  EXPECT_EQ(catalog::FindKey(set, changed), 0);
  EXPECT_EQ(platform::M().heap.used, used + kKeys * catalog::kKeyEntryBytes);
  catalog::ClearKeys(set);
  EXPECT_EQ(platform::M().heap.used, used);
  EXPECT_EQ(catalog::FindKey(set, held), 0);
}

}  // namespace
