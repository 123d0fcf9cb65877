// What the user asked the Extended Search for: the criteria, the texts the
// criteria form shows for them, and the first citations of the chosen
// subjects.
//
// SearchCriteria and FieldTexts are cleared together whenever the criteria
// form starts afresh. A code criterion is set only by a successful lookup, so
// a given flag always comes with a code that names an existing entry. The sort
// fields hold the form field numbers of the sort-order screen in the order the
// user chose them, 0 after the last one. Words are set only when the word
// query could be read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/pstring.h"

namespace search {

inline constexpr int kKeyCriteria = 3;
inline constexpr int kSortFieldCount = 4;

// Form field numbers of the sort-order screen, as the sort fields hold them.
inline constexpr int16_t kSortByAuthor1 = 13;
inline constexpr int16_t kSortByAuthor2 = 14;
inline constexpr int16_t kSortByJournal = 15;
inline constexpr int16_t kSortByYear = 16;
inline constexpr int16_t kNoSortField = 0;

// The first citation of each subject of the chosen subtree that has one, in
// the order the subtree was walked.
struct SubjectHeadList {
  std::vector<int32_t> first_citations;
};

struct SearchCriteria {
  bool by_subject = false;
  SubjectHeadList subject_heads;
  bool sentinel_only = false;
  bool author1_given = false;
  int16_t author1 = 0;
  bool author2_given = false;
  int16_t author2 = 0;
  bool journal_given = false;
  int16_t journal = 0;
  bool keys_given = false;
  std::array<int16_t, kKeyCriteria> keys{};  // 0 = field empty
  bool numbered = false;
  int16_t next_number = 0;
  bool sorted = false;
  std::array<int16_t, kSortFieldCount> sort_fields{};
  bool to_printer = false;
  bool to_file = false;
  bool words_given = false;
  std::string words;  // the query of the Words field, UTF-8, readable by catalog::ParseWords
};

struct FieldTexts {
  platform::PString<25> author1;
  int16_t author1_code = 0;
  platform::PString<25> author2;
  int16_t author2_code = 0;
  platform::PString<40> journal;
  int16_t journal_code = 0;
  std::array<platform::PString<25>, kKeyCriteria> keys;
  std::array<int16_t, kKeyCriteria> key_codes{};
  std::string words;  // as typed (code page 437)
};

void ClearCriteria(SearchCriteria& criteria, FieldTexts& texts);

// Whether the search reads the whole citation file: no subject, author, key
// or words are given, but the sentinel mark or a journal is.
bool UsesScan(const SearchCriteria& criteria);

}  // namespace search
