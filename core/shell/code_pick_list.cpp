/*
 * Lets the user pick one entry of a code table from a paged list and leaves its record in a shared
 * buffer. The typed fragment finds the first entry through the name index; from there pages are
 * filled downward or upward, skipping records of another status where the table is filtered. A
 * fill leaves two anchors that say where the next page up or down starts, and a bar moves over the
 * page until a key ends the choice or turns the page. The caller's fragment doubles as the current
 * index key, so it changes as the list is read.
 */
#include "core/shell/code_pick_list.h"

#include <algorithm>
#include <vector>

#include "core/catalog/database.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/keys.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"

namespace shell {

using catalog::AuthorRecord;
using catalog::Db;
using catalog::FileGroups;
using catalog::JournalRecord;
using catalog::KeyRecord;
using catalog::SubjectRecord;

namespace {

constexpr int kStatusOffset = 4;
constexpr int kMinWindowWidth = 24;
constexpr int kCentreColumn = 40;
constexpr int kHelpRow = 22;
constexpr int kNoEntryRow = 6;
constexpr int kNoMatchRow = 12;
constexpr int kScanCompleteGap = 2;
// Upward, "Scan Complete" is written only when the line above the page's top
// line lies below this row.
constexpr int kScanCompleteUpLimit = 4;
// The three widths make 64, centred at columns 8 to 71, inside the frame of the 68-wide journals
// window, which covers 6 to 73 on 80 columns.
constexpr int kJournalAbbreviationWidth = 20;
constexpr int kJournalGap = 4;
constexpr int kJournalNameWidth = 40;

struct TableInfo {
  const char* title;
  int width;
  bool filtered;
};

TableInfo Info(CodeTableKind kind) {
  switch (kind) {
    case CodeTableKind::kAuthors:
      return {" Authors ", 31, true};
    case CodeTableKind::kJournals:
      return {" Journals ", 68, true};
    case CodeTableKind::kKeys:
      return {" Keys ", 24, true};
    case CodeTableKind::kSubjects:
      break;
  }
  return {" Subjects ", 24, false};
}

std::string Padded(std::string s, size_t width) {
  s.resize(std::max(s.size(), width), ' ');
  return s;
}

// The line shown for an entry's record.
std::string LineOf(CodeTableKind kind, const uint8_t* record) {
  switch (kind) {
    case CodeTableKind::kAuthors: {
      AuthorRecord r;
      r.Load(record);
      return r.name.str();
    }
    case CodeTableKind::kJournals: {
      JournalRecord r;
      r.Load(record);
      return Padded(r.abbreviation.str(), kJournalAbbreviationWidth) + std::string(kJournalGap, ' ') +
             Padded(r.full_name.str(), kJournalNameWidth);
    }
    case CodeTableKind::kKeys: {
      KeyRecord r;
      r.Load(record);
      return r.phrase.str();
    }
    case CodeTableKind::kSubjects:
      break;
  }
  SubjectRecord r;
  r.Load(record);
  return r.name.str();
}

// Where a page starts from: before the first entry, after (or before) an
// entry with a known key, or after the last entry.
struct Anchor {
  enum Where { kStart, kKey, kEnd } where = kStart;
  std::string key;
};

struct Line {
  int32_t record = 0;
  std::string key;
  std::string text;
};

struct PickContext {
  CodeTableKind kind;
  int status;
  TableInfo info;
  int left;
  store::DataFile& data;
  store::IndexFile& names;
  std::string& key;  // the caller's fragment: the key of the last entry read
  std::vector<uint8_t> record;
  std::array<Line, kPickLastLine + 1> lines;  // the line table, by screen row
  int first = 0, last = -1;                   // rows of the filled lines; none when last < first
  Anchor up, down;
};

// Reads the entry's record; true when it passes the status filter.
bool Passes(PickContext& c, int32_t record) {
  // Leaves the record in c.record, from which ShowLine takes the text, so the two run in this
  // order for the same entry.
  store::GetRec(c.data, record, c.record.data());
  return !c.info.filtered || c.record[kStatusOffset] == c.status;
}

void WriteHelpLines() {
  int normal = screen::Attr().normal;
  screen::WriteCentred(kHelpRow, kCentreColumn, kCentreColumn, normal, "\x18, \x19, PgUp, or PgDn");
  screen::WriteCentred(kHelpRow + 1, kCentreColumn, kCentreColumn, normal, "CR to select");
  screen::WriteCentred(kHelpRow + 2, kCentreColumn, kCentreColumn, normal, "<Esc> to exit");
}

void ClearPage(PickContext& c) {
  // Covers rows 2 to 24 of 25, the help lines among them, so these are written again afterwards.
  screen::FillBox(2, c.left + 1, platform::Rows() - 2, c.info.width - 2, screen::Attr().normal, ' ');
  WriteHelpLines();
  for (Line& line : c.lines) line = Line{};
  c.first = 0;
  c.last = -1;
}

void ShowLine(PickContext& c, int row, int32_t record) {
  Line& line = c.lines[row];
  line.record = record;
  line.key = c.key;
  line.text = LineOf(c.kind, c.record.data());
  screen::WriteCentred(row, kCentreColumn, kCentreColumn, screen::Attr().normal, line.text);
}

void ScanComplete(int row) {
  screen::WriteCentred(row, kCentreColumn, kCentreColumn, screen::Attr().selection, "Scan Complete");
}

// Positions the index on the anchor's entry; false when there is none to
// start from in that direction.
bool ReadAnchor(PickContext& c, const Anchor& a, bool forward, int32_t& record) {
  if (a.where == Anchor::kKey) {
    c.key = a.key;
    // The search can succeed on a different key, so the result counts only when the anchor's own
    // entry was found.
    return store::SearchKey(c.names, record, c.key) && c.key == a.key;
  }
  // After the reset NextKey gives the first entry and PrevKey the last; going forward from the end
  // or back from the start finds nothing.
  store::ResetIndexPosition(c.names);
  if (forward && a.where == Anchor::kStart) return store::NextKey(c.names, record, c.key);
  if (!forward && a.where == Anchor::kEnd) return store::PrevKey(c.names, record, c.key);
  return false;
}

// Fills rows 2 to 19 downward. With have_first, (record, c.key) already holds
// the first entry to consider; otherwise the page starts after `from`.
void FillDown(PickContext& c, bool have_first, int32_t record, const Anchor& from) {
  ClearPage(c);
  bool ok = true;
  if (!have_first) {
    if (from.where == Anchor::kEnd) {
      ok = false;
    } else if (from.where == Anchor::kKey) {
      // The anchor's entry is already on the page being left, so one more step gives the first new
      // one.
      ok = ReadAnchor(c, from, true, record) && store::NextKey(c.names, record, c.key);
    } else {
      ok = ReadAnchor(c, from, true, record);
    }
  }
  int row = kPickFirstLine;
  // A full page leaves with ok still true, the end of the index with ok false; the anchors below
  // depend on this.
  while (ok) {
    if (Passes(c, record)) {
      ShowLine(c, row, record);
      ++row;
      if (row > kPickLastLine) break;
    }
    ok = store::NextKey(c.names, record, c.key);
  }
  if (row > kPickFirstLine) {
    c.first = kPickFirstLine;
    c.last = row - 1;
    c.up = Anchor{Anchor::kKey, c.lines[c.first].key};
  } else {
    // From an empty page PgUp starts at the last entry and walks back to the last matches; only a
    // page begun at the start has nothing above it.
    c.up = from.where == Anchor::kStart ? from : Anchor{Anchor::kEnd, {}};
  }
  if (!ok) {
    c.down = Anchor{Anchor::kEnd, {}};
    // With 5 lines in rows 2 to 6 the text goes to row 9. The lowest case, 17 lines, gives row 21,
    // just above the help lines.
    ScanComplete(row + kScanCompleteGap);
  } else {
    c.down = Anchor{Anchor::kKey, c.lines[c.last].key};
  }
}

// Fills rows 19 to 2 upward with the entries before `from`.
void FillUp(PickContext& c, const Anchor& from) {
  ClearPage(c);
  int32_t record = 0;
  bool ok;
  if (from.where == Anchor::kKey) {
    ok = ReadAnchor(c, from, false, record) && store::PrevKey(c.names, record, c.key);
  } else {
    ok = ReadAnchor(c, from, false, record);
  }
  // Filling from the bottom keeps the page next to the anchor; fewer entries leave the gap at the
  // top.
  int row = kPickLastLine;
  while (ok) {
    if (Passes(c, record)) {
      ShowLine(c, row, record);
      --row;
      if (row < kPickFirstLine) break;
    }
    ok = store::PrevKey(c.names, record, c.key);
  }
  if (row < kPickLastLine) {
    c.first = row + 1;
    c.last = kPickLastLine;
    c.down = Anchor{Anchor::kKey, c.lines[c.last].key};
  } else {
    // Nothing was found above, so PgDn starts again from the first entry, unless this page began
    // at the end.
    c.down = from.where == Anchor::kEnd ? from : Anchor{Anchor::kStart, {}};
  }
  if (!ok) {
    c.up = Anchor{Anchor::kStart, {}};
    // Ten lines fill rows 10 to 19, so the text goes to row 7. With row at 5 it goes to 3; higher
    // up it is left out.
    if (row > kScanCompleteUpLimit) ScanComplete(row - kScanCompleteGap);
  } else {
    c.up = Anchor{Anchor::kKey, c.lines[c.first].key};
  }
}

void MarkLine(const PickContext& c, int row, int attr) {
  const std::string& text = c.lines[row].text;
  // An empty text still gets a bar one cell wide. The column follows WriteCentred's rule, so the
  // bar lies on the text: 10 characters start at 35.
  int length = std::max<int>(1, static_cast<int>(text.size()));
  int col = (kCentreColumn + kCentreColumn - 1 - length) / 2 + 1;
  screen::SetBoxAttribute(row, col, 1, length, attr);
}

// The highlight bar; returns the key that ended the choice and the row chosen.
screen::Key Choose(PickContext& c, int& row) {
  row = c.first;
  for (;;) {
    // A page without lines has no bar, but the keys are still read, so that PgUp or PgDn can leave
    // it.
    bool any = c.last >= c.first;
    if (any) MarkLine(c, row, screen::Attr().highlight);
    screen::Key key = screen::GetKey({screen::kEnterKey, screen::kEscKey}, {screen::scan::kUp, screen::scan::kDown,
                                                                            screen::scan::kPgUp, screen::scan::kPgDn});
    if (any) MarkLine(c, row, screen::Attr().normal);
    if (key == screen::ExtendedKey(screen::scan::kUp)) {
      if (any) row = row == c.first ? c.last : row - 1;
    } else if (key == screen::ExtendedKey(screen::scan::kDown)) {
      if (any) row = row == c.last ? c.first : row + 1;
    } else {
      return key;
    }
  }
}

}  // namespace

PickListState& PickList() {
  static PickListState state;  // the picked-record buffer shared with the callers
  return state;
}

void ResetPickList() { PickList() = PickListState{}; }

screen::Key AskFragment(std::string& fragment, std::string_view prompt) {
  int normal = screen::Attr().normal;
  screen::OpenWindow(13, 22, 6, 37, normal, normal, screen::kDoubleFrame);
  screen::WriteCentred(14, kCentreColumn, kCentreColumn, normal, prompt);
  screen::WriteCentred(17, kCentreColumn, kCentreColumn, normal, "<Enter> to search   <Esc> to exit");
  fragment = "A";
  screen::Key key = screen::EditLine(screen::kGeneralText, fragment, screen::Attr().highlight, 15, 27, 25,
                                     screen::kUpperCase | screen::kShowValue);
  screen::CloseWindow();
  return key;
}

// Returns the record number of the chosen entry, or 0 when nothing was found, on Esc, and on Enter
// over an empty page. On return fragment holds the key read last, which need not be the chosen
// one.
int32_t PickCode(CodeTableKind kind, int status, std::string& fragment, store::DataFile& data,
                 store::IndexFile& names) {
  int32_t result = 0;
  // The search may change fragment, and the message is to quote what was typed.
  std::string typed = fragment;
  int32_t record = 0;
  if (!store::SearchKey(names, record, fragment)) {
    // The two blanks are a line break for ShowMessage.
    screen::ShowMessage(kNoEntryRow, "There is no entry similar  to " + typed);
    return 0;
  }
  TableInfo info = Info(kind);
  info.width = std::max(info.width, kMinWindowWidth);
  int left = (platform::Columns() - info.width) / 2;
  PickContext c{kind, status, info, left, data, names, fragment, std::vector<uint8_t>(kPickedRecordLength, 0),
                {},   0,      -1,   {},   {}};
  int normal = screen::Attr().normal;
  screen::OpenWindow(1, left, platform::Rows(), info.width, normal, normal, screen::kDoubleFrame);
  screen::FrameTitle(info.title, screen::kTitleCentred, screen::kTopEdge);
  FillDown(c, true, record, Anchor{});
  // The search hit an entry, but none from there to the end of the index has the wanted status.
  if (c.last < c.first) {
    screen::ShowMessage(kNoMatchRow, "There are no matches for the search");
    screen::CloseWindow();
    return 0;
  }
  for (;;) {
    int row = 0;
    screen::Key key = Choose(c, row);
    if (key == screen::ExtendedKey(screen::scan::kPgDn)) {
      // A copy, because the fill sets new anchors in c while it works from this one.
      Anchor from = c.down;
      FillDown(c, false, 0, from);
    } else if (key == screen::ExtendedKey(screen::scan::kPgUp)) {
      Anchor from = c.up;
      FillUp(c, from);
    } else {
      if (key == screen::kEnterKey && c.last >= c.first) {
        result = c.lines[row].record;
        // Cleared first, as a record shorter than the buffer would leave bytes of an earlier pick
        // behind it.
        PickList().picked.fill(0);
        // c.record holds the entry read last for the page, so the chosen one is read again.
        store::GetRec(data, result, c.record.data());
        std::copy(c.record.begin(), c.record.begin() + data.record_length, PickList().picked.begin());
      }
      break;
    }
  }
  screen::CloseWindow();
  return result;
}

// Each table is listed through its own data file and index; a value outside the four cases ends up
// with the subjects.
int32_t PickCode(CodeTableKind kind, int status, std::string& fragment) {
  FileGroups& f = Db().files;
  switch (kind) {
    case CodeTableKind::kAuthors:
      return PickCode(kind, status, fragment, f.au, f.anx);
    case CodeTableKind::kJournals:
      return PickCode(kind, status, fragment, f.jnl, f.jnx);
    case CodeTableKind::kKeys:
      return PickCode(kind, status, fragment, f.key, f.knx);
    case CodeTableKind::kSubjects:
      break;
  }
  return PickCode(kind, status, fragment, f.sbj, f.snx);
}

}  // namespace shell
