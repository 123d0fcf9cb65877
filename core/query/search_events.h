// What a search tells the front end that runs it, while it runs.
//
// The search and its ordering stage work on the data alone; a full-screen
// program shows progress and messages from these calls, the command line
// writes its notices to standard error or says nothing. Every member has a
// default that does nothing, so a front end overrides only what it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/catalog/code_table.h"

namespace search {

class SearchEvents {
 public:
  virtual ~SearchEvents() = default;
  // A record number handled while gathering.
  virtual void RecordHandled(int32_t /*n*/) {}
  // Record numbers handled one after another, as many RecordHandled calls.
  virtual void RecordsHandled(const int32_t* numbers, size_t count) {
    for (size_t i = 0; i < count; ++i) RecordHandled(numbers[i]);
  }
  // Records first to last handled in order, as many RecordHandled calls.
  virtual void RecordRangeHandled(int32_t first, int32_t last) {
    for (int32_t n = first; n <= last; ++n) RecordHandled(n);
  }
  // An author or key code with no entry in its citation index.
  virtual void CodeNeverUsed(catalog::CodeTableKind /*table*/) {}
  // A sort key names an author or journal code its table does not hold.
  virtual void SortNameMissing(bool /*journal*/) {}
  // The ordering stage has built the sort key of match i (0-based).
  virtual void MatchOrdered(size_t /*i*/) {}
  // The word index is being built before the first word search: citations
  // done of the total.
  virtual void WordIndexBuilding(int32_t /*done*/, int32_t /*total*/) {}
  // The words could not be searched (a query that cannot be read, an index
  // that cannot be opened); the words then match nothing.
  virtual void WordsFailed(const std::string& /*message*/) {}
};

}  // namespace search
