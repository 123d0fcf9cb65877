// The search of the Extended Search: from the criteria to the list of
// matching main citation records.
//
// When only the sentinel mark or a journal is given, the whole citation file
// is scanned in record order. Otherwise the index method applies the criteria
// in this order, the first one given starting the list and each further one
// narrowing it: the chains of the chosen subjects, author 1, author 2, every
// non-empty key slot (an author or key through its entries in .CAX or .CKX,
// in index order), then the sentinel and journal filter over the records of
// the list. The list keeps the order of the criterion that started it.
//
// Every record number handled is shown as "Scanning Record: " with the
// number on row 12. Nothing is written to the database.
//
// Requires: the database in use open (catalog::Db()), the page stack
// allocated.
#pragma once

#include <cstdint>
#include <string_view>

#include "quillery/search/match_list.h"
#include "quillery/search/search_criteria.h"

namespace search {

inline constexpr int kNoKey = 255;

inline constexpr std::string_view kTooManyMatchesMessage =
    "The number of matches is greater than available memory  Please repeat the search with more specific parameters";

// Clears the screen, writes the title, gathers the matches into `matches`
// (shown the memory message when the reserve ran short); found tells whether
// there is any; key is kNoKey.
void RunSearch(const SearchCriteria& criteria, MatchList& matches, bool& found, int& key);

// The gathering alone, without title or messages about memory. Returns the
// ok flag: false when the heap reserve stopped a list from growing.
bool GatherMatches(const SearchCriteria& criteria, MatchList& matches);

// Writes "Scanning Record: " and n right-aligned in 5 characters at row 12,
// column 29.
void ShowProgress(int32_t n);

}  // namespace search
