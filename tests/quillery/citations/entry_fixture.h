// Whole-program runs of Citation Entry on a test database, and readers of the
// files they leave: code-table entries added before a run, records read back
// byte by byte from the closed files afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalog/database_checker.h"
#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "quillery/quillery.h"
#include "tests/catalog/database_fixture.h"

namespace entry_test {

using testing_support::Lines;
using testing_support::TestDatabase;

// Picks the database and opens Citation Entry.
inline const std::string kOpen = "\"1\" Enter \"3\" ";
// Leaves a one-line title for the First Author field.
inline const std::string kTitleDone = " Enter Enter Enter ";

// Adds an active entry with the given code (0: the record count + 1 rule)
// to a code table of the open database, filed under `name` in the name index;
// returns the code.
template <typename Record, int Length>
int16_t AddEntry(store::DataFile& data, store::IndexFile& names, store::IndexFile& codes, Record r,
                 const std::string& name, int16_t code = 0) {
  r.status = catalog::kStatusActive;
  r.code = code ? code : catalog::NewCode(store::RecordCount(data));
  uint8_t buf[Length] = {};
  r.Store(buf);
  int32_t n = 0;
  store::AddRec(data, n, buf);
  std::string nk = catalog::NameKey(name).str(), ck = catalog::CodeKey(r.code).str();
  int32_t m = n;
  store::AddKey(names, m, nk);
  m = n;
  store::AddKey(codes, m, ck);
  return r.code;
}

inline int16_t AddAuthor(TestDatabase& db, const std::string& name, int16_t code = 0) {
  catalog::FileGroups& f = db.groups();
  catalog::AuthorRecord r;
  r.name = name;
  return AddEntry<catalog::AuthorRecord, catalog::kAuthorRecordLength>(f.au, f.anx, f.acx, r, name, code);
}

inline int16_t AddJournal(TestDatabase& db, const std::string& abbreviation, const std::string& full) {
  catalog::FileGroups& f = db.groups();
  catalog::JournalRecord r;
  r.abbreviation = abbreviation;
  r.full_name = full;
  return AddEntry<catalog::JournalRecord, catalog::kJournalRecordLength>(f.jnl, f.jnx, f.jcx, r, abbreviation);
}

inline int16_t AddKeyPhrase(TestDatabase& db, const std::string& phrase) {
  catalog::FileGroups& f = db.groups();
  catalog::KeyRecord r;
  r.phrase = phrase;
  return AddEntry<catalog::KeyRecord, catalog::kKeyRecordLength>(f.key, f.knx, f.kcx, r, phrase);
}

// Record n of a closed data file of the session's database, loaded.
template <typename Record>
Record Read(const TestDatabase& db, const std::string& file, int length, int32_t n) {
  std::vector<uint8_t> bytes = db.session.ReadFile(file);
  Record r;
  size_t at = static_cast<size_t>(n) * static_cast<size_t>(length);
  EXPECT_LE(at + static_cast<size_t>(length), bytes.size()) << file << " record " << n;
  if (at + static_cast<size_t>(length) <= bytes.size()) r.Load(bytes.data() + at);
  return r;
}

inline int32_t RecordsIn(const TestDatabase& db, const std::string& file, int length) {
  return static_cast<int32_t>(db.session.ReadFile(file).size() / static_cast<size_t>(length));
}

inline catalog::CitationRecord Cit(const TestDatabase& db, int32_t n) {
  return Read<catalog::CitationRecord>(db, "TEST.CIT", catalog::kCitationRecordLength, n);
}
inline catalog::ContinuationRecord Continuation(const TestDatabase& db, int32_t n) {
  return Read<catalog::ContinuationRecord>(db, "TEST.CIT", catalog::kCitationRecordLength, n);
}
inline catalog::SubjectRecord Subject(const TestDatabase& db, int32_t n) {
  return Read<catalog::SubjectRecord>(db, "TEST.Sbj", catalog::kSubjectRecordLength, n);
}
inline catalog::AuthorRecord Author(const TestDatabase& db, int32_t n) {
  return Read<catalog::AuthorRecord>(db, "TEST.AU", catalog::kAuthorRecordLength, n);
}
inline catalog::JournalRecord Journal(const TestDatabase& db, int32_t n) {
  return Read<catalog::JournalRecord>(db, "TEST.Jnl", catalog::kJournalRecordLength, n);
}
inline catalog::KeyRecord Key(const TestDatabase& db, int32_t n) {
  return Read<catalog::KeyRecord>(db, "TEST.Key", catalog::kKeyRecordLength, n);
}

// The main records of the subject's chain, first to last.
inline std::vector<int32_t> Chain(const TestDatabase& db, int32_t subject) {
  std::vector<int32_t> out;
  for (int32_t n = Subject(db, subject).first_citation; n != 0 && out.size() < 100; n = Cit(db, n).next_citation)
    out.push_back(n);
  return out;
}

// Closes the test's handles and runs quillery with Citation Entry opened.
inline void RunEntry(TestDatabase& db, const std::string& keys) {
  db.CloseAll();
  db.session.Run(quillery::Main, kOpen + keys);
}

inline std::string Checked(const TestDatabase& db) { return Lines(catalog::CheckDatabase(db.db)); }

inline std::string Cells(const TestDatabase& db, int row, int col, size_t n) {
  return db.session.Row(row).substr(static_cast<size_t>(col - 1), n);
}

}  // namespace entry_test
