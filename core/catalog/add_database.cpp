/*
 * Checks and writes run against one open catalog list: a full list is reported ahead of a
 * duplicate name, and neither case touches the database's own files. The list stays open while the
 * files are made, so that a failed creation can take its entry out again before the close at the
 * end.
 */
#include "core/catalog/add_database.h"

#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/platform/dos_names.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"

namespace catalog {

bool ValidNewDatabaseName(std::string_view name) {
  std::string cit = std::string(name) + ".Cit";
  return !name.empty() && !FileExists(cit) && platform::IsValidDosFileName(cit);
}

AddDatabaseResult AddDatabase(const DatabaseListRecord& rec, const std::function<void()>& before_files) {
  store::DataFile list;
  // The very first database finds no list yet, so an empty one is made; it stays even when the
  // files then fail.
  if (FileExists(kCatalogFile))
    store::OpenFile(list, kCatalogFile, kCatalogRecordLength);
  else
    store::MakeFile(list, kCatalogFile, kCatalogRecordLength);
  if (!store::State().ok) return AddDatabaseResult::kCatalogUnreadable;
  std::vector<CatalogEntry> in_use = CatalogEntries(list, store::RecordCount(list));
  bool duplicate = false;
  for (const CatalogEntry& e : in_use) duplicate = duplicate || e.record.name == rec.name;
  AddDatabaseResult result = AddDatabaseResult::kAdded;
  if (static_cast<int>(in_use.size()) >= kMaxDatabases) {
    result = AddDatabaseResult::kCatalogFull;
  } else if (duplicate || AnyDatabaseFileExists(rec)) {
    result = AddDatabaseResult::kExists;
  } else {
    uint8_t out[kDatabaseListRecordLength + 16] = {};
    rec.Store(out);
    int32_t n = 0;
    store::AddRec(list, n, out);
    store::FlushFile(list);
    if (before_files) before_files();
    // Making the indexes needs the page stack; the caller may have released it.
    bool had_stack = store::PageStackAllocated();
    // Released again below only if it was allocated here, so the caller gets the stack back as it
    // left it, whether or not the files could be made.
    if (!had_stack) store::AllocatePageStack();
    bool made = MakeDatabaseFiles(rec);
    if (!had_stack) store::ReleasePageStack();
    if (!made) {
      // None of the fourteen files existed before: remove those made now.
      for (const DatabaseFileEntry& f : kDatabaseFiles) platform::DosDeleteFile(DatabaseFileName(rec, f.file));
      RemoveCatalogEntry(list, rec);
      store::FlushFile(list);
      result = AddDatabaseResult::kFilesFailed;
    }
  }
  store::CloseFile(list);
  return result;
}

}  // namespace catalog
