/*
 * Connects a command to one database: the name is found in DBList, locks are taken, a waiting
 * change log is dealt with, and the file groups are opened into catalog::Db(), which the lookups
 * below read. OpenForCommand must therefore come before LookUpCode, FindSubjectPath, SubjectHeads
 * or AllCitations, and CloseForCommand ends the run. Names arrive as UTF-8 and are turned into
 * code page 437 and then into name keys before they are compared. Subjects form a tree of records
 * linked by parent, first child and siblings, and the walks over it are bounded by the record
 * count.
 */
#include "quill/database_access.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/catalog/subject_tree.h"
#include "core/catalog/text_convert.h"
#include "core/query/record_reader.h"
#include "core/store/change_log.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"
#include "quill/options.h"
#include "quill/quill.h"

namespace quill {

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Lookups and stored names must both pass through this conversion, or the same word typed twice
// could give two different keys.
std::string ToRecordText(std::string_view utf8) { return catalog::Utf8ToCp437(catalog::DecodeInputText(utf8)); }

std::string NameKeyText(std::string_view cp437) { return catalog::NameKey(cp437).str(); }

// The width of the name a table's record holds; a longer name is stored cut
// to it (a journal abbreviation of 24 characters keeps its first 20).
size_t StoredNameWidth(catalog::CodeTableKind kind) {
  switch (kind) {
    case catalog::CodeTableKind::kAuthors:
      return decltype(catalog::AuthorRecord::name)::kMax;
    case catalog::CodeTableKind::kJournals:
      return decltype(catalog::JournalRecord::abbreviation)::kMax;
    default:
      return decltype(catalog::KeyRecord::phrase)::kMax;
  }
}

}  // namespace

catalog::DatabaseListRecord FindDatabase(const std::string& name) {
  if (!catalog::FileExists(catalog::kCatalogFile))
    throw CommandError(kExitError, "there is no DBList here: make a database with quill new NAME");
  for (const catalog::DatabaseListRecord& rec : catalog::ReadCatalog()) {
    if (Upper(rec.name.str()) == Upper(name)) return rec;
  }
  throw CommandError(kExitError, "no database " + name + " in DBList");
}

void LockDirectoryForCommand() {
  if (!catalog::LockWorkingDirectory()) throw CommandError(kExitError, "another program works in this directory");
}

void OpenForCommand(const catalog::DatabaseListRecord& db, Access access) {
  std::string name = db.name.str();
  // A writer takes the directory lock before the database lock, the same order as the replay
  // below.
  if (access == Access::kWrite) LockDirectoryForCommand();
  if (!store::PageStackAllocated()) store::AllocatePageStack();
  if (access == Access::kRead) {
    // The files a crash left with a change log must not be read as they are
    // (a change may have stopped midway through its writes in place): the
    // log is replayed first, as every writer does, under the writer's locks
    // held for that moment only.
    store::LogContents waiting = store::ReadChangeLog(catalog::DatabaseLogName(db));
    if (waiting.present && waiting.stamps_match) {
      // The replay needs both locks. When either is refused the reader warns and goes on with the
      // files as they stand.
      bool alone = catalog::LockWorkingDirectory();
      if (alone && catalog::LockDatabaseFiles(db, false)) {
        store::LogOpen log = catalog::OpenDatabaseLog(db);
        // The log is closed at once because a reader adds no changes of its own.
        store::CloseChangeLog();
        if (log.replayed > 0)
          std::fprintf(stderr, "quill: completed %d changes a stopped program left in the change log\n", log.replayed);
        // The exclusive lock is given up here, before the shared lock is requested below for the
        // rest of the run.
        catalog::UnlockDatabaseFiles();
      } else {
        std::fprintf(stderr,
                     "quill: a change log of %d changes waits to be replayed and another program has the database "
                     "open: what follows may not show them\n",
                     waiting.changes);
      }
      if (alone) catalog::UnlockWorkingDirectory();
    }
  }
  if (!catalog::LockDatabaseFiles(db, access == Access::kRead))
    throw CommandError(kExitError, "database " + name + " is in use by another program");
  if (access == Access::kWrite) {
    // A writer replays what a crash left in the change log and logs its own
    // changes.
    store::LogOpen log = catalog::OpenDatabaseLog(db);
    if (log.set_aside) std::fprintf(stderr, "quill: %s\n", log.message.c_str());
  }
  // The groups are opened after the log has been dealt with, so they are read from files that
  // already hold the replayed changes.
  for (catalog::FileGroup g : catalog::kGroupOpenOrder) {
    if (catalog::OpenGroup(db, g, false) != catalog::GroupOpen::kOpened)
      throw CommandError(kExitError, "the files of database " + name + " are missing or cannot be opened");
  }
  catalog::Db().in_use = db;
}

void CloseForCommand(bool write_back) {
  if (write_back) {
    // The groups are closed while the log is still open; the locks go last, so no other program
    // gets in between these steps.
    catalog::CloseOpenGroups();
    if (store::ChangeLogOpen()) store::CloseChangeLog();
    if (store::PageStackAllocated()) store::ReleasePageStack();
  }
  catalog::UnlockDatabaseFiles();
  catalog::UnlockWorkingDirectory();
}

