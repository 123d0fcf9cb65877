// The list of matches of a search and the heap reserve its lists keep.
//
// A MatchList holds the record numbers of matching main citation records in
// the order they were found. Every node of the search's lists (match lists,
// gathered lists, result nodes) is charged to the platform's heap budget
// while it lives, and none is made when the largest free block is below the
// reserve of 2000 paragraphs of 16 bytes: the stage's ok flag then becomes
// false and the list stops growing.
//
// Intersect keeps the nodes of the current list whose record numbers occur in
// the gathered list, in the current list's order (duplicates included), in
// time linear in both lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace search {

inline constexpr long kParagraphBytes = 16;
inline constexpr long kReserveParagraphs = 2000;
// Heap bytes of one node: a record number and a link, rounded to the heap's
// 8-byte granularity.
inline constexpr long kMatchNodeBytes = 8;

// True when the largest free block holds the reserve.
bool ReserveHolds();
// Charges a node of `bytes` to the heap when the reserve holds; otherwise
// clears ok. Returns whether the node may be made.
bool TakeNode(long bytes, bool& ok);

struct MatchList {
  std::vector<int32_t> records;
};

// Charges as many of `count` nodes of `bytes` as that many TakeNode calls
// would, in one step, and returns how many; clears ok when not all.
size_t TakeNodes(size_t count, long bytes, bool& ok);

// Appends n when the reserve holds (see TakeNode).
bool AppendMatch(MatchList& list, int32_t n, bool& ok);
// Appends numbers[0 .. count) as that many AppendMatch calls would: those
// for which the reserve holds. Returns how many were appended.
size_t AppendMatches(MatchList& list, const int32_t* numbers, size_t count, bool& ok);
// Frees every node, giving its heap back.
void FreeMatchList(MatchList& list);

// Removes from current every node whose record number is not in gathered;
// frees gathered.
void Intersect(MatchList& current, MatchList& gathered);

// Gives the heap of `count` nodes of `bytes` back.
void GiveNodes(long count, long bytes);

// Keeps the nodes for which keep(record) is true, in order; frees the others.
template <typename Keep>
void FilterMatches(MatchList& list, Keep&& keep) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    if (keep(list.records[i])) list.records[kept++] = list.records[i];
  }
  GiveNodes(static_cast<long>(list.records.size() - kept), kMatchNodeBytes);
  list.records.resize(kept);
}

}  // namespace search
