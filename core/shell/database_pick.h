// The pick of a database (menu item 1 of quillery and quillutil) and the
// catalog screens the other programs share: the grid of catalog entries, the
// retry questions when DBList or UseDB fails, and the question for a group of
// files that is missing from the disk (the subject group is made unasked only
// when both of its files are missing).
//
// PickDatabase locks the chosen database's files, writes UseDB and opens the
// five groups in order; after "N" to a missing group, or a group that cannot be
// opened, UseDB is deleted again and nothing stays open.
//
// Requires: the screen set up; the shell has closed the database in use.
#pragma once

#include <string_view>
#include <vector>

#include "core/catalog/record_layouts.h"

namespace shell {

void PickDatabase();

// Opens DBList, asking "Do you wish to try again?" while it fails; false on "N".
bool OpenCatalogWithRetry();
// The pick screen: the entries on a 4 x 5 grid under the title; returns the
// index chosen with Enter, or -1 after Esc or F1.
int ChooseFromCatalog(const std::vector<catalog::DatabaseListRecord>& listed, std::string_view title,
                      std::string_view key_hint);
// Writes UseDB, asking "Do you wish to try again?" while it fails; false on "N".
bool WriteUseDbAsking(const catalog::DatabaseListRecord& rec);

}  // namespace shell
