// The search of the Extended Search on the screen: the search and the
// ordering stage of core/query with what the screen shows while they run.
//
// Every record number handled is shown as "Scanning Record: " with the
// number on row 12; a code never used in a citation and a sort-key lookup
// that fails are told in message boxes. Nothing is written to the database.
//
// Requires: the database in use open (catalog::Db()), the page stack
// allocated.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/query/match_list.h"
#include "core/query/result_list.h"
#include "core/query/search_criteria.h"

namespace search {

inline constexpr int kNoKey = 255;

inline constexpr std::string_view kTooManyMatchesMessage =
    "The number of matches is greater than available memory  Please repeat the search with more specific parameters";

// Clears the screen, writes the title, gathers the matches into `matches`
// (shown the memory message when the reserve ran short); found tells whether
// there is any; key is kNoKey.
void RunSearch(const SearchCriteria& criteria, MatchList& matches, bool& found, int& key);

// The gathering alone (CollectMatches with the progress line and the message
// about a code never used), without title or messages about memory. Returns
// the ok flag: false when the heap reserve stopped a list from growing.
bool GatherMatches(const SearchCriteria& criteria, MatchList& matches);

// The ordering stage (SortMatches) with the sort-key lookup messages and,
// with show_dots, one "." per match after the previous one on row 17.
bool OrderMatches(const SearchCriteria& criteria, const MatchList& matches, ResultList& results, bool show_dots);

// Writes "Scanning Record: " and n right-aligned in 5 characters at row 12,
// column 29.
void ShowProgress(int32_t n);

}  // namespace search
