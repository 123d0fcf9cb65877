// The duplicate scan: citations filed twice under the same subject, found
// (and, when asked, the later copies deleted) over the whole subject tree.
//
// The walk takes the level-1 subjects in .SNX order and below each one every
// sub-level, depth first; each subject's citation chain is scanned on its own
// with an empty key set (duplicate_key.h). The first citation holding a key
// is kept; with delete_copies every later one is deleted with its title
// continuation, notes and other-authors records, its links in the subject's
// chain and its .CAX and .CKX entries (DeleteCitation), each change flushed
// at once; without it nothing is written. With the change log open the
// subject's deletions are one change, and the index entries of its copies
// are removed together in key order (RemoveIndexEntries) before the scan of
// the subject ends or a signal ends the program. The chains are followed only
// through main citation records of the subject that link back to the
// citation before them, and never longer than the files can hold; a damaged
// chain ends the scan of that subject (nothing past the damage is touched).
//
// Requires: the files open and the page stack allocated. Errors of the store
// end in its fatal report.
#pragma once

#include <cstdint>

#include "core/catalog/citation_storage.h"
#include "core/catalog/record_layouts.h"
#include "core/store/index_file.h"

namespace catalog {

struct DuplicateScanCounts {
  int32_t subjects = 0;       // subjects scanned
  int32_t citations = 0;      // citations read
  int32_t deleted = 0;        // copies found (deleted with delete_copies)
  int32_t records_freed = 0;  // records of the citation file freed with them
  bool memory_short = false;  // a key could not be held: some copies may remain
  bool damaged = false;       // a chain ended at a link naming no record it should
};

// What the scan tells its front end; every member does nothing by default.
class DuplicateScanEvents {
 public:
  virtual ~DuplicateScanEvents() = default;
  virtual void SubjectStarted(const SubjectRecord& /*subject*/) {}
  // A citation of the chain read after its first one.
  virtual void CitationRead() {}
  // Citation copy is a copy of citation original, under subject s.
  virtual void CopyFound(int32_t /*copy*/, int32_t /*original*/, const SubjectRecord& /*s*/) {}
  // Records of the citation file freed with a deleted copy.
  virtual void RecordsFreed(int32_t /*records*/) {}
};

// Scans the citations of subject t (its record as read; kept up to date as
// the chain changes), adding to the counts.
void ScanSubjectForDuplicates(const CitationFiles& files, SubjectRecord& subject, int32_t t, bool delete_copies,
                              DuplicateScanEvents& events, DuplicateScanCounts& counts);

// Scans every subject reached from the level-1 subjects of snx.
DuplicateScanCounts ScanForDuplicates(const CitationFiles& files, store::IndexFile& snx, bool delete_copies,
                                      DuplicateScanEvents& events);

}  // namespace catalog
