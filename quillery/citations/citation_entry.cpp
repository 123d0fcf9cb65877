/*
 * Walks the subject tree and hands the picked subject to the screen that enters, browses or
 * deletes citations. One cut buffer lives as long as the screen and is lent to each of these, so a
 * citation cut under one subject can be pasted under another. Each sub-screen returns how it
 * ended, and the command handler turns that into showing the tree again or leaving for the menu.
 * The form commands here also serve the edit walk over stored citations.
 */
#include "quillery/citations/citation_entry.h"

#include <string>

#include "core/catalog/citation_storage.h"
#include "core/catalog/database.h"
#include "core/catalog/subject_tree.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/subject_walk.h"
#include "quillery/citations/browse_citations.h"
#include "quillery/citations/citation_form.h"
#include "quillery/citations/notes.h"
#include "quillery/subjects/subject_entry.h"

namespace citations {

namespace {

namespace scan = platform::scan;

constexpr std::string_view kEntryHint = "F1 Menu  F3 Edit  F9 New Subj.  <Ins> Citation  <Del> Citation";

void ShowEntryHint() {
  screen::ShowHintLine(kEntryHint);
  ShowDatabaseInUse();
}

// Leaves the window open for the caller to close, and draws only the title, not the fields.
void OpenFormWindow(const catalog::SubjectRecord& subject) {
  int normal = screen::Attr().normal;
  screen::OpenWindow(1, 1, 25, platform::Columns(), normal, normal, screen::kNoFrame);
  screen::FrameTitle(subject.name.view(), screen::kTitleCentred, screen::kTopEdge);
}

screen::ScreenEnd SwitchToSubjectEntry() {
  screen::ShowMessage(14, "You are now in Subject Entry");
  int normal = screen::Attr().normal;
  screen::OpenWindow(1, 1, 25, platform::Columns(), normal, normal, screen::kNoFrame);
  // The result is held while the screen is restored and then returned, so a wish for the menu
  // expressed there ends Citation Entry as well.
  screen::ScreenEnd end = subjects::SubjectEntry();
  screen::ShowMessage(14, "You are back in Citation Entry");
  screen::CloseWindow();
  screen::ShowHintLine(kEntryHint);
  screen::WriteCentred(24, 40, 40, normal, std::string(40, ' '));
  return end;
}

}  // namespace

screen::ScreenEnd EnterCitations(catalog::SubjectRecord& subject, int32_t s, CutBuffer& cut) {
  catalog::CitationFiles files = catalog::DatabaseCitationFiles();
  int normal = screen::Attr().normal;
  WorkingCitation c;
  for (;;) {
    OpenFormWindow(subject);
    c.Clear();
    int current = field::kTitle1;
    DrawFields(kMainFirstField, kMainLastField);
    screen::ShowHintLine(kFormHint);
    screen::WriteCentred(24, 40, 40, normal, "F5 Show Notes         F6 Enter Notes");
    if (!cut.Empty()) ShowCutBufferMark();
    for (;;) {
      screen::Key key = EditCitationForm(current, c, kFormHint);
      if (key == Extended(scan::kF10)) {
        // The previous link is set before saving so that it reaches the disk with the record. If
        // the subject's last citation is 12, the new one is saved pointing back to 12; for an
        // empty subject the link is 0.
        c.record.previous_citation = subject.last_citation;
        c.record.subject = s;
        int32_t n = 0;
        // n goes in as 0 and comes back as the new record's number, which the chain and the
        // indexes both need; hence saving comes first.
        catalog::SaveCitation(files, false, n, c, true);
        catalog::FileUnderSubject(files, subject, s, n, c.record);
        catalog::IndexCitation(files, catalog::IndexMode::kAdd, n, c.others, c.record);
        // Leaves only the inner loop. The outer one opens a blank form, and the updated subject
        // copy lets the next citation link back to this one.
        break;
      }
      if (key == screen::kEscKey || key == Extended(scan::kF1)) {
        // N returns to the same form with its contents kept, since clearing happens only in the
        // outer loop.
        if (c.record.author1 > 0 && screen::AskYesNo("Exit without saving? (Y/N)", 14, 40) == "N") continue;
        screen::CloseWindow();
        return key == Extended(scan::kF1) ? screen::ScreenEnd::kToMenu : screen::ScreenEnd::kBack;
      }
      FormCommand(key, c, cut, false);
    }
    screen::CloseWindow();
  }
}

// True means the key was dealt with and the caller needs no further test. The commands work on c
// and the cut buffer; the caller files the result on F10.
bool FormCommand(screen::Key key, WorkingCitation& c, CutBuffer& cut, bool stored) {
  if (key == Extended(scan::kF5)) {
    ShowNotes(c.notes);
  } else if (key == Extended(scan::kF6)) {
    EditNotes(c.notes, c.notes_flag);
    if (c.notes_flag)
      screen::WriteAt(Form()[field::kNotes].input_row, Form()[field::kNotes].input_col, screen::Attr().highlight,
                      "Yes");
    screen::ShowHintLine(kFormHint);
  } else if (key == Extended(scan::kF7)) {
    CutCitation(cut, c.record, c.title, c.notes);
  } else if (key == Extended(scan::kF8)) {
    // A paste can change many fields at once, so the whole citation is redrawn, but only when the
    // paste reports success.
    if (PasteCitation(cut, c, stored)) ShowCitation(c, !cut.Empty());
  } else {
    return false;
  }
  return true;
}

screen::ScreenEnd CitationEntry() {
  if (!catalog::UseDbExists()) {
    screen::ShowMessage(12, std::string("Please select a database with  ") + "the 'Pick Database' menu option");
    return screen::ScreenEnd::kBack;
  }
  CutBuffer cut;
  catalog::ReadDatabaseInUse();
  store::ResetIndexPosition(catalog::Db().files.snx);
  screen::FillBox(1, 1, 25, platform::Columns(), screen::Attr().normal, ' ');
  ShowEntryHint();

  shell::TreeWalk walk;
  walk.keys = shell::ListKeys::kCitationEntry;
  walk.path.shared_line = true;
  walk.on_empty = [](shell::TreeWalk&) {
    screen::ShowMessage(
        14, std::string("Please enter some subject headings  ") + "with the Subject Entry option of the Main Menu");
    return false;
  };
  // The handler holds cut by reference, which is sound because the walk finishes before this
  // function returns.
  walk.on_command = [&](shell::TreeWalk& w, shell::SubjectPick& pick) {
    if (!pick.key.extended) return shell::WalkStep::kShowAgain;
    screen::ScreenEnd end = screen::ScreenEnd::kBack;
    switch (pick.key.code) {
      case scan::kIns:
        end = EnterCitations(pick.subject, pick.number, cut);
        break;
      case scan::kF3:
        end = BrowseAndEdit(pick.subject, cut);
        break;
      case scan::kDel:
        end = BrowseAndDelete(pick.subject, pick.number, cut);
        break;
      case scan::kF9:
        end = SwitchToSubjectEntry();
        // Subjects may have been deleted or moved there: start again from
        // the top level.
        shell::GoUpTo(w, 1);
        w.path.Line(1) = 0;
        break;
      default:
        break;
    }
    // Only a wish for the menu ends the walk; Esc from a sub-screen, or a key with no case above,
    // leaves kBack and shows the tree again.
    return end == screen::ScreenEnd::kToMenu ? shell::WalkStep::kToMenu : shell::WalkStep::kShowAgain;
  };
  return shell::WalkTree(walk);
}

}  // namespace citations
