// The database in use: its catalog record, its five open file groups, the
// catalog file DBList and the database-in-use file UseDB.
//
// One DatabaseState per program run (Db()), reset with ResetDatabase(). The
// pick (the shell's PickDatabase) writes UseDB and opens the groups with
// OpenGroup, asking the user where OpenGroup finds files missing; CloseDatabase deletes
// UseDB, closes the groups (authors, journals, keywords, subjects, citations)
// and releases the index page stack. Every module tests UseDbExists() before
// it touches the database.
//
// While a database is in use its files are held under an advisory lock
// (flock on its citation file), so that a program in another directory cannot
// pick or convert it at the same time; and a program holds the working
// directory under a lock of its own (LockWorkingDirectory), so that two
// programs never share one DBList and UseDB.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/catalog/database_files.h"
#include "core/catalog/record_layouts.h"
#include "core/store/change_log.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"

namespace catalog {

inline constexpr std::string_view kCatalogFile = "DBList";
inline constexpr std::string_view kInUseFile = "UseDB";
inline constexpr int kCatalogRecordLength = kDatabaseListRecordLength;
inline constexpr int kMaxDatabases = 20;
// The catalog's module number in run-time error addresses (store::TrapAddress).
inline constexpr uint16_t kCatalogErrorModule = 3;

struct FileGroups {
  store::DataFile au;
  store::IndexFile acx, anx;
  store::DataFile jnl;
  store::IndexFile jcx, jnx;
  store::DataFile key;
  store::IndexFile kcx, knx;
  store::DataFile sbj;
  store::IndexFile snx;
  store::DataFile cit;
  store::IndexFile ckx, cax;
  // The journal index (journal_index.h), open with the citations whenever it
  // could be opened or made; the database it belongs to.
  store::IndexFile cjx;
  std::string cjx_drive, cjx_name;
};

struct DatabaseState {
  FileGroups files;
  DatabaseListRecord in_use;                           // read from UseDB after every pick
  bool open[5] = {false, false, false, false, false};  // per FileGroup
  int lock_fd = -1;                                    // advisory lock on the database's files
  bool lock_shared = false;                            // that lock is a reader's
  int dir_lock_fd = -1;                                // the working directory's lock
};

DatabaseState& Db();
// A fresh state for a new program run (closes nothing: the run ended).
void ResetDatabase();

// Opens the file (name cut to 18 characters) for reading; true when it worked.
bool FileExists(std::string_view name);
bool UseDbExists();

// The order the pick opens the groups in.
inline constexpr FileGroup kGroupOpenOrder[5] = {FileGroup::kAuthors, FileGroup::kSubjects, FileGroup::kJournals,
                                                 FileGroup::kKeywords, FileGroup::kCitations};

// What OpenGroup found.
enum class GroupOpen {
  kOpened,        // every file of the group is open (Db().open set)
  kFilesMissing,  // files of the group are missing and make_missing was false: nothing made or opened
  kNotOpened,     // a file could not be opened: none of the group is open
};

// Opens one group of the database. The subjects group is made without
// make_missing when none of its files is there; other missing files are made
// only with make_missing. Only the missing files are made: an existing data
// file is never emptied, and a newly made index is filled from the group's
// existing data file; a newly made data file gets its indexes made anew, so
// that they index what it holds.
GroupOpen OpenGroup(const DatabaseListRecord& db, FileGroup group, bool make_missing);
// Reads UseDB into Db().in_use; false when it cannot be read.
bool ReadDatabaseInUse();
// Deletes UseDB, closes the five groups and releases the page stack.
void CloseDatabase();
// The change log beside a database's files: NAME.QJL on its drive.
std::string DatabaseLogName(const DatabaseListRecord& rec);
// Opens the database's change log, first replaying the changes a crash left
// in it; every program does this before it opens a group (CloseDatabase
// closes it).
store::LogOpen OpenDatabaseLog(const DatabaseListRecord& rec);
// Closes what is open without touching UseDB (used by the pick on "N").
void CloseOpenGroups();

// Makes the files of one group of the database (record lengths and key
// lengths of the file table), closing them again.
void MakeGroupFiles(const DatabaseListRecord& db, FileGroup group);

// Makes the index file anew and fills it from its group's data file (code
// and name keys of the table records in use, the author and keyword codes of
// the main citation records, the level-1 subjects). The group must be closed.
void RebuildIndex(const DatabaseListRecord& db, DatabaseFile file);

// Completes the filings a crash cut off between their two link writes: where
// a subject's citation chain, every link of it agreeing, runs exactly one
// citation past the subject's last link, the last link is set to the chain's
// end. Returns a line per subject mended. The groups must be closed.
std::vector<std::string> CompleteCutOffFilings(const DatabaseListRecord& db);

// Locks the working directory for this program; false when another program
// already works there.
bool LockWorkingDirectory();
void UnlockWorkingDirectory();

// A catalog record in use and its record number in DBList.
struct CatalogEntry {
  DatabaseListRecord record;
  int32_t number = 0;
};
// The records in use of an open DBList, in file order, at most max.
std::vector<CatalogEntry> CatalogEntries(store::DataFile& list, int max);
// Reads the catalog's records in use, in file order, at most kMaxDatabases.
std::vector<DatabaseListRecord> ReadCatalog();
// The records of ReadCatalog whose name and drive make acceptable DOS names.
std::vector<DatabaseListRecord> PickableCatalog();
// Writes UseDB (the catalog record of the database in use); false when it failed.
bool WriteUseDb(const DatabaseListRecord& rec);
// True when any of the database's fourteen files exists on its drive.
bool AnyDatabaseFileExists(const DatabaseListRecord& rec);
// Removes the catalog's in-use record with this name (a failed creation).
void RemoveCatalogEntry(store::DataFile& list, const DatabaseListRecord& rec);
// Makes the fourteen files group by group; false when one could not be made.
bool MakeDatabaseFiles(const DatabaseListRecord& rec);
// The advisory lock on a database's files, held from the pick to CloseDatabase.
// A shared lock (readers that write nothing) can be held by several programs
// at once, but not beside the exclusive lock of a program that writes.
bool LockDatabaseFiles(const DatabaseListRecord& rec, bool shared = false);
void UnlockDatabaseFiles();

}  // namespace catalog
