// The search: from the criteria to the list of matching main citation
// records, on the data alone.
//
// When only the sentinel mark or a journal is given, the whole citation file
// is scanned in record order; a journal (a code above 0) is found through the
// journal index instead when the database has one open (journal_index.h):
// it lists the same records in the same order. Otherwise the index method applies the criteria
// in this order, the first one given starting the list and each further one
// narrowing it: the chains of the chosen subjects, author 1, author 2, every
// non-empty key slot (an author or key through its entries in .CAX or .CKX,
// in index order), the words (through the word index, in record order), then
// the sentinel and journal filter over the records of the list. The list
// keeps the order of the criterion that started it.
//
// Every record number handled and every code never used in a citation is
// told to the events, when given. Nothing is written to the database.
//
// Requires: the database in use open (catalog::Db()), the page stack
// allocated.
#pragma once

#include "core/query/match_list.h"
#include "core/query/search_criteria.h"
#include "core/query/search_events.h"

namespace search {

// Gathers the matches; returns the ok flag: false when the heap reserve
// stopped a list from growing.
bool CollectMatches(const SearchCriteria& criteria, MatchList& matches, SearchEvents* events = nullptr);

}  // namespace search
