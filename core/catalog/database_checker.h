// The database checker: reads the fourteen files of a database and reports
// every broken invariant it finds, one line each, naming the file and the
// record.
//
// It checks: each file's header and size, and its free chain (in range, no
// loop, as long as the header says); the B-tree invariants of the nine
// indexes (item counts, key order within pages and between levels, leaves at
// one depth, no page reached twice, no free page in the tree, key lengths);
// the subject tree (.SNX holds exactly the level-1 subjects under the name
// keys of their names, and from them every sub-level: parent, level, first
// child and both sibling links below level 1, no more than ten levels); the
// citation chain of every subject reached (first and last, next and previous,
// each main record's subject link); the continuation chains of every main
// record (kinds, back links, lengths, no record in two chains); .CAX and .CKX
// against the codes of all main records; the journal index, when it is there
// and its stamp matches the citation file (journal_index.h), against the
// journals of the filed main records; every author, journal and keyword code a
// filed citation names against the records of its table (active or inactive),
// each missing one reported with the citation's record number, the field and
// the code; and the code and name indexes of the author, journal and keyword
// tables against their records, both ways.
//
// Not reported: level-1 sibling links (older files may hold stale ones) and
// records nothing reaches (subjects and citations cut off by a subject's
// deletion stay by design, with their .CAX and .CKX entries; continuation
// records an older program left when a chain got shorter; records the
// converter copied from free ones; main records never filed under a subject,
// such as the zero-filled slots a filing cut off by a crash had reserved).
//
// Promises: the files are only read, never through the store (so its fatal
// report is never reached and nothing is written); every link is checked
// before it is followed and no chain or tree is followed into a loop. The
// files must have been flushed or closed for the check to see their state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog/record_layouts.h"

namespace catalog {

// What the checker went through: the records in use of the data files (main
// citation records filed under a subject) and the entries of the nine
// indexes it could walk.
struct CheckedCounts {
  int64_t citations = 0;
  int64_t subjects = 0;
  int64_t authors = 0;
  int64_t journals = 0;
  int64_t keys = 0;
  int64_t index_entries = 0;
};

// The problems found in the database `name` on drive letter `drive`; empty
// when it is sound. A missing file is one problem line. With counts, what
// was checked is counted there. The side store, when there is one, is
// checked too: its problems are among the problems, its stale rows go to the
// notices; with mend_side_store rows that no longer agree are flagged stale
// and stale rows are matched again.
std::vector<std::string> CheckDatabase(std::string_view drive, std::string_view name, CheckedCounts* counts = nullptr,
                                       std::vector<std::string>* notices = nullptr, bool mend_side_store = false);
std::vector<std::string> CheckDatabase(const DatabaseListRecord& database, CheckedCounts* counts = nullptr,
                                       std::vector<std::string>* notices = nullptr, bool mend_side_store = false);

// Makes the nine index files anew from the data files (each old index kept
// as NAME.EXT.bak), then completes a filing a crash cut off between its two
// link writes, makes the word index anew and rebuilds the side store's
// indexes when there is one. Adds a line per index rebuilt and per filing
// completed to *lines; false (and *error says why) when an index could not be
// backed up or the word index not made.
// The database's groups must be closed and nothing else may write them. A
// pending signal ends the program (platform::EndOnPendingSignal) between two
// indexes, never inside one.
bool RebuildIndexes(const DatabaseListRecord& database, std::vector<std::string>* lines, std::string* error);

// RebuildIndexes as a writing program runs it: the database's change log is
// opened first, so what a stopped change left in it is completed (or, when
// its stamps do not match, set aside) before any index is made from the data
// files; then the rebuild runs as one change of the log, which is closed at
// the end. What the opening did comes first in *lines. Requires the
// database's lock held exclusively and its groups closed.
bool RebuildIndexesAfterLog(const DatabaseListRecord& database, std::vector<std::string>* lines, std::string* error);

// The closing line of a check: "NAME: no problems found (8 citations, 1
// subject, 12 authors, 3 journals, 0 keys, 40 index entries)", or "NAME: 2
// problems found (...)".
std::string CheckSummary(std::string_view name, size_t problems, const CheckedCounts& counts);

}  // namespace catalog
