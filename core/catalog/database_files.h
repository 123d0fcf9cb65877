// The fourteen files of a database.
//
// This module owns the table of a database's files: each file's extension, the
// group it belongs to, whether it is a data file or an index, its record length
// or key length, and whether an index holds duplicate keys; and how a file's
// name is built from the catalog record. Opening, making and closing the
// groups is the catalog's business; this table only says what they are.
//
//   extension kind               length  holds
//   .CIT      data                  146  CitationRecord
//   .CKX      index, duplicates       2  code key of each keyword code -> main citation record
//   .CAX      index, duplicates       2  code key of each author code -> main citation record
//   .AU       data                   33  AuthorRecord
//   .ACX      index, unique           2  code key of the author code -> AuthorRecord
//   .ANX      index, unique          25  name key of the author name -> AuthorRecord
//   .Key      data                   26  KeyRecord
//   .KCX      index, unique           2  code key of the keyword code -> KeyRecord
//   .KNX      index, unique          18  name key of the key phrase -> KeyRecord
//   .Jnl      data                   69  JournalRecord
//   .JCX      index, unique           2  code key of the journal code -> JournalRecord
//   .JNX      index, unique          20  name key of the journal abbreviation -> JournalRecord
//   .Sbj      data                   46  SubjectRecord
//   .SNX      index, unique          15  name key of each top-level subject's name -> SubjectRecord
//
// A file's name is drive + ":" + database name + extension. DOS names match
// without regard to case, so ".Cit" and ".CIT" name the same file; files are
// made with the spellings above.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"

namespace catalog {

enum class FileGroup { kCitations, kAuthors, kKeywords, kJournals, kSubjects };

enum class FileKind { kData, kUniqueIndex, kDuplicatesIndex };

// The files in the order of the table above, which is the order they are made in.
enum class DatabaseFile { kCit, kCkx, kCax, kAu, kAcx, kAnx, kKey, kKcx, kKnx, kJnl, kJcx, kJnx, kSbj, kSnx };

inline constexpr int kDatabaseFileCount = 14;

struct DatabaseFileEntry {
  DatabaseFile file;
  std::string_view extension;
  FileGroup group;
  FileKind kind;
  int length;  // record length of a data file, key length of an index
};

inline constexpr std::array<DatabaseFileEntry, kDatabaseFileCount> kDatabaseFiles = {{
    {DatabaseFile::kCit, ".CIT", FileGroup::kCitations, FileKind::kData, kCitationRecordLength},
    {DatabaseFile::kCkx, ".CKX", FileGroup::kCitations, FileKind::kDuplicatesIndex, kCodeKeyLength},
    {DatabaseFile::kCax, ".CAX", FileGroup::kCitations, FileKind::kDuplicatesIndex, kCodeKeyLength},
    {DatabaseFile::kAu, ".AU", FileGroup::kAuthors, FileKind::kData, kAuthorRecordLength},
    {DatabaseFile::kAcx, ".ACX", FileGroup::kAuthors, FileKind::kUniqueIndex, kCodeKeyLength},
    {DatabaseFile::kAnx, ".ANX", FileGroup::kAuthors, FileKind::kUniqueIndex, kAuthorNameKeyLength},
    {DatabaseFile::kKey, ".Key", FileGroup::kKeywords, FileKind::kData, kKeyRecordLength},
    {DatabaseFile::kKcx, ".KCX", FileGroup::kKeywords, FileKind::kUniqueIndex, kCodeKeyLength},
    {DatabaseFile::kKnx, ".KNX", FileGroup::kKeywords, FileKind::kUniqueIndex, kKeyPhraseKeyLength},
    {DatabaseFile::kJnl, ".Jnl", FileGroup::kJournals, FileKind::kData, kJournalRecordLength},
    {DatabaseFile::kJcx, ".JCX", FileGroup::kJournals, FileKind::kUniqueIndex, kCodeKeyLength},
    {DatabaseFile::kJnx, ".JNX", FileGroup::kJournals, FileKind::kUniqueIndex, kJournalNameKeyLength},
    {DatabaseFile::kSbj, ".Sbj", FileGroup::kSubjects, FileKind::kData, kSubjectRecordLength},
    {DatabaseFile::kSnx, ".SNX", FileGroup::kSubjects, FileKind::kUniqueIndex, kSubjectNameKeyLength},
}};

constexpr const DatabaseFileEntry& FileEntry(DatabaseFile file) { return kDatabaseFiles[static_cast<int>(file)]; }

static_assert(
    [] {
      for (int i = 0; i < kDatabaseFileCount; ++i)
        if (static_cast<int>(kDatabaseFiles[i].file) != i) return false;
      return true;
    }(),
    "the file table is in the order of DatabaseFile");

// 0 for a unique index, 1 for an index of duplicates, as the index is made
// and opened with; 0 for a data file.
int DuplicatesFlag(const DatabaseFileEntry& entry);

// drive + ":" + name + extension of a database's file.
std::string DatabaseFileName(const DatabaseListRecord& database, DatabaseFile file);
std::string DatabaseFileName(std::string_view drive, std::string_view name, std::string_view extension);

}  // namespace catalog
