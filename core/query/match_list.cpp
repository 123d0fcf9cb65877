#include "core/query/match_list.h"

#include <algorithm>

#include "core/platform/machine.h"

namespace search {

bool ReserveHolds() { return platform::MaxAvail() / kParagraphBytes >= kReserveParagraphs; }

bool TakeNode(long bytes, bool& ok) {
  if (!ReserveHolds() || !platform::HeapTake(bytes)) {
    ok = false;
    return false;
  }
  return true;
}

bool AppendMatch(MatchList& list, int32_t n, bool& ok) {
  if (!TakeNode(kMatchNodeBytes, ok)) return false;
  list.records.push_back(n);
  return true;
}

size_t TakeNodes(size_t count, long bytes, bool& ok) {
  // Node k (from 0) finds free - k * bytes, and fits while that holds both
  // the reserve and the node itself.
  const long free = platform::MaxAvail();
  const long needed = std::max(kReserveParagraphs * kParagraphBytes, bytes);
  size_t fit = 0;
  if (bytes > 0 && free >= needed) fit = std::min(count, static_cast<size_t>((free - needed) / bytes) + 1);
  if (fit > 0) platform::HeapTake(static_cast<long>(fit) * bytes);
  if (fit < count) ok = false;
  return fit;
}

size_t AppendMatches(MatchList& list, const int32_t* numbers, size_t count, bool& ok) {
  size_t fit = TakeNodes(count, kMatchNodeBytes, ok);
  list.records.insert(list.records.end(), numbers, numbers + fit);
  return fit;
}

void GiveNodes(long count, long bytes) {
  if (count > 0) platform::HeapGive(count * bytes);
}

void FreeMatchList(MatchList& list) {
  GiveNodes(static_cast<long>(list.records.size()), kMatchNodeBytes);
  list.records.clear();
  list.records.shrink_to_fit();
}

void Intersect(MatchList& current, MatchList& gathered) {
  // The gathered list comes from an index run, in ascending record order;
  // the current list too, unless subject chains started it. Sorted against
  // sorted is one merge; otherwise each record is looked up by halving.
  std::vector<int32_t>& g = gathered.records;
  if (!std::is_sorted(g.begin(), g.end())) std::sort(g.begin(), g.end());
  const std::vector<int32_t>& c = current.records;
  if (std::is_sorted(c.begin(), c.end())) {
    // A short current list leaps through a long gathered one by halving.
    const bool leap = c.size() * 8 < g.size();
    auto j = g.begin();
    FilterMatches(current, [&](int32_t n) {
      if (leap) {
        j = std::lower_bound(j, g.end(), n);
      } else {
        while (j != g.end() && *j < n) ++j;
      }
      return j != g.end() && *j == n;
    });
  } else {
    FilterMatches(current, [&](int32_t n) { return std::binary_search(g.begin(), g.end(), n); });
  }
  FreeMatchList(gathered);
}

}  // namespace search
