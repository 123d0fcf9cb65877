// Adding a database: its catalog entry in DBList and its fourteen empty
// files, as "Make a New Database" does, without a screen.
//
// The entry is written first, then the files group by group; when a file
// cannot be made, the files made are deleted and the entry removed again, so
// a failed creation leaves nothing behind. A name is refused when the
// catalog already lists it or any of its fourteen files exists.
#pragma once

#include <functional>
#include <string_view>

#include "core/catalog/record_layouts.h"

namespace catalog {

enum class AddDatabaseResult {
  kAdded,
  kCatalogUnreadable,  // DBList could not be opened or made
  kCatalogFull,        // DBList lists kMaxDatabases already
  kExists,             // the name is listed, or one of its files exists
  kFilesFailed,        // a file could not be made: nothing was added
};

// True when the name makes an acceptable new database name: an acceptable
// DOS name with ".Cit", and no such file in the current directory.
bool ValidNewDatabaseName(std::string_view name);

// Adds the database; before_files (may be empty) runs after the entry is
// written and before the files are made.
AddDatabaseResult AddDatabase(const DatabaseListRecord& rec, const std::function<void()>& before_files);

}  // namespace catalog
