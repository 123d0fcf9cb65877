#include "core/catalog/code_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "tests/catalog/database_fixture.h"

namespace {

using catalog::CodeEntry;
using catalog::CodeTableKind;
using testing_support::TestDatabase;

CodeEntry Active(int16_t code, const std::string& name, const std::string& full_name = "") {
  CodeEntry e;
  e.status = catalog::kStatusActive;
  e.code = code;
  e.name = name;
  e.full_name = full_name;
  return e;
}

// Every table: an added entry is found again by its name key (any case and
// punctuation) and by its code, and the next free code passes it.
TEST(CodeTable, AnAddedEntryIsFoundByNameKeyAndByCode) {
  TestDatabase db;
  for (CodeTableKind kind : {CodeTableKind::kAuthors, CodeTableKind::kJournals, CodeTableKind::kKeys}) {
    SCOPED_TRACE(static_cast<int>(kind));
    catalog::CodeTable t = catalog::DatabaseCodeTable(kind);
    int16_t code = catalog::FreeCode(*t.data, *t.codes);
    ASSERT_GT(code, 0);
    int32_t n = catalog::AddCodeEntry(t, Active(code, "Smith JA", "Journal of Smith"));
    CodeEntry found;
    ASSERT_TRUE(catalog::FindByName(t, "SMITH, J.A.", &found));
    EXPECT_EQ(found.code, code);
    EXPECT_EQ(found.status, catalog::kStatusActive);
    EXPECT_EQ(found.full_name, kind == CodeTableKind::kJournals ? "Journal of Smith" : "");
    ASSERT_TRUE(catalog::FindByCode(t, code, &found));
    EXPECT_EQ(found.name, "Smith JA");
    EXPECT_EQ(catalog::FindNameRecord(t, "smith ja"), n);
    EXPECT_FALSE(catalog::FindByName(t, "Doe B", &found));
    EXPECT_FALSE(catalog::FindByCode(t, static_cast<int16_t>(code + 1), &found));
    EXPECT_GT(catalog::FreeCode(*t.data, *t.codes), code);
  }
  EXPECT_TRUE(db.Check().empty()) << testing_support::Lines(db.Check());
}

// The record as the old program lays it out: free link, status, code, the
// name (and a journal's full name), the rest 0.
TEST(CodeTable, AJournalEntryIsStoredFieldByField) {
  TestDatabase db;
  catalog::CodeTable t = catalog::DatabaseCodeTable(CodeTableKind::kJournals);
  int32_t n = catalog::AddCodeEntry(t, Active(7, "Gut", "Gut Journal"));
  std::vector<uint8_t> got(catalog::kJournalRecordLength);
  store::GetRec(*t.data, n, got.data());
  std::vector<uint8_t> want(catalog::kJournalRecordLength, 0);
  want[4] = catalog::kStatusActive;
  want[5] = 7;
  want[7] = 3;
  want[8] = 'G', want[9] = 'u', want[10] = 't';
  std::string full = "Gut Journal";
  want[28] = static_cast<uint8_t>(full.size());
  for (size_t i = 0; i < full.size(); ++i) want[29 + i] = static_cast<uint8_t>(full[i]);
  EXPECT_EQ(got, want);
}

// An index that already holds the name key refuses it, and says so.
TEST(CodeTable, AddCodeRecordReportsAKeyTheIndexRefused) {
  TestDatabase db;
  catalog::CodeTable t = catalog::DatabaseCodeTable(CodeTableKind::kAuthors);
  catalog::AddCodeEntry(t, Active(2, "Doe B"));
  std::vector<uint8_t> record(catalog::kAuthorRecordLength, 0);
  catalog::StoreCodeEntry(CodeTableKind::kAuthors, Active(3, "DOE, B."), record.data());
  catalog::AddedCode added = catalog::AddCodeRecord(t, record.data(), catalog::CodeFlush::kByCaller);
  EXPECT_FALSE(added.name_key_added);
  EXPECT_TRUE(added.code_key_added);
  EXPECT_EQ(catalog::ReadCodeEntry(t, added.record).code, 3);
}

}  // namespace