int16_t LookUpCode(catalog::CodeTableKind kind, std::string_view text) {
  catalog::CodeTable table = catalog::DatabaseCodeTable(kind);
  std::string stored = ToRecordText(text);
  int16_t number = 0;
  // Text that reads as a number is never tried as a name: "12" gives 12 when code 12 exists and 0
  // otherwise.
  if (catalog::TextToInteger16(stored, &number)) return catalog::FindCodeRecord(*table.codes, number) != 0 ? number : 0;
  // Compared as it would have been stored.
  stored.resize(std::min(stored.size(), StoredNameWidth(kind)));
  // A name that leaves no key, such as one without any indexable character, cannot match an entry.
  if (NameKeyText(stored).empty()) return 0;
  int32_t n = catalog::FindNameRecord(table, stored);
  return n == 0 ? 0 : catalog::ReadCodeEntry(table, n).code;
}

int32_t FindSubjectPath(std::string_view path, bool make_missing) {
  std::vector<std::string> parts;
  size_t start = 0;
  // For "Neuro/Hippocampus" the first pass takes characters 0 to 4 and sets start to 6; the second
  // finds no slash and ends the loop. Empty parts are dropped, so "/Neuro//Hippocampus/" gives the
  // same two names.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (!part.empty()) parts.push_back(ToRecordText(part));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // An empty path and one deeper than the tree allows are refused before anything is read or made.
  if (parts.empty() || static_cast<int>(parts.size()) > catalog::kMaxSubjectLevels) return 0;
  catalog::FileGroups& f = catalog::Db().files;
  int32_t current = 0;
  for (size_t level = 0; level < parts.size(); ++level) {
    const std::string& name = parts[level];
    std::string key = NameKeyText(name);
    if (key.empty()) return 0;
    int32_t found = 0;
    if (level == 0) {
      std::string k = key;
      store::ResetIndexPosition(f.snx);
      // An index entry whose subject record is no longer in use counts as missing.
      if (store::FindKey(f.snx, found, k) && !catalog::SubjectInUse(found)) found = 0;
    } else {
      catalog::SubjectRecord parent = catalog::ReadSubject(current);
      int32_t last = 0;
      int32_t steps = 0;
      // The step count ends the walk even if damaged sibling links form a ring. When no name
      // matches, last is left at the end of the chain, where a new subject is attached.
      for (int32_t c = parent.first_child; c > 0 && catalog::SubjectInUse(c) && steps < store::RecordCount(f.sbj);
           ++steps) {
        catalog::SubjectRecord child = catalog::ReadSubject(c);
        if (NameKeyText(child.name.view()) == key) {
          found = c;
          break;
        }
        last = c;
        c = child.next_sibling;
      }
      if (found == 0 && make_missing) {
        catalog::SubjectRecord fresh;
        fresh.level = static_cast<int16_t>(parent.level + 1);
        fresh.name = name;
        fresh.parent = current;
        fresh.previous_sibling = last;
        uint8_t buf[catalog::kSubjectRecordLength] = {};
        fresh.Store(buf);
        // AddRec puts the new record's number into found. The record is stored first, since its
        // neighbour can be linked to it only once that number is known.
        store::AddRec(f.sbj, found, buf);
        if (last > 0) {
          catalog::SubjectRecord before = catalog::ReadSubject(last);
          before.next_sibling = found;
          catalog::WriteSubject(last, before);
        } else {
          // Without an earlier sibling the new subject becomes the parent's first child.
          parent.first_child = found;
          catalog::WriteSubject(current, parent);
        }
        store::FlushFile(f.sbj);
      }
    }
    // A level-1 subject has no parent to hang from; its key in .SNX is what makes it findable, so
    // both files are flushed.
    if (found == 0 && make_missing && level == 0) {
      catalog::SubjectRecord fresh;
      fresh.level = catalog::kTopLevel;
      fresh.name = name;
      uint8_t buf[catalog::kSubjectRecordLength] = {};
      fresh.Store(buf);
      store::AddRec(f.sbj, found, buf);
      std::string k = key;
      store::AddKey(f.snx, found, k);
      store::FlushFile(f.sbj);
      store::FlushIndex(f.snx);
    }
    // With make_missing false, the first absent part ends the search.
    if (found == 0) return 0;
    current = found;
  }
  return current;
}

namespace {

// Gathers in the order subject, its children, then its next sibling. With top set the loop stops
// after one subject, so the siblings of the chosen subject stay out while those of its descendants
// are included. Both depth and steps are limited, so damaged links cannot run on forever.
void BuildHeads(int32_t s, bool top, search::SubjectHeadList& heads, int depth) {
  int32_t limit = store::RecordCount(catalog::Db().files.sbj);
  int32_t steps = 0;
  while (s > 0 && catalog::SubjectInUse(s) && steps++ < limit && depth < catalog::kMaxSubjectLevels + 1) {
    catalog::SubjectRecord r = catalog::ReadSubject(s);
    // A subject without citations adds nothing to the list, but its children are still visited.
    if (r.first_citation > 0) heads.first_citations.push_back(r.first_citation);
    if (r.first_child > 0) BuildHeads(r.first_child, false, heads, depth + 1);
    if (top) break;
    s = r.next_sibling;
  }
}

}  // namespace

search::SubjectHeadList SubjectHeads(int32_t s, bool subtree) {
  search::SubjectHeadList heads;
  if (subtree) {
    BuildHeads(s, true, heads, 0);
  } else {
    catalog::SubjectRecord r = catalog::ReadSubject(s);
    if (r.first_citation > 0) heads.first_citations.push_back(r.first_citation);
  }
  return heads;
}

std::vector<int32_t> AllCitations() {
  std::vector<int32_t> all;
  search::RecordReader reader(catalog::Db().files.cit);
  reader.Scan([&](int32_t n, const uint8_t* bytes) {
    if (catalog::IsMainCitationRecord(bytes)) all.push_back(n);
    // Returning true keeps the scan going to the last record.
    return true;
  });
  return all;
}

}  // namespace quill
