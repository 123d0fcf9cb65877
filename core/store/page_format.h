// Index pages of the keyed file store: their layout on disk and the one
// decoder and encoder between a page record and its decoded form, shared by
// the tree (index_file.h), its page cache, the database checker and the tests.
//
// On-disk format. An index file is a data file (data_file.h) with record
// length P = (K + 9) * 60 + 5, K the key length (1 to 25); its header's spare
// word holds the root page number (0 for an empty tree). Records 1 and above
// are pages or free records:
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
// Promises: DecodePage reads exactly what the layout says and judges nothing
// but the item count (each reader judges the rest its own way: the tree ends
// in the fatal report, through DecodeTreePage, the checker names the fault);
// EncodePage writes the layout with every unused byte zero. A page that
// DecodeTreePage read without cutting a key length is encoded again with
// the bytes of every item as the record held them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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
// Decoded items are held in the layout of the largest key length.
constexpr int kCachedItemSize = kMaxKeyLength + 9;

constexpr int ItemSize(int key_length) { return key_length + 9; }
constexpr int PageRecordLength(int key_length) { return ItemSize(key_length) * kPageCapacity + 5; }
// The largest page record: a buffer of this size takes any page.
constexpr size_t kMaxPageBytes = static_cast<size_t>(PageRecordLength(kMaxKeyLength));

struct PageItem {
  int32_t record = 0;
  int32_t right = 0;
  // The stored length byte (as stored: it may exceed K in a damaged page),
  // then the key bytes; positions beyond the length are unspecified.
  std::array<uint8_t, kMaxKeyLength + 1> key{};
};

struct Page {
  int count = 0;
  int32_t left = 0;
  std::array<PageItem, kPageCapacity + 1> items{};  // 1-based
};

// Decodes the page record `in` of an index with key length K (in_size bytes
// readable from in, at least P). Count and left child are always decoded;
// the items only when the count is 1 to 60, and then the result is true.
bool DecodePage(const uint8_t* in, size_t in_size, int key_length, Page& page);
// Decodes as DecodePage and judges the page as the tree reads it: in an inner
// page every child is 1 to child_limit - 1, in a leaf every child is 0, and
// each stored key length above K is cut to K (then *cut, when given, is set
// true: encoded again, the page differs from the record it was read from).
// False on any fault, the page then partly decoded.
bool DecodeTreePage(const uint8_t* in, size_t in_size, int key_length, int32_t child_limit, Page& page,
                    bool* cut = nullptr);
// Encodes page into out, which must hold kMaxPageBytes bytes (the record is
// the first P of them). Keys are written with their length byte as held.
void EncodePage(const Page& page, int key_length, uint8_t* out);

// The key of an item, its stored length cut to K.
std::string ItemKey(const PageItem& item, int key_length);
// Sets an item's key (at most kMaxKeyLength bytes), the rest of it zero.
void SetItemKey(PageItem& item, const std::string& key);

}  // namespace store
