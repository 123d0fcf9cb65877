#include "core/store/page_format.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/platform/le_bytes.h"

namespace store {

namespace le = platform::le;

namespace {

// Keys move between a record's item slots and a decoded page as whole key
// arrays where the buffer allows: one fixed-size copy is much cheaper than
// one of K + 1 bytes. Read, the positions beyond K + 1 take the bytes that
// follow the key in the record and are never looked at; written, they spill
// into the next slot, which is written afterwards, or into the zeros after
// the last item, which are written last. A buffer of the largest page holds
// every such copy.
constexpr size_t kKeyArray = kMaxKeyLength + 1;
static_assert(kPageItems + (kPageCapacity - 1) * kCachedItemSize + kItemKey + kKeyArray == kMaxPageBytes);

// The one decoder. With kTreeChecks it also judges the page as the tree
// reads it: children 1 to child_limit - 1 in an inner page, none in a leaf,
// and every stored key length is cut to K; false on a fault.
template <bool kTreeChecks>
bool Decode(const uint8_t* in, size_t in_size, int key_length, int32_t child_limit, Page& page, bool* cut) {
  const int item_size = ItemSize(key_length);
  page.count = le::GetU8(in + kPageItemCount);
  page.left = le::GetI32(in + kPageLeftChild);
  if (page.count < 1 || page.count > kPageCapacity) return false;
  const bool leaf = page.left == 0;
  // Unsigned, so that one comparison rejects both 0 and the numbers past the end.
  const uint32_t limit = child_limit > 1 ? static_cast<uint32_t>(child_limit) - 1 : 0;
  auto bad_child = [&](int32_t c) { return leaf ? c != 0 : static_cast<uint32_t>(c) - 1 >= limit; };
  if constexpr (kTreeChecks) {
    if (!leaf && bad_child(page.left)) return false;
  }
  bool fault = false;
  bool over = false;  // a stored key length above K
  auto take = [&](PageItem& it, const uint8_t* item, auto key_bytes) {
    it.record = le::GetI32(item + kItemRecord);
    it.right = le::GetI32(item + kItemRightChild);
    std::memcpy(it.key.data(), item + kItemKey, key_bytes);
    if constexpr (kTreeChecks) {
      fault |= bad_child(it.right);
      over |= it.key[0] > key_length;
      it.key[0] = std::min<uint8_t>(it.key[0], static_cast<uint8_t>(key_length));
    }
  };
  // The items whose whole key array lies within the readable bytes take a
  // fixed-size copy, a few moves; the last few of a page of short keys read
  // where only its P bytes are readable take a copy of K + 1 bytes, a call.
  const size_t array_end = kPageItems + kItemKey + kKeyArray;
  const int whole =
      in_size < array_end
          ? 0
          : static_cast<int>(std::min<size_t>(page.count, (in_size - array_end) / static_cast<size_t>(item_size) + 1));
  const uint8_t* item = in + kPageItems;
  int i = 1;
  for (; i <= whole; ++i, item += item_size) take(page.items[i], item, std::integral_constant<size_t, kKeyArray>{});
  for (; i <= page.count; ++i, item += item_size) take(page.items[i], item, static_cast<size_t>(key_length) + 1);
  if (cut) *cut = over;
  return !fault;
}

}  // namespace

bool DecodePage(const uint8_t* in, size_t in_size, int key_length, Page& page) {
  return Decode<false>(in, in_size, key_length, 0, page, nullptr);
}

bool DecodeTreePage(const uint8_t* in, size_t in_size, int key_length, int32_t child_limit, Page& page, bool* cut) {
  return Decode<true>(in, in_size, key_length, child_limit, page, cut);
}

void EncodePage(const Page& page, int key_length, uint8_t* out) {
  const int item_size = ItemSize(key_length);
  le::PutU8(out + kPageItemCount, static_cast<uint8_t>(page.count));
  le::PutI32(out + kPageLeftChild, page.left);
  uint8_t* item = out + kPageItems;
  for (int i = 1; i <= page.count; ++i, item += item_size) {
    le::PutI32(item + kItemRecord, page.items[i].record);
    le::PutI32(item + kItemRightChild, page.items[i].right);
    std::memcpy(item + kItemKey, page.items[i].key.data(), kKeyArray);
  }
  std::memset(item, 0, static_cast<size_t>(out + PageRecordLength(key_length) - item));
}

std::string ItemKey(const PageItem& item, int key_length) {
  size_t len = std::min<size_t>(item.key[0], static_cast<size_t>(key_length));
  return std::string(reinterpret_cast<const char*>(item.key.data() + 1), len);
}

void SetItemKey(PageItem& item, const std::string& key) {
  item.key.fill(0);
  item.key[0] = static_cast<uint8_t>(key.size());
  std::memcpy(item.key.data() + 1, key.data(), key.size());
}

}  // namespace store
