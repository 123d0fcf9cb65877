#include "quillutil/duplicates.h"

#include <array>
#include <string>

#include "core/catalog/control_file.h"
#include "core/catalog/database.h"
#include "core/catalog/subject_tree.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/platform/runner.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/control_setup.h"
#include "core/store/data_file.h"
#include "quillutil/duplicate_key.h"

namespace quillutil {

namespace {

constexpr int kCentre = 40;
constexpr int kTitleRow = 2;
constexpr int kReadingRow = 10;
constexpr int kMessageRow = 12;
constexpr int kQuestionRow = 13;
constexpr int kAnswerRow = 15;
constexpr int kAnswerColumn = 43;
constexpr int kUsingRow = 25;
// "Reading " and a subject name of 15 characters.
constexpr int kReadingWidth = 23;

constexpr const char* kNoDatabase = "Please select a database with  the 'Pick Database' menu option";
constexpr const char* kMemoryShort = "Memory ran short in a very large subject  Some of its duplicates may remain";
constexpr const char* kChainDamaged = "A subject or citation chain is damaged  Nothing beyond the damage was scanned";

using CitationBytes = std::array<uint8_t, catalog::kCitationRecordLength>;

void ClearScreen() { screen::FillBox(1, 1, platform::kRows, platform::kColumns, screen::Attr().normal, ' '); }

// Reads citation n into record when it is a main record of subject t whose
// previous link is `previous`: the only records a chain may lead to.
bool ReadChainCitation(const catalog::CitationFiles& files, int32_t n, int32_t t, int32_t previous,
                       catalog::CitationRecord& record) {
  if (n < 1 || n >= store::RecordCount(*files.citations)) return false;
  CitationBytes buf;
  store::GetRec(*files.citations, n, buf.data());
  if (!catalog::IsMainCitationRecord(buf.data())) return false;
  record.Load(buf.data());
  return record.subject == t && record.previous_citation == previous;
}

// True when n names a subject record in use; then it is read into subject.
bool ReadSubjectRecord(const catalog::CitationFiles& files, int32_t n, catalog::SubjectRecord& subject) {
  if (n < 1 || n >= store::RecordCount(*files.subjects)) return false;
  std::array<uint8_t, catalog::kSubjectRecordLength> buf;
  store::GetRec(*files.subjects, n, buf.data());
  if (!catalog::IsRecordInUse(buf.data())) return false;
  subject.Load(buf.data());
  return true;
}

void ShowReading(const catalog::SubjectRecord& subject) {
  int normal = screen::Attr().normal;
  screen::WriteCentred(kReadingRow, kCentre, kCentre, normal, std::string(kReadingWidth, ' '));
  screen::WriteCentred(kReadingRow, kCentre, kCentre, normal, "Reading " + subject.name.str());
  platform::PresentThrottled();
}

struct TreeWalk {
  const catalog::CitationFiles& files;
  ScanCounts counts;
  DotTrail dots;
  // A sound tree reaches every subject once; more visits than the file has
  // records means a loop in the links.
  int32_t visits_left = 0;
};

void ScanOne(TreeWalk& walk, catalog::SubjectRecord& subject, int32_t n) {
  platform::EndOnPendingSignal();
  ShowReading(subject);
  ++walk.counts.subjects;
  if (subject.first_citation != 0) RemoveSubjectDuplicates(walk.files, subject, n, walk.dots, walk.counts);
  store::SyncFlushed();
}

// Scans the sibling chain that starts at `first` (the sub-level of `parent`
// at `level`), each subject followed by its own sub-level.
void ScanLevel(TreeWalk& walk, int32_t first, int32_t parent, int level) {
  int32_t previous = 0;
  int32_t n = first;
  while (n != 0) {
    catalog::SubjectRecord subject;
    if (walk.visits_left-- <= 0 || level > catalog::kMaxSubjectLevels || !ReadSubjectRecord(walk.files, n, subject) ||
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

void StartDots(DotTrail& trail, int attr) {
  screen::FillBox(kDotFirstRow, 1, kDotLastRow - kDotFirstRow + 1, platform::kColumns, attr, ' ');
  trail = DotTrail{};
  WriteDot(trail, attr);
}

void WriteDot(DotTrail& trail, int attr) {
  if (trail.col > platform::kColumns) {
    trail.col = 1;
    if (++trail.row > kDotLastRow) {
      screen::FillBox(kDotFirstRow, 1, kDotLastRow - kDotFirstRow + 1, platform::kColumns, screen::Attr().normal, ' ');
      trail.row = kDotFirstRow;
    }
  }
  screen::WriteAt(trail.row, trail.col++, attr, ".");
  platform::PresentThrottled();
}

void RemoveSubjectDuplicates(const catalog::CitationFiles& files, catalog::SubjectRecord& subject, int32_t t,
                             DotTrail& dots, ScanCounts& counts) {
  const screen::Attributes& attr = screen::Attr();
  StartDots(dots, attr.normal);
  DuplicateKeySet keys;
  catalog::CitationRecord record;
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
    WriteDot(dots, attr.normal);
    ++counts.citations;
    std::string key = DuplicateKey(record);
    if (FindKey(keys, key) == 0) {
      if (!InsertKey(keys, key, n)) counts.memory_short = true;
      kept = n;
      continue;
    }
    int32_t free_before = files.citations->free_count;
    catalog::DeleteCitation(files, subject, t, n, record);
    int32_t freed = files.citations->free_count - free_before;
    for (int i = 0; i < freed; ++i) WriteDot(dots, attr.highlight);
    ++counts.deleted;
    counts.records_freed += freed;
  }
  ClearKeys(keys);
}

ScanCounts ScanSubjectTree(const catalog::CitationFiles& files, store::IndexFile& snx) {
  TreeWalk walk{files, {}, {}, store::RecordCount(*files.subjects)};
  store::ResetIndexPosition(snx);
  int32_t n = 0;
  std::string key;
  while (store::NextKey(snx, n, key)) {
    catalog::SubjectRecord subject;
    if (walk.visits_left-- <= 0) {
      walk.counts.damaged = true;
      break;
    }
    if (!ReadSubjectRecord(files, n, subject) || subject.level != catalog::kTopLevel) {
      walk.counts.damaged = true;
      continue;
    }
    ScanOne(walk, subject, n);
    if (subject.first_child != 0) ScanLevel(walk, subject.first_child, n, 2);
  }
  return walk.counts;
}

void DeleteDuplicates() {
  catalog::ControlRecord control;
  bool found = shell::ReadControlOrTell(control);
  shell::ApplyControl(control, found);
  const screen::Attributes& attr = screen::Attr();
  catalog::DatabaseState& db = catalog::Db();
  if (!catalog::UseDbExists() || !catalog::ReadDatabaseInUse() ||
      !db.open[static_cast<int>(catalog::FileGroup::kCitations)] ||
      !db.open[static_cast<int>(catalog::FileGroup::kSubjects)]) {
    screen::ShowMessage(kMessageRow, kNoDatabase);
    return;
  }
  std::string name = db.in_use.name.str();
  ClearScreen();
  screen::WriteAt(kUsingRow, 1, attr.normal, "Using: " + name);
  screen::WriteCentred(kTitleRow, kCentre, kCentre, attr.normal, "Quillery Duplicate Deletion Utility");
  store::ResetIndexPosition(db.files.snx);
  screen::OpenQuestion(kQuestionRow, "Are you ready to delete duplicates in " + name + "  (Y/N)");
  std::string answer;
  screen::EditLine("YN", answer, attr.normal, kAnswerRow, kAnswerColumn, 1,
                   screen::kUpperCase | screen::kFinishWhenFull);
  screen::CloseWindow();
  if (answer == "Y") {
    ScanCounts counts = ScanSubjectTree(catalog::DatabaseCitationFiles(), db.files.snx);
    if (counts.memory_short) screen::ShowMessage(kMessageRow, kMemoryShort);
    if (counts.damaged) screen::ShowMessage(kMessageRow, kChainDamaged);
  }
  ClearScreen();
}

}  // namespace quillutil
