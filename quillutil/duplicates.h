// Duplicate Citations (utilities menu item 5): after one confirmation, scans
// every subject of the database in use and deletes the later copies of the
// citations filed twice under the same subject.
//
// The scan is the catalog's (duplicate_scan.h): the walk takes the level-1
// subjects in .SNX order and below each one every sub-level, depth first;
// each subject's citation chain is scanned on its own with an empty key set. The first citation holding a key is
// kept; every later one is deleted with its title continuation, notes and
// other-authors records, its links in the subject's chain and its .CAX and
// .CKX entries (catalog::DeleteCitation), each change flushed at once. So the
// copy kept is always the earliest in the chain, and a citation filed under
// two subjects is kept in both.
//
// Progress: row 10 names the subject being read; rows 12 to 24 collect a dot
// per citation read and a highlighted dot per record freed, wrapping at
// column 80 and starting again from a cleared area when row 24 is full.
//
// The chains are followed only through main citation records of the subject
// that link back to the citation before them, and never longer than the files
// can hold; a damaged chain ends the scan of that subject (nothing past the
// damage is deleted) and is reported at the end, as is a subject too large
// for the heap budget (some of its copies then stay).
//
// Requires: the files open and the page stack allocated; DeleteDuplicates
// works on the database in use and draws on the screen.
#pragma once

#include <cstdint>

#include "core/catalog/citation_storage.h"
#include "core/catalog/duplicate_scan.h"
#include "core/catalog/record_layouts.h"
#include "core/store/index_file.h"

namespace quillutil {

inline constexpr int kDotFirstRow = 12;
inline constexpr int kDotLastRow = 24;

// Where the next progress dot goes.
struct DotTrail {
  int row = kDotFirstRow;
  int col = 1;
};

// Clears rows 12 to 24 and writes the first dot at row 12, column 1.
void StartDots(DotTrail& trail, int attr);
// Writes a dot after the previous one.
void WriteDot(DotTrail& trail, int attr);

using ScanCounts = catalog::DuplicateScanCounts;

// Removes the later copies among the citations of subject t (its record as
// read; it is kept up to date as the chain changes), adding to the counts.
void RemoveSubjectDuplicates(const catalog::CitationFiles& files, catalog::SubjectRecord& subject, int32_t t,
                             DotTrail& dots, ScanCounts& counts);

// Scans every subject reached from the level-1 subjects of .SNX.
ScanCounts ScanSubjectTree(const catalog::CitationFiles& files, store::IndexFile& snx);

// The tool's entry procedure.
void DeleteDuplicates();

}  // namespace quillutil
