#include "core/query/match_list.h"

#include <unordered_set>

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

void GiveNodes(long count, long bytes) {
  if (count > 0) platform::HeapGive(count * bytes);
}

void FreeMatchList(MatchList& list) {
  GiveNodes(static_cast<long>(list.records.size()), kMatchNodeBytes);
  list.records.clear();
  list.records.shrink_to_fit();
}

void Intersect(MatchList& current, MatchList& gathered) {
  std::unordered_set<int32_t> present(gathered.records.begin(), gathered.records.end());
  FilterMatches(current, [&](int32_t n) { return present.count(n) != 0; });
  FreeMatchList(gathered);
}

}  // namespace search
