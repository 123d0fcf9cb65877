/*
 * Lets the user walk the subject tree in overlapping windows and turns the subject picked into a
 * list of first citations. SelectSubjects keeps the walk as a stack of levels: going down reads
 * the children and pushes a level with its window, going back pops both. DrawPage must have
 * written a page before HighlightLine can mark a line, since the highlight is found from the
 * characters on the screen. On F10 the windows are closed first and BuildSubjectHeadList then
 * reads the subtree. Both walks along record links are bounded by the file's record count, so a
 * damaged tree ends in an error and not in an endless loop.
 */
#include "quillery/search/subject_selection.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/keys.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/store/error_report.h"
#include "core/store/index_file.h"

namespace search {

namespace {

using screen::kEnterKey;
using screen::kEscKey;
namespace scan = screen::scan;

constexpr int kWindowHeight = 23;
constexpr int kWindowWidth = 22;
constexpr int kFirstLine = 2;
constexpr int kLastLine = 19;
constexpr int kPageLines = kLastLine - kFirstLine + 1;
constexpr uint8_t kHasSubLevel = 26;
constexpr int kScanCompleteGap = 2;  // from the line after the last subject

struct Subject {
  int32_t record = 0;
  catalog::SubjectRecord data;
};

catalog::SubjectRecord ReadSubject(int32_t n) {
  std::array<uint8_t, catalog::kSubjectRecordLength> buf{};
  store::GetRec(catalog::Db().files.sbj, n, buf.data());
  catalog::SubjectRecord s;
  s.Load(buf.data());
  return s;
}

// Called when a walk has taken more steps than the file has records, which means that some record
// was reached twice. The error names the subject file and the record at which the walk stopped,
// and control does not come back.
[[noreturn]] void TreeDamaged(int32_t n) {
  store::NameScope scope("GetRec");
  store::Fail(store::kErrFileDamaged, catalog::Db().files.sbj.name, n);
}

// The subjects of a level in list order.
std::vector<Subject> LevelSubjects(int level, int32_t start) {
  // The index supplies level 1, so start is ignored there. Deeper levels begin at start and follow
  // next_sibling until it is 0; a start of 0 gives an empty list. With 5 records in the file, a
  // sixth step along the chain is reported as damage.
  std::vector<Subject> list;
  if (level == 1) {
    store::IndexFile& snx = catalog::Db().files.snx;
    int32_t n = 0;
    std::string key = "1";
    bool found = store::SearchKey(snx, n, key);
    while (found) {
      list.push_back({n, ReadSubject(n)});
      found = store::NextKey(snx, n, key);
    }
  } else {
    int32_t limit = store::RecordCount(catalog::Db().files.sbj);
    for (int32_t n = start; n > 0; n = list.back().data.next_sibling) {
      if (static_cast<int32_t>(list.size()) >= limit) TreeDamaged(n);
      list.push_back({n, ReadSubject(n)});
    }
  }
  return list;
}

// One level of the walk: its window, its subjects and the page shown.
struct Level {
  // Name of the subject whose children are listed, used as the window title; empty for level 1.
  std::string heading;
  std::vector<Subject> subjects;
  int first = 0;     // index of the subject on the first line
  int selected = 0;  // index of the highlighted subject
};

int CentreColumn(int level) { return SubjectWindowColumn(level) + kWindowWidth / 2; }

// Colours the span from the first to the last non-blank character of the line, so the bar fits the
// name and not the window. The range starts out reversed (from beyond the right edge, to before
// the left), and stays so on a blank line, where nothing is coloured. For level 1 the columns
// searched are 2 to 21, inside the frame.
void HighlightLine(int level, int line, int attr) {
  int left = SubjectWindowColumn(level) + 1;
  int right = left + kWindowWidth - 3;
  int from = right + 1;
  int to = left - 1;
  for (int c = left; c <= right; ++c) {
    if (platform::CellChar(line, c) != ' ') {
      if (c < from) from = c;
      to = c;
    }
  }
  if (from <= to) screen::SetBoxAttribute(line, from, 1, to - from + 1, attr);
}

void DrawPage(int level, const Level& l) {
  const screen::Attributes& a = screen::Attr();
  int left = SubjectWindowColumn(level);
  // Only the list lines are cleared: the key texts below them stay.
  screen::FillBox(kFirstLine, left + 1, kPageLines, kWindowWidth - 2, a.normal, ' ');
  int line = kFirstLine;
  int count = static_cast<int>(l.subjects.size());
  for (int i = l.first; i < count && line <= kLastLine; ++i, ++line) {
    std::string text = l.subjects[static_cast<size_t>(i)].data.name.str();
    if (l.subjects[static_cast<size_t>(i)].data.first_child != 0) text.push_back(static_cast<char>(kHasSubLevel));
    screen::WriteCentred(line, CentreColumn(level), CentreColumn(level), a.normal, text);
  }
  if (l.first + kPageLines >= count && line <= kLastLine) {
    // Two lines below the last subject, as in every list of the system, but
    // never below the list's last line.
    int at = std::min(line + kScanCompleteGap, kLastLine);
    screen::WriteCentred(at, CentreColumn(level), CentreColumn(level), a.selection, "Scan Complete");
  }
}

// False means no window was opened and nothing drawn; the caller must then not count it among the
// windows to close.
bool OpenLevelWindow(int level, const Level& l) {
  const screen::Attributes& a = screen::Attr();
  int left = SubjectWindowColumn(level);
  if (!screen::OpenWindow(1, left, kWindowHeight, kWindowWidth, a.normal, a.normal, screen::kDoubleFrame)) return false;
  std::string title = level == 1 ? std::string(" Subjects ") : l.heading;
  // A heading of up to 13 characters gets a blank on each side; a longer one is used as it is, to
  // save room on the 22-column frame.
  if (level > 1 && l.heading.size() <= 13) title = " " + l.heading + " ";
  screen::FrameTitle(title, screen::kTitleCentred, screen::kTopEdge);
  int centre = CentreColumn(level);
  std::string arrows = "\x18, \x19, PgUp, or PgDn";
  screen::WriteCentred(20, centre, centre, a.normal, arrows);
  screen::WriteCentred(21, centre, centre, a.normal, "F10 to select");
  screen::WriteCentred(22, centre, centre, a.normal, "<Esc> to exit");
  DrawPage(level, l);
  return true;
}

// Asks whether to search at a subject that has sub-topics; false on "N".
bool SearchAtThisLevel() {
  std::string answer;
  if (screen::OpenQuestion(14,
                           "There are sub-topics available for this subject.  "
                           "Are you sure you want to search at this level?  (Y/N)")) {
    screen::EditLine("YyNn", answer, screen::Attr().normal, 16, 41, 1, screen::kUpperCase | screen::kFinishWhenFull);
  }
  screen::CloseWindow();
  // Anything but a capital "N" counts as consent, an empty answer included. The comparison depends
  // on kUpperCase for a typed "n".
  return answer != "N";
}

}  // namespace

// Each level is 10 columns to the right of the one before, so a strip of the earlier window stays
// visible: levels 1 to 6 give 1, 11, 21, 31, 41, 51. Level 7 would start at 61 and reach 83, so it
// goes to 1, as does level 8; level 9 is 1 by the remainder and level 10 is 11.
int SubjectWindowColumn(int level) {
  int left = ((level - 1) * 10 + 1) % 80;
  if (left + kWindowWidth > 78) left = 1;
  return left;
}

// Adds to heads without clearing it, so entries already there remain. Subjects whose
// first_citation is not above 0 add nothing, but their sub-levels are still visited.
void BuildSubjectHeadList(int32_t s, SubjectHeadList& heads) {
  int32_t limit = store::RecordCount(catalog::Db().files.sbj);
  // Depth first without recursion: each subject, then its sub-level, then
  // (below the chosen subject) its next sibling.
  struct Pending {
    int32_t record;
    // Marks the chosen subject, whose own siblings must stay out of the list.
    bool top;
  };
  std::vector<Pending> stack{{s, true}};
  int32_t visited = 0;
  while (!stack.empty()) {
    Pending p = stack.back();
    stack.pop_back();
    if (++visited > limit) TreeDamaged(p.record);
    catalog::SubjectRecord subject = ReadSubject(p.record);
    if (subject.first_citation > 0) heads.first_citations.push_back(subject.first_citation);
    // The sibling is pushed before the child because the last one pushed is taken first. For A
    // with children B and C, and D below B, the order is A, B, D, C.
    if (!p.top && subject.next_sibling != 0) stack.push_back({subject.next_sibling, false});
    if (subject.first_child != 0) stack.push_back({subject.first_child, false});
  }
}

screen::Key SelectSubjects(SubjectHeadList& heads) {
  std::vector<Level> path;
  path.push_back(Level{"", LevelSubjects(1, 0)});
  if (path.back().subjects.empty()) {
    screen::ShowMessage(14, "Please enter some subject headings  with the Subject Entry option of the Main Menu");
    return kEscKey;
  }
  // Counts windows really open, which can be fewer than the levels in path when a window could not
  // be opened.
  int opened = OpenLevelWindow(1, path.back()) ? 1 : 0;
  auto close_all = [&] {
    for (; opened > 0; --opened) screen::CloseWindow();
  };
  const screen::Attributes& a = screen::Attr();
  for (;;) {
    int level = static_cast<int>(path.size());
    // Taken anew on each pass: push_back and pop_back below can make an earlier reference invalid.
    Level& l = path.back();
    int line = kFirstLine + l.selected - l.first;
    HighlightLine(level, line, a.highlight);
    screen::Key key = screen::GetKey({kEnterKey, kEscKey}, {scan::kPgUp, scan::kPgDn, scan::kUp, scan::kDown,
                                                            scan::kRight, scan::kLeft, scan::kF1, scan::kF10});
    // The highlight is removed before the key is acted on, so whichever line is selected next
    // starts from a normal page.
    HighlightLine(level, line, a.normal);
    int count = static_cast<int>(l.subjects.size());
    // Up and Down wrap within the page shown and never turn it. With 40 subjects and first at 36,
    // the last index is min(54, 40) - 1 = 39, and Down from there returns to 36.
    int last_on_page = std::min(l.first + kPageLines, count) - 1;
    if (key == screen::ExtendedKey(scan::kUp)) {
      l.selected = l.selected <= l.first ? last_on_page : l.selected - 1;
    } else if (key == screen::ExtendedKey(scan::kDown)) {
      l.selected = l.selected >= last_on_page ? l.first : l.selected + 1;
    } else if (key == screen::ExtendedKey(scan::kPgDn)) {
      if (l.first + kPageLines >= count) {
        screen::ShowMessage(14, "This is the bottom of the list");
      } else {
        l.first += kPageLines;
        l.selected = l.first;
        DrawPage(level, l);
      }
    } else if (key == screen::ExtendedKey(scan::kPgUp)) {
      if (l.first == 0) {
        screen::ShowMessage(14, "This is the top of the list");
      } else {
        l.first = std::max(0, l.first - kPageLines);
        l.selected = l.first;
        DrawPage(level, l);
      }
    } else if ((key == kEnterKey) || (key == screen::ExtendedKey(scan::kRight))) {
      const Subject& s = l.subjects[static_cast<size_t>(l.selected)];
      // At level 10 a subject counts as the lowest even if it has children; they cannot be opened,
      // but F10 still takes them into the list.
      if (s.data.first_child == 0 || level >= kMaxSubjectLevels) {
        screen::ShowMessage(14, "This is the lowest sub-level");
      } else {
        // The new level is complete before it is pushed, because s refers into path and may not be
        // used once push_back has moved its elements.
        Level below{s.data.name.str(), LevelSubjects(level + 1, s.data.first_child)};
        path.push_back(std::move(below));
        if (OpenLevelWindow(level + 1, path.back())) opened++;
      }
    } else if ((key == kEscKey) || (key == screen::ExtendedKey(scan::kLeft))) {
      if (level == 1) {
        close_all();
        return kEscKey;
      }
      if (opened > 0) {
        screen::CloseWindow();
        opened--;
      }
      path.pop_back();
    } else if (key == screen::ExtendedKey(scan::kF1)) {
      close_all();
      return screen::ExtendedKey(scan::kF1);
    } else if (key == screen::ExtendedKey(scan::kF10)) {
      const Subject& s = l.subjects[static_cast<size_t>(l.selected)];
      // A refusal returns to the same window with the same subject selected.
      if (s.data.first_child != 0 && !SearchAtThisLevel()) continue;
      int32_t record = s.record;
      close_all();
      BuildSubjectHeadList(record, heads);
      return screen::ExtendedKey(scan::kF10);
    }
  }
}

}  // namespace search
