/*
 * Resets the search criteria and decides whether a search must scan.
 */
#include "core/query/search_criteria.h"

namespace search {

void ClearCriteria(SearchCriteria& criteria, FieldTexts& texts) {
  criteria = SearchCriteria{};
  texts = FieldTexts{};
}

bool UsesScan(const SearchCriteria& criteria) {
  // A journal given together with an author does not scan, because author1_given already makes
  // indexed true.
  bool indexed = criteria.by_subject || criteria.author1_given || criteria.author2_given || criteria.keys_given ||
                 criteria.words_given;
  return !indexed && (criteria.sentinel_only || criteria.journal_given);
}

}  // namespace search
