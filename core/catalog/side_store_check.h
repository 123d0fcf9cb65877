// Checking a database's side store against its citation file.
//
// Problems (the store is not sound): it cannot be opened or has a schema
// version this program does not know; two rows that are not stale hold the
// same PMID or the same DOI. Notices (sound, but worth saying): a row whose
// main record is gone or no longer agrees with its fingerprint is stale and
// kept, never deleted; with mend such a row is flagged stale, and a stale row
// is matched again to a main record that has no row of its own and agrees
// with it in first title line and year.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/catalog/record_layouts.h"

namespace catalog {

struct SideStoreReport {
  bool present = false;  // the database has a side store file
  std::vector<std::string> problems;
  std::vector<std::string> notices;
};

// mains: every main record in use of the citation file, by record number.
SideStoreReport CheckSideStore(const std::string& path, const std::map<int32_t, CitationRecord>& mains, bool mend);

}  // namespace catalog
