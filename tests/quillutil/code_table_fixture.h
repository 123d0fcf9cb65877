// Helpers of the code-table tool tests: entries put into the tables of the
// test database as the tools file them, the author records read back from the
// file, and a utilities run on the database.
#pragma once

#include <string>
#include <vector>

#include "core/catalog/record_layouts.h"
#include "tests/catalog/database_fixture.h"

namespace code_table_test {

enum class Table { kAuthors, kJournals, kKeys };

struct Row {
  std::string name;  // author name, journal abbreviation, key phrase
  uint8_t status = 1;
  std::string full_name = {};
  bool deleted = false;  // a record on the free chain, in no index
};

// Adds the rows in order with codes record count + 1 and both index keys. The
// database must be open; deleted rows belong at the end.
void AddRows(testing_support::TestDatabase& db, Table table, const std::vector<Row>& rows);

// The author records of TEST.AU (after a run, which closed the files).
std::vector<catalog::AuthorRecord> Authors(testing_support::TestDatabase& db);

// Closes the database's files, then runs quillutil with "1" Enter (the pick)
// and the keys.
void Util(testing_support::TestDatabase& db, const std::string& keys);

// Every line of the message (lines separated by two blanks) is on the screen.
bool HasMessage(const testing_support::Session& s, const std::string& message);

}  // namespace code_table_test
