// The ordering stage: the matches of a search put into the order in which
// they are shown or written.
//
// Each match gets a sort key. With sorted output the key is built from the
// chosen sort fields in order: an author's or the journal's name key (looked
// up through the code index and the data file) or the year in decimal. Every
// part but the last is padded with blanks to its field's widest value (25 for
// an author, 20 for a journal, 6 for a year), so that the list is ordered by
// the first field, then by the second, and so on; a code of 0 gives a blank
// part. Without sorting every key is "1". A key is padded with blanks to 25
// characters and cut to 150.
//
// The ResultList is ascending by key, and entries with equal keys come newest
// first: without sorting it is the reverse of the match order. The keys are
// not kept: each part of a key is built once per distinct code or year and
// ranked among the others of its field (every part but the last has its
// field's width, so comparing keys is comparing their parts in turn), and
// the matches are put in order by their packed ranks with a stable radix
// sort, so hundreds of thousands of matches order quickly.
//
// Requires: the database in use open, the page stack allocated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/query/match_list.h"
#include "core/query/record_reader.h"
#include "core/query/search_criteria.h"
#include "core/query/search_events.h"

namespace search {

inline constexpr int kSortKeyMin = 25;
inline constexpr int kSortKeyMax = 150;
inline constexpr int kAuthorPartWidth = 25;
inline constexpr int kJournalPartWidth = 20;
inline constexpr int kYearPartWidth = 6;
// Heap bytes of one result node: record number, a 150-character key and two
// links, rounded to the heap's 8-byte granularity.
inline constexpr long kResultNodeBytes = 168;

inline constexpr std::string_view kIncompleteListMessage =
    "The list of matches to be presented is incomplete.  There are too many matches for available memory  Please "
    "repeat the search with more specific criteria.";

struct ResultNode {
  int32_t record = 0;
};

struct ResultList {
  std::vector<ResultNode> nodes;  // head first
};

// Name keys of the authors and journals a sort key names, each looked up once
// per ordering stage (nullopt: the code is not in its code index). The
// stage reads them before it builds any key: the whole code index in order
// when it needs many of a table's names, otherwise each code looked up in
// ascending order (`complete`: a code not in the map is not in the index, or
// not wanted).
struct NameKeys {
  std::unordered_map<int16_t, std::optional<std::string>> by_code;
  bool complete = false;
};

struct SortNames {
  NameKeys authors;
  NameKeys journals;
};

// The sort key of a main record (a code its table does not hold is told to
// events, when given).
std::string BuildSortKey(const SearchCriteria& criteria, const CitationHead& record, SortNames& names,
                         SearchEvents* events = nullptr);

// Puts the matches into the result list; false when the heap reserve stopped
// it (the entries made so far are in order). Each match ordered is told to
// events, when given.
bool SortMatches(const SearchCriteria& criteria, const MatchList& matches, ResultList& results,
                 SearchEvents* events = nullptr);

void FreeResultList(ResultList& results);

}  // namespace search
