// A small hash table from keys to entry numbers (internal to the store): the
// page stack finds the entry of an (index, page) through one, the change log
// the image held at an offset of a file.
//
// Open addressing with linear probing in a power-of-two table kept at least
// twice the number of keys it holds, so a lookup is a probe or two; the home
// slot is the top bits of the key's mix times the golden ratio, so no
// division is made. Erase moves the later keys of a probe run back into the
// hole (no tombstones). Nothing is allocated but when the table grows.
//
// Requires: Mix is a function object giving a 64-bit value of a key (equal
// keys equal values); keys compare with ==; entry numbers are 0 or more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace store {

template <typename Key, typename Mix>
class OpenTable {
 public:
  // Empties the table, with room for `keys` keys before it grows.
  void Reset(size_t keys) {
    size_t cap = 16;
    while (cap < 2 * keys) cap *= 2;
    Size(cap);
    count_ = 0;
  }
  // Empties the table, keeping its size.
  void Clear() {
    if (count_ == 0) return;
    for (Cell& c : cells_) c.value = -1;
    count_ = 0;
  }
  // The entry number of k, -1 when it is not there.
  int32_t Find(const Key& k) const {
    if (cells_.empty()) return -1;
    for (size_t i = Home(k);; i = (i + 1) & mask_) {
      const Cell& c = cells_[i];
      if (c.value < 0) return -1;
      if (c.key == k) return c.value;
    }
  }
  // Sets the entry number of k, adding k when it is not there.
  void Insert(const Key& k, int32_t value) {
    if (2 * (count_ + 1) > cells_.size()) Grow();
    size_t i = Home(k);
    while (cells_[i].value >= 0 && !(cells_[i].key == k)) i = (i + 1) & mask_;
    if (cells_[i].value < 0) ++count_;
    cells_[i] = Cell{k, value};
  }
  void Erase(const Key& k) {
    if (cells_.empty()) return;
    size_t i = Home(k);
    while (cells_[i].value >= 0 && !(cells_[i].key == k)) i = (i + 1) & mask_;
    if (cells_[i].value < 0) return;
    // Later keys of the probe run move up into the hole when their home
    // is not between the hole and where they are.
    for (size_t j = (i + 1) & mask_; cells_[j].value >= 0; j = (j + 1) & mask_) {
      size_t home = Home(cells_[j].key);
      if (((j - home) & mask_) >= ((j - i) & mask_)) {
        cells_[i] = cells_[j];
        i = j;
      }
    }
    cells_[i].value = -1;
    --count_;
  }

 private:
  size_t Home(const Key& k) const {
    return static_cast<size_t>((static_cast<uint64_t>(Mix{}(k)) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  // A key and its entry number side by side: a probe reads one place.
  struct Cell {
    Key key{};
    int32_t value = -1;  // -1: free
  };
  void Size(size_t cap) {
    cells_.assign(cap, Cell{});
    mask_ = cap - 1;
    shift_ = 64;
    for (size_t c = cap; c > 1; c /= 2) --shift_;
  }
  void Grow() {
    std::vector<Cell> cells;
    cells.swap(cells_);
    Size(cells.empty() ? 64 : 2 * cells.size());
    for (const Cell& c : cells) {
      if (c.value < 0) continue;
      size_t j = Home(c.key);
      while (cells_[j].value >= 0) j = (j + 1) & mask_;
      cells_[j] = c;
    }
  }

  std::vector<Cell> cells_;
  size_t mask_ = 0;
  int shift_ = 64;
  size_t count_ = 0;
};

}  // namespace store
