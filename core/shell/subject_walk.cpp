/*
 * Lists one level of the subject tree at a time in stacked windows and moves between levels by
 * key. WalkTree loops: it closes the current level's old window, calls SubjectList for a pick, and
 * turns the key into a move down, a move up, a handler call or the end. SubjectList fills pages
 * through FillDown and FillUp, which step with NextLine and PreviousLine, and leaves the bar to
 * SelectLine. The shared LevelPath holds what is needed to return to a level, and its window count
 * must match the windows really open, because closing relies on it.
 */
#include "core/shell/subject_walk.h"

#include <optional>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/keys.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"

namespace shell {

using catalog::ReadSubject;
using catalog::SubjectInUse;
using catalog::SubjectRecord;

namespace {

namespace scan = platform::scan;

constexpr int kListLines = kListLastRow - kListFirstRow + 1;  // 18
// "Scan Complete" goes on the line after the last filled one, plus two.
constexpr int kScanCompleteGap = 3;
constexpr uint8_t kSubLevelMark = 26;  // right arrow
constexpr std::string_view kFirstListedKey = "1";

// Holds what is needed to step on from a listed subject: at level 1 the index key and record,
// deeper down the sibling links inside subject, where key stays empty.
struct Line {
  int32_t record = 0;
  std::string key;  // the .SNX key it was found under (level 1)
  SubjectRecord subject;
};

store::IndexFile& Snx() { return catalog::Db().files.snx; }

// An entry that fails a test ends the list there instead of being skipped. Stepping backwards, the
// first key below "1" therefore marks the top.
std::optional<Line> TopLevelLine(bool ok, int32_t r, const std::string& key) {
  if (!ok || key < kFirstListedKey || !SubjectInUse(r)) return std::nullopt;
  return Line{r, key, ReadSubject(r)};
}

std::optional<Line> SiblingLine(int32_t r) {
  if (r == 0 || !SubjectInUse(r)) return std::nullopt;
  return Line{r, {}, ReadSubject(r)};
}

std::optional<Line> FirstLine(int level, int32_t start) {
  if (level > 1) return SiblingLine(start);
  std::string key(kFirstListedKey);
  int32_t r = 0;
  bool ok = store::SearchKey(Snx(), r, key);
  return TopLevelLine(ok, r, key);
}

std::optional<Line> NextLine(int level, const Line& line) {
  if (level > 1) return SiblingLine(line.subject.next_sibling);
  std::string key = line.key;
  int32_t r = line.record;
  // The line's own key and record are looked up again before each step, so paging does not depend
  // on where an earlier search left the index. A key no longer found reads as the end of the list.
  if (!store::FindKey(Snx(), r, key)) return std::nullopt;
  bool ok = store::NextKey(Snx(), r, key);
  return TopLevelLine(ok, r, key);
}

std::optional<Line> PreviousLine(int level, const Line& line) {
  if (level > 1) return SiblingLine(line.subject.previous_sibling);
  std::string key = line.key;
  int32_t r = line.record;
  if (!store::FindKey(Snx(), r, key)) return std::nullopt;
  bool ok = store::PrevKey(Snx(), r, key);
  return TopLevelLine(ok, r, key);
}

std::string LineText(const SubjectRecord& s) {
  std::string text = s.name.str();
  if (s.first_child != 0) text.push_back(static_cast<char>(kSubLevelMark));
  return text;
}

// One page of a list window: the lines of rows 2 to 19 (index row - 2).
struct Page {
  std::array<std::optional<Line>, kListLines> rows;
  // The filled rows, inclusive; last_row below first_row means an empty page. A page filled
  // upwards may start below row 2, so rows before first_row can be empty.
  int first_row = 0, last_row = -1;
  bool at_start = false, at_end = false;
};

void ClearInside(int left) {
  int normal = screen::Attr().normal;
  // Covers rows 2 to 22 inside the frame, which wipes the old list lines and the three hint rows
  // written again below.
  screen::FillBox(2, left + 1, kListHeight - 2, kListWidth - 2, normal, ' ');
  int centre = left + kListWidth / 2;
  std::string arrows;
  arrows.push_back(24);
  arrows += ", ";
  arrows.push_back(25);
  arrows += ", PgUp, or PgDn";
  screen::WriteCentred(20, centre, centre, normal, arrows);
  screen::WriteCentred(21, centre, centre, normal, "CR to select");
  screen::WriteCentred(22, centre, centre, normal, "<Esc> to exit");
}

void ShowLine(int row, int left, const Line& line) {
  int centre = left + kListWidth / 2;
  screen::WriteCentred(row, centre, centre, screen::Attr().normal, LineText(line.subject));
}

void ScanComplete(int row, int left) {
  int centre = left + kListWidth / 2;
  screen::WriteCentred(row, centre, centre, screen::Attr().selection, "Scan Complete");
}

// Reads one line beyond the page, so at_end is already right when a list ends exactly on row 19.
// Without a first line, last_row comes out as 1, below first_row 2, which SubjectList takes as
// empty.
Page FillDown(int level, std::optional<Line> line, bool at_start, int left) {
  Page page;
  page.at_start = at_start;
  page.first_row = kListFirstRow;
  int row = kListFirstRow;
  for (; row <= kListLastRow && line; ++row) {
    ShowLine(row, left, *line);
    page.rows[row - kListFirstRow] = *line;
    line = NextLine(level, *line);
  }
  page.last_row = row - 1;
  page.at_end = !line;
  // Five lines fill rows 2 to 6 and put the message on row 9; a full page has none.
  if (page.at_end && row - kListFirstRow < kListLines && row > kListFirstRow)
    ScanComplete(page.last_row + kScanCompleteGap, left);
  return page;
}

// Takes the line just above the old page and builds upwards from row 19, so a short page sits at
// the bottom of the window. at_end is false because the page just left lies below.
Page FillUp(int level, std::optional<Line> line, int left) {
  Page page;
  page.last_row = kListLastRow;
  int row = kListLastRow;
  for (; row >= kListFirstRow && line; --row) {
    ShowLine(row, left, *line);
    page.rows[row - kListFirstRow] = *line;
    line = PreviousLine(level, *line);
  }
  page.first_row = row + 1;
  page.at_start = !line;
  page.at_end = false;
  // Five lines fill rows 15 to 19 and put the message on row 12; with more than 15 lines there is
  // no room above them.
  if (page.at_start && page.first_row - kScanCompleteGap >= kListFirstRow)
    ScanComplete(page.first_row - kScanCompleteGap, left);
  return page;
}

}  // namespace

int ListWindowLeft(int level) {
  // Each level shifts ten columns right: 1, 11, 21 and so on to 51 at level 6. Levels 7 and 8
  // would pass the right limit and return to column 1; the remainder gives 1 for level 9 and 11
  // for level 10.
  int left = ((level - 1) * 10 + 1) % 80;
  if (left + kListWidth > 78) left = 1;
  return left;
}

screen::Key SelectLine(int level, int first, int last, int left, int width, int* line, ListKeys keys) {
  (void)level;
  int normal = screen::Attr().normal;
  int highlight = screen::Attr().highlight;
  // Finds the text by reading the screen cells, so the bar covers the centred name and not the
  // whole row. Zero can mean "nothing found" because the scan starts at column 2 or later.
  auto paint = [&](int row, int attr) {
    int from = 0, to = -1;
    for (int col = left + 1; col <= left + width - 2; ++col)
      if (platform::CellChar(row, col) != ' ') {
        if (from == 0) from = col;
        to = col;
      }
    if (from) screen::SetBoxAttribute(row, from, 1, to - from + 1, attr);
  };
  // A remembered line of 0, or one beyond a list that has become shorter, falls back to the first
  // line.
  if (*line < first || *line > last) *line = first;
  std::initializer_list<int> subject_keys = {scan::kPgUp, scan::kPgDn, scan::kUp, scan::kDown, scan::kRight,
                                             scan::kLeft, scan::kF1,   scan::kF3, scan::kF5,   scan::kF7,
                                             scan::kF9,   scan::kIns,  scan::kDel};
  std::initializer_list<int> citation_keys = {scan::kPgUp,  scan::kPgDn, scan::kUp,  scan::kDown,
                                              scan::kRight, scan::kLeft, scan::kF1,  scan::kF3,
                                              scan::kF5,    scan::kF9,   scan::kIns, scan::kDel};
  for (;;) {
    paint(*line, highlight);
    screen::Key key = screen::GetKey({screen::kEnterKey, screen::kEscKey},
                                     keys == ListKeys::kSubjectEntry ? subject_keys : citation_keys);
    if (key == screen::ExtendedKey(scan::kUp)) {
      paint(*line, normal);
      *line = *line == first ? last : *line - 1;
    } else if (key == screen::ExtendedKey(scan::kDown)) {
      paint(*line, normal);
      *line = *line == last ? first : *line + 1;
    } else {
      // The chosen line stays highlighted, so it remains marked while a deeper window or a command
      // screen is shown.
      return key;
    }
  }
}

SubjectPick SubjectList(int level, int32_t start, std::string_view heading, LevelPath& path, ListKeys keys) {
  SubjectPick pick;
  int normal = screen::Attr().normal;
  // Bit 3 of a text attribute is foreground intensity; clearing it dims what is already on the
  // screen before the new window opens.
  screen::SetBoxAttribute(1, 1, platform::Rows(), platform::Columns(), normal & ~8);
  std::optional<Line> first = FirstLine(level, start);
  if (level == 1 && !first) {
    pick.empty_level = true;
    return pick;
  }
  int left = ListWindowLeft(level);
  screen::OpenWindow(1, left, kListHeight, kListWidth, normal, normal, screen::kDoubleFrame);
  // Counted at once, since GoUpTo and WalkTree close as many windows as this says.
  ++path.windows;
  // A heading of up to 13 characters gets a blank on each side, at most 15 in all; a longer one
  // goes in unpadded.
  std::string title;
  if (level == 1)
    title = " Subjects ";
  else if (heading.size() <= 13)
    title = " " + std::string(heading) + " ";
  else
    title = std::string(heading);
  screen::FrameTitle(title, screen::kTitleCentred, screen::kTopEdge);
  ClearInside(left);
  Page page = FillDown(level, first, true, left);
  // Only a deeper level gets here, as level 1 has returned above. The pick goes back with found
  // false and a default key, by which WalkTree knows this case.
  if (page.last_row < page.first_row) {
    screen::ShowMessage(12, "There are no subjects yet");
    screen::CloseWindow();
    --path.windows;
    return pick;
  }
  int line = path.Line(level);
  for (;;) {
    screen::Key key = SelectLine(level, page.first_row, page.last_row, left, kListWidth, &line, keys);
    if (key == screen::ExtendedKey(scan::kPgDn)) {
      if (page.at_end) {
        screen::ShowMessage(14, "This is the bottom of the list");
        continue;
      }
      std::optional<Line> next = NextLine(level, *page.rows[page.last_row - kListFirstRow]);
      // After FillUp at_end is merely assumed false, so this read settles it; the page stays as it
      // is when nothing follows.
      if (!next) {
        page.at_end = true;
        screen::ShowMessage(14, "This is the bottom of the list");
        continue;
      }
      ClearInside(left);
      path.Line(level) = 0;
      page = FillDown(level, next, false, left);
      line = page.first_row;
      continue;
    }
    if (key == screen::ExtendedKey(scan::kPgUp)) {
      if (page.at_start) {
        screen::ShowMessage(14, "This is the top of the list");
        continue;
      }
      std::optional<Line> previous = PreviousLine(level, *page.rows[page.first_row - kListFirstRow]);
      if (!previous) {
        page.at_start = true;
        screen::ShowMessage(14, "This is the top of the list");
        continue;
      }
      ClearInside(left);
      path.Line(level) = 0;
      page = FillUp(level, previous, left);
      line = page.first_row;
      continue;
    }
    // Set before the Esc and Left returns: found stays false there, and the key tells them from an
    // empty level.
    pick.key = key;
    if (key == screen::kEscKey) {
      path.Line(level) = 0;
      return pick;
    }
    if (key == screen::ExtendedKey(scan::kLeft)) {
      path.Line(level) = 0;
      return pick;
    }
    // SelectLine keeps line between first_row and last_row, and those rows are all filled, so the
    // optional holds a value.
    const Line& chosen = *page.rows[line - kListFirstRow];
    pick.found = true;
    pick.number = chosen.record;
    pick.subject = ReadSubject(chosen.record);
    // After Del the row may hold another subject or none, so the next list starts at its first
    // line.
    path.Line(level) = key == screen::ExtendedKey(scan::kDel) ? 0 : line;
    return pick;
  }
}

// Leaves the window of the target level open; WalkTree closes it on its next turn, before the list
// is shown again. Heading and start come from the path, so they must have been stored when the
// level was entered.
void GoUpTo(TreeWalk& walk, int level) {
  while (walk.path.windows > level) {
    screen::CloseWindow();
    --walk.path.windows;
  }
  walk.level = level;
  walk.heading = walk.path.heading[level];
  walk.start = walk.path.start[level];
}

screen::ScreenEnd WalkTree(TreeWalk& walk) {
  screen::ScreenEnd end = screen::ScreenEnd::kBack;
  for (;;) {
    // The list of the current level is shown afresh each turn.
    while (walk.path.windows >= walk.level) {
      // Windows of the levels above stay open: at level 3 with three open, only the third is
      // closed.
      screen::CloseWindow();
      --walk.path.windows;
    }
    SubjectPick pick = SubjectList(walk.level, walk.start, walk.heading.view(), walk.path, walk.keys);
    if (pick.empty_level) {
      if (walk.on_empty && walk.on_empty(walk)) continue;
      break;
    }
    if (!pick.found && pick.key == screen::Key()) {  // a deeper level with nothing to show
      if (walk.level == 1) break;
      GoUpTo(walk, walk.level - 1);
      continue;
    }
    screen::Key key = pick.key;
    // Only the local copy is changed; pick.key keeps the key really pressed.
    if (key == screen::ExtendedKey(scan::kLeft)) {
      key = screen::kEscKey;
    } else if (key == screen::ExtendedKey(scan::kRight)) {
      key = screen::kEnterKey;
    }
    if (key == screen::kEnterKey) {
      if (pick.subject.first_child == 0) {
        screen::ShowMessage(14, "This is the lowest sub-level");
      } else if (walk.level >= kMaxSubjectLevels) {
        screen::ShowMessage(14, kNoEleventhLevel);
      } else {
        ++walk.level;
        walk.heading = pick.subject.name.view();
        walk.start = pick.subject.first_child;
        // Stored under the new level so that GoUpTo can restore it after a return from further
        // down.
        walk.path.heading[walk.level] = walk.heading;
        walk.path.start[walk.level] = walk.start;
      }
      continue;
    }
    if (key == screen::kEscKey) {
      if (walk.level == 1) break;
      GoUpTo(walk, walk.level - 1);
      if (walk.level == 1 && walk.forget_top_line_on_return) walk.path.Line(1) = 0;
      continue;
    }
    if (key == screen::ExtendedKey(scan::kF1)) {
      end = screen::ScreenEnd::kToMenu;
      break;
    }
    WalkStep step = walk.on_command ? walk.on_command(walk, pick) : WalkStep::kShowAgain;
    if (step == WalkStep::kToMenu) {
      end = screen::ScreenEnd::kToMenu;
      break;
    }
    if (step == WalkStep::kGoUp) {
      // Level 1 has nothing above it, so it is listed again; if it is now empty, on_empty decides.
      if (walk.level == 1) continue;
      GoUpTo(walk, walk.level - 1);
      continue;
    }
    if (step == WalkStep::kGoDown) {
      // The handler may have just made the first child, which the record in pick would not show.
      SubjectRecord s = ReadSubject(pick.number);
      if (s.first_child == 0) continue;
      if (walk.level >= kMaxSubjectLevels) {
        screen::ShowMessage(14, kNoEleventhLevel);
        continue;
      }
      ++walk.level;
      walk.heading = s.name.view();
      walk.start = s.first_child;
      walk.path.heading[walk.level] = walk.heading;
      walk.path.start[walk.level] = walk.start;
      // With shared_line set this also clears the row just picked, so the sub-level starts at its
      // first line; the Enter branch leaves the row alone.
      walk.path.Line(walk.level) = 0;
    }
  }
  // Every way out of the loop comes through here, so no list window outlives the walk.
  while (walk.path.windows > 0) {
    screen::CloseWindow();
    --walk.path.windows;
  }
  return end;
}

}  // namespace shell
