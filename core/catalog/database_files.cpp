/*
 * Turns entries of the file table into what opening a file needs: its full name and its duplicates
 * flag.
 */
#include "core/catalog/database_files.h"

namespace catalog {

int DuplicatesFlag(const DatabaseFileEntry& entry) { return entry.kind == FileKind::kDuplicatesIndex ? 1 : 0; }

std::string DatabaseFileName(std::string_view drive, std::string_view name, std::string_view extension) {
  std::string file_name(drive);
  // No backslash is added: C, REFS and .CIT give C:REFS.CIT, which DOS resolves in that drive's
  // current directory.
  file_name += ':';
  file_name += name;
  file_name += extension;
  return file_name;
}

std::string DatabaseFileName(const DatabaseListRecord& database, DatabaseFile file) {
  return DatabaseFileName(database.drive.view(), database.name.view(), FileEntry(file).extension);
}

}  // namespace catalog
