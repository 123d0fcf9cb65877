#include "core/catalog/duplicate_scan.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/catalog/duplicate_key.h"
#include "core/catalog/subject_tree.h"
#include "core/platform/le_bytes.h"
#include "core/platform/runner.h"
#include "core/store/data_file.h"

namespace catalog {

namespace {

using CitationBytes = std::array<uint8_t, kCitationRecordLength>;

// Reads citation n into record when it is a main record of subject t whose
// previous link is `previous`: the only records a chain may lead to.
bool ReadChainCitation(const CitationFiles& files, int32_t n, int32_t t, int32_t previous, CitationRecord& record) {
  if (n < 1 || n >= store::RecordCount(*files.citations)) return false;
  CitationBytes buf;
  store::GetRec(*files.citations, n, buf.data());
  if (!IsMainCitationRecord(buf.data())) return false;
  record.Load(buf.data());
  return record.subject == t && record.previous_citation == previous;
}

// Asks ahead for the memory the lookup of citation n's key will read: its
// key as the record's bytes hold it (a hint only; the record is read and
// checked again when the chain reaches it).
void AskAhead(const CitationFiles& files, int32_t n, const DuplicateKeySet& keys) {
  namespace off = citation_offset;
  if (n < 1 || n >= store::RecordCount(*files.citations)) return;
  uint8_t b[off::kYear - off::kAuthor1];
  store::GetRecPart(*files.citations, n, off::kAuthor1, static_cast<int>(sizeof b), b);
  auto at = [&](int offset) { return b + (offset - off::kAuthor1); };
  auto code = [&](int offset) { return platform::le::GetI16(at(offset)); };
  const size_t volume_length = std::min<size_t>(at(off::kVolume)[0], decltype(CitationRecord::volume)::kMax);
  const std::string_view volume(reinterpret_cast<const char*>(at(off::kVolume) + 1), volume_length);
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
  int32_t n = subject.first_citation;
  if (!ReadChainCitation(files, n, t, 0, record)) {
    counts.damaged = true;
    return;
  }
  ++counts.citations;
  if (!InsertKey(keys, DuplicateKey(record), n)) counts.memory_short = true;
  int32_t kept = n;  // the last citation left in the chain
  // A chain never holds more citations than the file has records.
  for (int32_t steps = store::RecordCount(*files.citations); record.next_citation != 0; --steps) {
    platform::EndOnPendingSignal();  // between two deletions, never inside one
    n = record.next_citation;
    if (steps <= 0 || !ReadChainCitation(files, n, t, kept, record)) {
      counts.damaged = true;
      break;
    }
    events.CitationRead();
    ++counts.citations;
    std::string key = DuplicateKey(record);
    AskAhead(files, record.next_citation, keys);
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
    DeleteCitation(files, subject, t, n, record);
    int32_t freed = files.citations->free_count - free_before;
    events.RecordsFreed(freed);
    counts.records_freed += freed;
  }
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
