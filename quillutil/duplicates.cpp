/*
 * Runs the duplicate scan and shows its progress on the screen. DeleteDuplicates checks the
 * database, asks for a Y and calls ScanSubjectTree, which hands the catalog's scan a ScreenEvents
 * object; the scan calls back into it, and it draws through StartDots and WriteDot.
 * RemoveSubjectDuplicates does the same for one subject, without naming it on the screen. The
 * DotTrail carries the next dot's position from one callback to the next.
 */
#include "quillutil/duplicates.h"

#include <array>
#include <string>

#include "core/catalog/control_file.h"
#include "core/catalog/database.h"
#include "core/catalog/duplicate_scan.h"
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

void ClearScreen() { screen::FillBox(1, 1, platform::kRows, platform::kColumns, screen::Attr().normal, ' '); }

void ShowReading(const catalog::SubjectRecord& subject) {
  int normal = screen::Attr().normal;
  // Blanks the full width first, so a shorter name leaves no letters of a longer one beside it.
  screen::WriteCentred(kReadingRow, kCentre, kCentre, normal, std::string(kReadingWidth, ' '));
  screen::WriteCentred(kReadingRow, kCentre, kCentre, normal, "Reading " + subject.name.str());
  platform::PresentThrottled();
}

// The screen's side of the scan: the subject being read on row 10, a dot per
// citation read and a highlighted dot per record freed.
class ScreenEvents : public catalog::DuplicateScanEvents {
 public:
  explicit ScreenEvents(DotTrail& dots, bool whole_tree) : dots_(dots), whole_tree_(whole_tree) {}
  void SubjectStarted(const catalog::SubjectRecord& subject) override {
    // A scan of a single subject has its dot area started by RemoveSubjectDuplicates, so only the
    // whole-tree walk draws here.
    if (!whole_tree_) return;
    ShowReading(subject);
    // A subject without citations leaves the dots of the one before it on the screen.
    if (subject.first_citation != 0) StartDots(dots_, screen::Attr().normal);
  }
  void CitationRead() override { WriteDot(dots_, screen::Attr().normal); }
  void RecordsFreed(int32_t records) override {
    for (int32_t i = 0; i < records; ++i) WriteDot(dots_, screen::Attr().highlight);
  }

 private:
  // Held by reference, so the caller's trail moves on with each dot and must outlive this object.
  DotTrail& dots_;
  bool whole_tree_;
};

}  // namespace

void StartDots(DotTrail& trail, int attr) {
  // FillBox takes a height, here 24 - 12 + 1 = 13 rows.
  screen::FillBox(kDotFirstRow, 1, kDotLastRow - kDotFirstRow + 1, platform::kColumns, attr, ' ');
  trail = DotTrail{};
  WriteDot(trail, attr);
}

void WriteDot(DotTrail& trail, int attr) {
  // The column stands at 81 after the 80th dot; the wrap waits for the next dot, so a full last
  // row stays visible until then. The 13 rows of 80 hold 1040 dots, and dot 1041 clears the area
  // and lands at row 12, column 1.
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
  StartDots(dots, screen::Attr().normal);
  ScreenEvents events(dots, false);
  catalog::ScanSubjectForDuplicates(files, subject, t, true, events, counts);
}

ScanCounts ScanSubjectTree(const catalog::CitationFiles& files, store::IndexFile& snx) {
  DotTrail dots;
  ScreenEvents events(dots, true);
  return catalog::ScanForDuplicates(files, snx, true, events);
}

void DeleteDuplicates() {
  catalog::ControlRecord control;
  bool found = shell::ReadControlOrTell(control);
  shell::ApplyControl(control, found);
  const screen::Attributes& attr = screen::Attr();
  catalog::DatabaseState& db = catalog::Db();
  // Checked left to right, so the open flags are read only after the database in use has been
  // read. Both the citation and the subject files must be open.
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
    // The flags are tested separately, so a scan that sets both shows two messages, one after the
    // other.
    if (counts.memory_short) screen::ShowMessage(kMessageRow, kMemoryShort);
    if (counts.damaged) screen::ShowMessage(kMessageRow, kChainDamaged);
  }
  ClearScreen();
}

}  // namespace quillutil
