#include "core/catalog/duplicate_scan.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/catalog/duplicate_key.h"
#include "core/catalog/subject_tree.h"
#include "core/platform/le_bytes.h"
#include "core/platform/runner.h"
#include "core/store/change_log.h"
#include "core/store/data_file.h"

namespace catalog {

namespace {

using CitationBytes = std::array<uint8_t, kCitationRecordLength>;

// Index entries of deleted copies held before they are removed (8 bytes each).
constexpr size_t kMaxBatchedRemovals = size_t{1} << 18;

// The next citation of the chain, read while the current one is handled:
// the lookup of its key is asked for ahead, and its bytes serve the next
// step, unless a deletion wrote to the file since (it relinks that very
// record), which drops them.
struct ReadAhead {
  int32_t n = 0;  // the record held; 0: none
  CitationBytes bytes;
};

// Reads citation n into record when it is a main record of subject t whose
// previous link is `previous`: the only records a chain may lead to.
bool ReadChainCitation(const CitationFiles& files, int32_t n, int32_t t, int32_t previous, const ReadAhead& ahead,
                       CitationRecord& record) {
  if (n < 1 || n >= store::RecordCount(*files.citations)) return false;
  CitationBytes buf;
  const uint8_t* bytes = ahead.bytes.data();
  if (ahead.n != n) {
    store::GetRec(*files.citations, n, buf.data());
    bytes = buf.data();
  }
  if (!IsMainCitationRecord(bytes)) return false;
  record.Load(bytes);
  return record.subject == t && record.previous_citation == previous;
}

// Reads record n ahead (when the file has it) and asks for the memory the
// lookup of its key will read: the key as its bytes hold it (a hint only;
// the record is checked when the chain reaches it).
void ReadAheadCitation(const CitationFiles& files, int32_t n, const DuplicateKeySet& keys, ReadAhead& ahead) {
  namespace off = citation_offset;
  ahead.n = 0;
  if (n < 1 || n >= store::RecordCount(*files.citations)) return;
  store::GetRec(*files.citations, n, ahead.bytes.data());
  ahead.n = n;
  const uint8_t* b = ahead.bytes.data();
  auto code = [&](int offset) { return platform::le::GetI16(b + offset); };
  const size_t volume_length = std::min<size_t>(b[off::kVolume], decltype(CitationRecord::volume)::kMax);
  const std::string_view volume(reinterpret_cast<const char*>(b + off::kVolume + 1), volume_length);
  char key[kDuplicateKeyMax];
  size_t length = DuplicateKeyOf(code(off::kAuthor1), code(off::kJournal), volume, code(off::kFirstPage),
                                 code(off::kLastPage), key);
  PrefetchKey(keys, std::string_view(key, length));
}

// True when n names a subject record in use; then it is read into subject.
bool ReadSubjectRecord(const CitationFiles& files, int32_t n, SubjectRecord& subject) {
  if (n < 1 || n >= store::RecordCount(*files.subjects)) return false;
  std::array<uint8_t, kSubjectRecordLength> buf;
  store::GetRec(*files.subjects, n, buf.data());
  if (!IsRecordInUse(buf.data())) return false;
  subject.Load(buf.data());
  return true;
}

struct TreeWalk {
  const CitationFiles& files;
  bool delete_copies;
  DuplicateScanEvents& events;
  DuplicateScanCounts counts;
  // A sound tree reaches every subject once; more visits than the file has
  // records means a loop in the links.
  int32_t visits_left = 0;
};

void ScanOne(TreeWalk& walk, SubjectRecord& subject, int32_t n) {
  platform::EndOnPendingSignal();
  walk.events.SubjectStarted(subject);
  ++walk.counts.subjects;
  if (subject.first_citation != 0)
    ScanSubjectForDuplicates(walk.files, subject, n, walk.delete_copies, walk.events, walk.counts);
  store::SyncFlushed();
}

// Scans the sibling chain that starts at `first` (the sub-level of `parent`
// at `level`), each subject followed by its own sub-level.
void ScanLevel(TreeWalk& walk, int32_t first, int32_t parent, int level) {
  int32_t previous = 0;
  int32_t n = first;
  while (n != 0) {
    SubjectRecord subject;
    if (walk.visits_left-- <= 0 || level > kMaxSubjectLevels || !ReadSubjectRecord(walk.files, n, subject) ||
        subject.level != level || subject.parent != parent || subject.previous_sibling != previous) {
      walk.counts.damaged = true;
      return;
    }
    ScanOne(walk, subject, n);
    if (subject.first_child != 0) ScanLevel(walk, subject.first_child, n, level + 1);
    previous = n;
    n = subject.next_sibling;
  }
}

}  // namespace

void ScanSubjectForDuplicates(const CitationFiles& files, SubjectRecord& subject, int32_t t, bool delete_copies,
                              DuplicateScanEvents& events, DuplicateScanCounts& counts) {
  DuplicateKeySet keys;
  CitationRecord record;
  ReadAhead ahead;
  int32_t n = subject.first_citation;
  if (!ReadChainCitation(files, n, t, 0, ahead, record)) {
    counts.damaged = true;
    return;
  }
  ++counts.citations;
  if (!InsertKey(keys, DuplicateKey(record), n)) counts.memory_short = true;
  int32_t kept = n;  // the last citation left in the chain
  // The index entries of the copies deleted are removed in batches (see
  // RemoveIndexEntries) when the change log holds the subject's deletions as
  // one change, so no crash can leave the gap between a freed record and its
  // entries; without the log each copy's go with it.
  IndexRemovals removals;
  const size_t batch = store::WillLog() ? kMaxBatchedRemovals : 0;
  // A chain never holds more citations than the file has records.
  for (int32_t steps = store::RecordCount(*files.citations); record.next_citation != 0; --steps) {
    // Between two deletions, never inside one: the entries of the copies
    // deleted go first.
    if (platform::PendingSignal() != 0) {
      RemoveIndexEntries(files, removals);
      platform::EndOnPendingSignal();
    }
    n = record.next_citation;
    if (steps <= 0 || !ReadChainCitation(files, n, t, kept, ahead, record)) {
      counts.damaged = true;
      break;
    }
    events.CitationRead();
    ++counts.citations;
    std::string key = DuplicateKey(record);
    ReadAheadCitation(files, record.next_citation, keys, ahead);
    int32_t original = FindKey(keys, key);
    if (original == 0) {
      if (!InsertKey(keys, key, n)) counts.memory_short = true;
      kept = n;
      continue;
    }
    events.CopyFound(n, original, subject);
    ++counts.deleted;
    if (!delete_copies) {
      kept = n;  // the copy stays in the chain
      continue;
    }
    int32_t free_before = files.citations->free_count;
    DeleteCitation(files, subject, t, n, record, &removals);
    ahead.n = 0;
    if (removals.size() > batch) RemoveIndexEntries(files, removals);
    int32_t freed = files.citations->free_count - free_before;
    events.RecordsFreed(freed);
    counts.records_freed += freed;
  }
  RemoveIndexEntries(files, removals);
  ClearKeys(keys);
}

DuplicateScanCounts ScanForDuplicates(const CitationFiles& files, store::IndexFile& snx, bool delete_copies,
                                      DuplicateScanEvents& events) {
  TreeWalk walk{files, delete_copies, events, {}, store::RecordCount(*files.subjects)};
  store::ResetIndexPosition(snx);
  int32_t n = 0;
  std::string key;
  while (store::NextKey(snx, n, key)) {
    SubjectRecord subject;
    if (walk.visits_left-- <= 0) {
      walk.counts.damaged = true;
      break;
    }
    if (!ReadSubjectRecord(files, n, subject) || subject.level != kTopLevel) {
      walk.counts.damaged = true;
      continue;
    }
    ScanOne(walk, subject, n);
    if (subject.first_child != 0) ScanLevel(walk, subject.first_child, n, 2);
  }
  return walk.counts;
}

}  // namespace catalog
