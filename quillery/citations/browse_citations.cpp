/*
 * Shows stored citations one at a time, following the next and previous links from the subject's
 * first one. In both walks an outer loop loads record n and draws it, and an inner loop takes keys
 * until one asks for a reload or leaves the screen. The edit walk works on a form and judges
 * changes against copies taken right after loading; filing uses the same copies to find the old
 * index entries. The delete walk has no form and moves on to the next link after a deletion.
 */
#include "quillery/citations/browse_citations.h"

#include <string>

#include "core/catalog/citation_storage.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/side_data_window.h"
#include "quillery/citations/citation_entry.h"
#include "quillery/citations/citation_form.h"
#include "quillery/citations/notes.h"

namespace citations {

namespace {

namespace scan = platform::scan;

constexpr std::string_view kNoRecords = "There are no records in this heading";
constexpr std::string_view kFirstRecord = "This is the first record";
constexpr std::string_view kLastRecord = "This is the last record";

// Compares field by field. A field added to the record has to be added here too, or an edit to
// that field alone would let the user leave without being asked.
bool SameRecord(const catalog::CitationRecord& a, const catalog::CitationRecord& b) {
  return a.kind == b.kind && a.back_link == b.back_link && a.subject == b.subject && a.title == b.title &&
         a.first_title_continuation == b.first_title_continuation && a.author1 == b.author1 && a.author2 == b.author2 &&
         a.other_authors == b.other_authors && a.sentinel == b.sentinel && a.journal == b.journal &&
         a.volume == b.volume && a.first_page == b.first_page && a.last_page == b.last_page && a.year == b.year &&
         a.first_notes == b.first_notes && a.next_citation == b.next_citation &&
         a.previous_citation == b.previous_citation && a.keywords == b.keywords;
}

// A line of blanks gives an empty view and so equals an empty line; "ab  " has its last non-blank
// at 1 and gives "ab". The view points into the caller's text and must not outlive it.
std::string_view TrimmedRight(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// The title's read-back keeps a line's trailing blanks when a later line
// holds text; blanks the user never typed do not make a change.
bool SameTitle(const catalog::TitleLines& a, const catalog::TitleLines& b) {
  // Leading and inner blanks still count: " Heart" differs from "Heart", while "Heart  " does not.
  for (int i = 0; i < catalog::kTitleLineCount; ++i)
    if (TrimmedRight(a.lines[static_cast<size_t>(i)].view()) != TrimmedRight(b.lines[static_cast<size_t>(i)].view()))
      return false;
  return true;
}

// Opens the browse window and shows citation n of the subject.
void ShowStored(const catalog::SubjectRecord& subject, int32_t n, WorkingCitation& c, std::string_view hint) {
  int normal = screen::Attr().normal;
  // The window stays open on return, so the caller must close it once for each call.
  screen::OpenWindow(1, 1, 25, platform::Columns(), normal, normal, screen::kNoFrame);
  c.Clear();
  catalog::LoadCitation(catalog::DatabaseCitationFiles(), n, c);
  screen::FrameTitle(subject.name.view(), screen::kTitleCentred, screen::kTopEdge);
  screen::ShowHintLine(hint);
}

// The neighbour along the chain for PgUp or PgDn, or the same citation after
// the end message.
int32_t Neighbour(screen::Key key, const catalog::CitationRecord& loaded, int32_t n) {
  // The caller must pass PgUp or PgDn, since any key but PgUp is taken as PgDn. A link of 0 marks
  // the end of the chain: with n = 7 and no previous citation, PgUp returns 7 and the caller
  // simply loads 7 again.
  if (key == Extended(scan::kPgUp)) {
    if (loaded.previous_citation == 0) {
      screen::ShowMessage(12, kFirstRecord);
      return n;
    }
    return loaded.previous_citation;
  }
  if (loaded.next_citation == 0) {
    screen::ShowMessage(12, kLastRecord);
    return n;
  }
  return loaded.next_citation;
}

}  // namespace

screen::ScreenEnd BrowseAndEdit(const catalog::SubjectRecord& subject, CutBuffer& cut) {
  // Returns before any window is opened, so there is none to close on this path.
  if (subject.first_citation == 0) {
    screen::ShowMessage(12, kNoRecords);
    return screen::ScreenEnd::kBack;
  }
  catalog::CitationFiles files = catalog::DatabaseCitationFiles();
  int32_t n = subject.first_citation;
  WorkingCitation c;
  for (;;) {
    ShowStored(subject, n, c, kFormHint);
    // These must be copies, not references, because the form edits c in place. They are taken anew
    // on each reload, so after filing the saved state becomes the new basis for comparison.
    const catalog::CitationRecord loaded = c.record;
    const catalog::TitleLines loaded_title = c.title;
    const catalog::Notes loaded_notes = c.notes;
    const catalog::OtherAuthors loaded_others = c.others;
    screen::WriteCentred(24, 40, 40, screen::Attr().normal, "F5 Show Notes          F6 Enter Notes");
    ShowCitation(c, !cut.Empty());
    int current = field::kTitle1;
    bool reload = false;
    while (!reload) {
      screen::Key key = EditCitationForm(current, c, kFormHint);
      bool changed = !SameRecord(c.record, loaded) || !(c.notes == loaded_notes) || !SameTitle(c.title, loaded_title);
      if (key == screen::kEscKey || key == Extended(scan::kF1)) {
        // N goes round the inner loop without a reload, which keeps the edits and the current
        // field; a reload would overwrite them from the files.
        if (changed && screen::AskYesNo("Exit without saving? (Y/N)", 14, 40, "YyNn",
                                        screen::kUpperCase | screen::kFinishWhenFull) == "N")
          continue;
        screen::CloseWindow();
        return key == Extended(scan::kF1) ? screen::ScreenEnd::kToMenu : screen::ScreenEnd::kBack;
      }
      // A handled command returns to the form without a reload, so pasted text or edited notes
      // stay in c until F10 files them.
      if (FormCommand(key, c, cut, true)) continue;
      if (key == Extended(scan::kF10)) {
        // The old entries are taken out with the loaded values because c already holds the edits.
        // If author1 went from 5 to 8, removing by c would look for 8 and leave the entry for 5
        // pointing at n. The new entries are added only after the record is saved.
        catalog::IndexCitation(files, catalog::IndexMode::kRemove, n, loaded_others, loaded);
        catalog::SaveCitation(files, true, n, c, !(c.notes == loaded_notes));
        catalog::IndexCitation(files, catalog::IndexMode::kAdd, n, c.others, c.record);
        reload = true;
      } else if (key == Extended(scan::kPgUp) || key == Extended(scan::kPgDn)) {
        // The links come from the loaded copy, so nothing done in the form can divert the walk.
        n = Neighbour(key, loaded, n);
        reload = true;
      } else if (key == Extended(scan::kF9)) {
        shell::ShowSideData(n, loaded);
      }
    }
    // Closes the window of this display before the next one opens its own; the exit path above
    // closes it itself.
    screen::CloseWindow();
  }
}

screen::ScreenEnd BrowseAndDelete(catalog::SubjectRecord& subject, int32_t s, CutBuffer& cut) {
  if (subject.first_citation == 0) {
    screen::ShowMessage(12, kNoRecords);
    return screen::ScreenEnd::kBack;
  }
  catalog::CitationFiles files = catalog::DatabaseCitationFiles();
  int32_t n = subject.first_citation;
  WorkingCitation c;
  for (;;) {
    ShowStored(subject, n, c, "<Esc> Exit  <F1> Menu  <F7> Cut  <F10> Delete");
    ShowCitation(c, !cut.Empty());
    bool reload = false;
    while (!reload) {
      screen::Key key = screen::GetKey(
          {screen::kEscKey}, {scan::kF1, scan::kF4, scan::kF7, scan::kF9, scan::kF10, scan::kPgUp, scan::kPgDn});
      if (key == screen::kEscKey || key == Extended(scan::kF1)) {
        screen::CloseWindow();
        return key == Extended(scan::kF1) ? screen::ScreenEnd::kToMenu : screen::ScreenEnd::kBack;
      }
      if (key == Extended(scan::kF7)) {
        // Cutting neither changes n nor asks for a reload, so the same citation stays on display
        // and F10 is still needed to delete it.
        CutCitation(cut, c.record, c.title, c.notes);
      } else if (key == Extended(scan::kF10)) {
        if (screen::AskYesNo("Are you sure you want to delete this? (Y/N)", 14, 40) == "Y") {
          catalog::DeleteCitation(files, subject, s, n, c.record);
          // The record in memory still names the citation that followed the deleted one. In a
          // chain 4, 9, deleting 4 moves on to 9; deleting 9 gives 0 and ends the walk, even if 4
          // is still filed.
          n = c.record.next_citation;
          if (n == 0) {
            screen::ShowMessage(12, "That was the last record");
            screen::CloseWindow();
            return screen::ScreenEnd::kBack;
          }
        }
        // Set for a refusal too: n is then unchanged and the same citation is drawn again.
        reload = true;
      } else if (key == Extended(scan::kPgUp) || key == Extended(scan::kPgDn)) {
        n = Neighbour(key, c.record, n);
        reload = true;
      } else if (key == Extended(scan::kF9)) {
        shell::ShowSideData(n, c.record);
      }
    }
    screen::CloseWindow();
  }
}

}  // namespace citations
