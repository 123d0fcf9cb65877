// Reads an index file from disk on its own terms and checks every tree
// invariant: item counts (30 to 60, the root 1 to 60), leaves at one depth,
// entries in order and within their parents' bounds, key lengths within K,
// every page reached once, the free chain within the file, free of loops and
// as long as the header says, and every record either a page or free.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/le_bytes.h"
#include "core/store/page_format.h"

namespace store_test {

using IndexEntry = std::pair<std::string, int32_t>;

// Run fills this in step by step, so after a failure the other fields hold only what was reached
// before it.
struct TreeReport {
  std::string problem;  // empty when the file is sound
  // In-order, so ascending by Less when the file is sound; tests can compare it directly with the
  // entries they expect.
  std::vector<IndexEntry> entries;
  // Levels from the root down to the leaves, 1 when the root is a leaf, 0 for an empty tree.
  int depth = 0;
  int32_t root = 0;
  int32_t pages = 0;
  // Copied from the header before the chain is counted, so it is confirmed only when problem is
  // empty.
  int32_t free_count = 0;
};

// Holds the whole file in memory and shares seen_ between the tree walk and the free chain, so a
// record claimed by both is caught. Results add up in report_, so use one checker for one Run.
class TreeChecker {
 public:
  // The file is read here, not in Run, so its writer must have flushed it first. A file that
  // cannot be opened leaves bytes_ empty, which Run reports as a bad size.
  TreeChecker(const std::string& host, int key_length, bool duplicates) : k_(key_length), dup_(duplicates) {
    std::ifstream in(host, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
  }

  TreeReport Run() {
    namespace le = platform::le;
    // With K = 10 a page is 19 * 60 + 5 = 1145 bytes, and a file of 3435 bytes gives count_ = 3:
    // the header record and two others.
    const size_t p = static_cast<size_t>((k_ + 9) * 60 + 5);
    if (bytes_.size() < p || bytes_.size() % p != 0) return Fail("file size is not whole pages");
    count_ = static_cast<int32_t>(bytes_.size() / p);
    page_size_ = p;
    if (le::GetI16(&bytes_[12]) != static_cast<int16_t>(p)) return Fail("header record length");
    int32_t head = le::GetI32(&bytes_[0]);
    report_.free_count = le::GetI32(&bytes_[4]);
    report_.root = le::GetI32(&bytes_[8]);
    seen_.assign(count_, false);
    // Root 0 is an empty tree: nothing is walked, and every record after the header must then be
    // on the free chain.
    if (report_.root != 0) {
      if (report_.root < 1 || report_.root >= count_) return Fail("root outside the file");
      Walk(report_.root, 1, std::nullopt, std::nullopt, true);
    }
    // Walk reports only through report_. After a failure seen_ is incomplete, so the checks below
    // would mislead.
    if (!report_.problem.empty()) return report_;
    int32_t steps = 0;
    // A free record keeps the number of the next one in its first four bytes; -1 ends the chain.
    for (int32_t n = head; n != -1; n = le::GetI32(&bytes_[n * p])) {
      if (n < 1 || n >= count_) return Fail("free link outside the file: " + std::to_string(n));
      // The walk has already marked the tree's pages, and this loop marks each free record it
      // visits, so one test finds both overlaps and loops.
      if (seen_[n]) return Fail("free record " + std::to_string(n) + " is a page or loops");
      seen_[n] = true;
      if (++steps > report_.free_count) return Fail("free chain longer than its count");
    }
    if (steps != report_.free_count) return Fail("free chain shorter than its count");
    // Starts at 1 because record 0 is the header.
    for (int32_t n = 1; n < count_; ++n)
      if (!seen_[n]) return Fail("record " + std::to_string(n) + " is neither a page nor free");
    return report_;
  }

 private:
  TreeReport Fail(const std::string& why) {
    // The first problem wins; callers further up the recursion may still fail afterwards without
    // replacing it.
    if (report_.problem.empty()) report_.problem = why;
    return report_;
  }

  // With duplicates, equal keys are ordered by record number: ("A", 3) comes before ("A", 7).
  // Without them neither is less, so a repeated key fails the order check.
  bool Less(const IndexEntry& a, const IndexEntry& b) const {
    if (a.first != b.first) return a.first < b.first;
    return dup_ && a.second < b.second;
  }

  // Checks one page and its subtrees, adding entries in order. Both bounds are exclusive, and an
  // absent one means no limit on that side, as at the tree's edges.
  void Walk(int32_t page, int level, const std::optional<IndexEntry>& lo, const std::optional<IndexEntry>& hi,
            bool is_root) {
    if (!report_.problem.empty()) return;
    if (page < 1 || page >= count_) return void(Fail("child outside the file"));
    // Also stops the recursion when a child link leads back to an ancestor.
    if (seen_[page]) return void(Fail("page " + std::to_string(page) + " reached twice"));
    seen_[page] = true;
    ++report_.pages;
    store::Page decoded;
    bool whole = store::DecodePage(&bytes_[page * page_size_], page_size_, k_, decoded);
    int n = decoded.count;
    if (!whole || n < (is_root ? 1 : 30))
      return void(Fail("page " + std::to_string(page) + " holds " + std::to_string(n)));
    int32_t left = decoded.left;
    std::optional<IndexEntry> prev = lo;
    auto child = [&](int32_t c, const std::optional<IndexEntry>& a, const std::optional<IndexEntry>& b) {
      if (c == 0) {
        // The first leaf reached sets the depth. If it is at level 2, a later leaf at level 3
        // fails.
        if (report_.depth == 0) report_.depth = level;
        if (report_.depth != level) Fail("leaves at different depths");
      } else {
        Walk(c, level + 1, a, b, false);
      }
    };
    // The left link decides the kind of page; every right link must then agree, all zero or all
    // nonzero.
    bool leaf = left == 0;
    std::vector<IndexEntry> items;
    std::vector<int32_t> rights;
    for (int i = 1; i <= n; ++i) {
      const store::PageItem& item = decoded.items[i];
      if (item.key[0] > k_) return void(Fail("key length above K"));
      items.emplace_back(store::ItemKey(item, k_), item.record);
      rights.push_back(item.right);
      if ((rights.back() == 0) != leaf) return void(Fail("leaf and inner children mixed"));
    }
    // Must come before the loop, so that entries smaller than the first item are added ahead of
    // it. On a leaf this call only checks the depth.
    child(left, lo, items[0]);
    for (int i = 0; i < n; ++i) {
      // For the first item prev is the parent's lower bound, so this one test covers both that
      // bound and the order within the page.
      if (prev && !Less(*prev, items[i])) return void(Fail("entries out of order in page " + std::to_string(page)));
      if (hi && !Less(items[i], *hi)) return void(Fail("entry beyond its parent's bound"));
      if (leaf) report_.entries.push_back(items[i]);
      if (!leaf) {
        // In-order: the left subtree was walked, this item, then its right subtree.
        report_.entries.push_back(items[i]);
        // The right subtree lies between this item and the next; after the last item the page's
        // own upper bound applies.
        child(rights[i], items[i], i + 1 < n ? std::optional<IndexEntry>(items[i + 1]) : hi);
      }
      prev = items[i];
    }
  }

  int k_;
  bool dup_;
  std::vector<uint8_t> bytes_;
  size_t page_size_ = 0;
  int32_t count_ = 0;
  std::vector<bool> seen_;
  TreeReport report_;
};

inline TreeReport CheckTree(const std::string& host, int key_length, bool duplicates) {
  return TreeChecker(host, key_length, duplicates).Run();
}

}  // namespace store_test
