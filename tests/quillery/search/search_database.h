// A database for the search tests: code-table entries and citations filed
// through the citation storage functions, on top of the catalog's test
// database (C:TEST in a fresh directory, open in the program-wide groups).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/catalog/database_fixture.h"

namespace testing_support {

struct CitationFields {
  std::string title = "A title";
  std::vector<int16_t> authors = {};  // authors 1 to 20
  int16_t journal = 0;
  int16_t year = 0;
  bool sentinel = false;
  std::vector<int16_t> keys = {};  // up to six slots, 0 for an empty one
  std::string notes = {};
  std::string volume = {};
  int16_t first_page = 0;
  int16_t last_page = 0;
};

class SearchDatabase : public TestDatabase {
 public:
  // Also writes a DBList that lists TEST, so that quillery can pick it.
  SearchDatabase();
  int16_t AddAuthor(const std::string& name, uint8_t status = 1);
  int16_t AddJournal(const std::string& abbreviation, uint8_t status = 1);
  int16_t AddKey(const std::string& phrase, uint8_t status = 1);
  // A subject below parent, appended to the parent's sub-level.
  int32_t AddChild(int32_t parent, const std::string& name);
  // Saves, files and indexes a citation; returns its main record number.
  int32_t AddCitation(int32_t subject, const CitationFields& fields);
};

}  // namespace testing_support
