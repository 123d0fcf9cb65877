// A database of a test's own: the fourteen files of C:TEST made empty in a
// fresh temporary directory and opened into the program-wide groups, with the
// store's page stack allocated; and helpers to build citations and subjects
// in it and to run the database checker over it.
#pragma once

#include <string>
#include <vector>

#include "core/catalog/citation_storage.h"
#include "core/catalog/database.h"
#include "core/catalog/record_layouts.h"
#include "tests/support/session.h"

namespace testing_support {

// Makes the fourteen files and a DBList holding the one record TEST on drive
// C in the session's directory, closed again (for whole-program runs).
catalog::DatabaseListRecord MakeTestDatabase(Session& session);

// The database also has a DBList naming it, so a whole-program run in the
// session's directory can pick it (CloseAll first).
class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  catalog::CitationFiles files() const { return catalog::DatabaseCitationFiles(); }
  catalog::FileGroups& groups() const { return catalog::Db().files; }
  // Flushes every file, then runs the checker.
  std::vector<std::string> Check();
  void FlushAll();
  void CloseAll();

  // Adds a subject record (every other field 0) and, at level 1, its .SNX key.
  int32_t AddSubject(const std::string& name, int16_t level = 1, int32_t parent = 0);
  catalog::SubjectRecord GetSubject(int32_t n) const;
  void PutSubject(int32_t n, const catalog::SubjectRecord& s) const;
  // Adds an entry to the author, journal and keyword tables for each code the
  // citation names that its table lacks, so that the citation is sound.
  void AddTableEntriesFor(const catalog::CitationRecord& r, const catalog::OtherAuthors& others = {});
  // Files a new citation with one title line, author 1 and keyword 1 under
  // subject s as the entry form does (with table entries for its codes);
  // returns its main record.
  int32_t FileCitation(int32_t s, int16_t author, const std::string& title, const std::string& line2 = "");
  // Links the subjects as the sub-level of parent (first child, siblings).
  void MakeLevel(int32_t parent, const std::vector<int32_t>& chain);
  std::vector<uint8_t> GetCit(int32_t n) const;
  void PutCit(int32_t n, const std::vector<uint8_t>& bytes) const;

  Session session;
  catalog::DatabaseListRecord db;
  bool open = false;
};

// Opens the database in dir as every program does (its change log first,
// replaying what a killed run committed, then its word index) and tells
// whether the index is in step with the files at once, with no whole build
// to come; then closes both.
bool WordIndexInStepOnReopen(const std::string& dir, const catalog::DatabaseListRecord& db);

// Joins the checker's lines for a failure message.
std::string Lines(const std::vector<std::string>& lines);

}  // namespace testing_support
