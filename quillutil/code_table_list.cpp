/*
 * Lets the user choose sort orders and outputs on a form, then writes the code table's entries to
 * the screen or the printer. ListEntries gathers the choices and hands them to Output, which sets
 * up a ListWriter and feeds it records through WriteIfInUse, by index order or by record number.
 * The writer keeps the current line and starts new pages itself, so the loops over records know
 * nothing of paging. Table differences come from the CodeTableVariant, apart from the column
 * layouts chosen by kind in the two line functions.
 */
#include "quillutil/code_table_list.h"

#include <array>
#include <cstdio>

#include "core/catalog/record_layouts.h"
#include "core/platform/keyboard.h"
#include "core/platform/printer.h"
#include "core/screen/attributes.h"
#include "core/screen/keys.h"
#include "core/screen/printer_check.h"
#include "core/screen/video.h"

namespace quillutil {

namespace {

constexpr std::string_view kListHint = "<Esc> to exit  F1 Main Menu  F5 Select  F10 Execute";
constexpr std::string_view kPressAnyKey = "Press any key to continue";
// No key types over an option's label (an empty set would allow every key).
constexpr std::string_view kNothingTyped{"\0", 1};
// Rows 4 to 20 hold 17 entries on a screen page.
constexpr int kScreenFirstRow = 4;
constexpr int kScreenLastRow = 20;
constexpr int kPrinterHeaderLines = 5;
constexpr int kPrinterLastLine = 55;
constexpr uint8_t kDoubleLine = 205;

// Text already at or over the width comes back uncut, and columns after it then shift. "42" at
// width 5 becomes three blanks and "42".
std::string RightAligned(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string Padded(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// Places the text so that it starts at the 1-based column.
void PutAt(std::string& line, size_t col, std::string_view text) {
  // The line grows with blanks as needed, and text already in the place is overwritten, not pushed
  // along. A 20-character text at column 7 needs a line of at least 26.
  if (line.size() < col - 1 + text.size()) line.resize(col - 1 + text.size(), ' ');
  line.replace(col - 1, text.size(), text);
}

std::string CentredIn80(std::string_view text) {
  // The test keeps the unsigned subtraction from wrapping for text over 80 characters. "Authors
  // Sorted by Name" has 22, so it gets 29 blanks in front.
  size_t lead = text.size() < 80 ? (80 - text.size()) / 2 : 0;
  return std::string(lead, ' ') + std::string(text);
}

// Holds the state of one output run. Header must be called before the first Line, because it sets
// `line` to the first free position.
struct ListWriter {
  const CodeTableVariant& v;
  bool to_printer = false;
  std::string_view column_header;
  std::string_view title;
  int line = 0;  // the next screen row or printer line

  void Header() {
    if (to_printer) {
      screen::CheckPrinterReady();
      platform::PrinterWriteLn(CentredIn80(title));
      platform::PrinterWriteLn(CentredIn80(DateAndTime(platform::Now())));
      platform::PrinterWriteLn();
      platform::PrinterWriteLn(column_header);
      platform::PrinterWriteLn();
      line = kPrinterHeaderLines + 1;
      return;
    }
    int normal = screen::Attr().normal;
    screen::FillBox(1, 1, 25, 80, normal, ' ');
    screen::WriteCentred(1, 40, 40, normal, title);
    screen::WriteCentred(2, 40, 40, normal, column_header);
    screen::WriteCentred(3, 40, 40, normal, std::string(78, static_cast<char>(kDoubleLine)));
    line = kScreenFirstRow;
  }

  // The page break comes before an entry, not after one, so a list that exactly fills a page does
  // not start an empty one.
  void Line(const Entry& e) {
    if (to_printer) {
      if (line > kPrinterLastLine) {
        platform::PrinterWrite("\f");
        Header();
      }
      platform::PrinterWriteLn(PrinterListLine(v, e));
    } else {
      if (line > kScreenLastRow) {
        Pause();
        Header();
      }
      screen::WriteAt(line, 1, screen::Attr().normal, ScreenListLine(v, e));
    }
    ++line;
  }

  static void Pause() {
    screen::WriteCentred(24, 40, 40, screen::Attr().normal, kPressAnyKey);
    platform::ReadKey();
  }

  // The form feed goes first, so the last printed page is complete before the wait for a key.
  void End(bool pause, bool form_feed) {
    if (form_feed) platform::PrinterWrite("\f");
    if (pause) Pause();
  }
};

void WriteIfInUse(ListWriter& w, int32_t n, std::array<uint8_t, shell::kPickedRecordLength>& buf) {
  // The buffer is shared by all reads of a list; clearing it keeps bytes of the record before from
  // showing up in this one.
  buf.fill(0);
  store::GetRec(DataOf(w.v), n, buf.data());
  if (catalog::IsRecordInUse(buf.data())) w.Line(catalog::LoadCodeEntry(w.v.kind, buf.data()));
}

void Output(const CodeTableVariant& v, const std::array<bool, kListOptionCount>& on) {
  bool screen_chosen = on[kScreenOutput];
  bool printer_chosen = on[kPrinterOutput];
  // A list with neither output chosen goes to the screen, paged, under the
  // printer's column header.
  bool pause_at_end = screen_chosen || !printer_chosen;
  // With both outputs chosen, entries go to the printer, and the cleared screen shows only the
  // closing prompt. Printer alone ends without a pause.
  ListWriter w{v, printer_chosen, printer_chosen || !screen_chosen ? v.printer_header : v.screen_header, {}, 0};
  if (screen_chosen) screen::FillBox(1, 1, 25, 80, screen::Attr().normal, ' ');
  std::array<uint8_t, shell::kPickedRecordLength> buf{};
  if (on[kSortByCode] || on[kSortByName]) {
    // When both sorts are chosen, the code order is used and a single sorted list is written. An
    // unsorted list can still follow it.
    bool by_code = on[kSortByCode];
    store::IndexFile& index = by_code ? CodesOf(v) : NamesOf(v);
    w.title = v.list_titles[by_code ? 0 : 1];
    // Starts the walk at the first key, wherever earlier use of this index had left its position.
    store::ResetIndexPosition(index);
    w.Header();
    int32_t n = 0;
    std::string key;
    while (store::NextKey(index, n, key)) WriteIfInUse(w, n, buf);
    w.End(pause_at_end, printer_chosen);
  }
  if (on[kUnsorted]) {
    w.title = v.list_titles[2];
    w.Header();
    // Record 0 is passed over and the count itself is not reached: a RecordCount of 5 reads
    // records 1 to 4.
    for (int32_t n = 1; n < store::RecordCount(DataOf(v)); ++n) WriteIfInUse(w, n, buf);
    w.End(pause_at_end, printer_chosen);
  }
}

// Up, Down, Left, Right and Enter move between the options.
screen::Key MoveKey(screen::Key key) {
  namespace scan = screen::scan;
  bool moves = key == screen::ExtendedKey(scan::kUp) || key == screen::ExtendedKey(scan::kDown) ||
               key == screen::ExtendedKey(scan::kLeft) || key == screen::ExtendedKey(scan::kRight) ||
               key == screen::kEnterKey;
  // Other keys, F5 among them, are replaced by a default Key before NextField sees them.
  return moves ? key : screen::Key();
}

}  // namespace

std::string_view StatusText(uint8_t status) { return status != 0 ? " Active" : "Inactive"; }

std::string ScreenListLine(const CodeTableVariant& v, const Entry& e) {
  std::string line;
  PutAt(line, 1, RightAligned(std::to_string(e.code), 5));
  if (v.kind == catalog::CodeTableKind::kJournals) {
    PutAt(line, 7, Padded(e.name, 20));
    PutAt(line, 29, Padded(e.full_name, 40));
  } else {
    // Key texts are cut to 18 characters, the width of their entry field.
    std::string name = v.kind == catalog::CodeTableKind::kKeys ? e.name.substr(0, 18) : e.name;
    PutAt(line, 19, Padded(name, 25));
  }
  // Written last at a fixed column, so an overlong name cannot push the status aside.
  PutAt(line, 72, StatusText(e.status));
  return line;
}

std::string PrinterListLine(const CodeTableVariant& v, const Entry& e) {
  std::string code = RightAligned(std::to_string(e.code), 5);
  // " Active" is one character shorter than "Inactive"; aligning both to 8 makes their ends line
  // up.
  std::string status = RightAligned(std::string(StatusText(e.status)), 8);
  if (v.kind == catalog::CodeTableKind::kJournals) {
    return code + "  " + Padded(e.name, 22) + Padded(e.full_name, 45) + status;
  }
  return "     " + code + "     " + Padded(e.name, 50) + status;
}

std::string DateAndTime(const platform::DateTime& t) {
  char buf[40];
  // The remainders keep every part to two digits, so 2005 prints as 05 and the text stays at 21
  // characters, well within the buffer.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d     %02d:%02d:%02d", t.month % 100, t.day % 100, t.year % 100,
                t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

screen::ScreenEnd ListEntries(const CodeTableVariant& v) {
  const screen::Attributes& a = screen::Attr();
  const int first = OptionField(v, kSortByCode);
  const int last = OptionField(v, kPrinterOutput);
  // Each pass draws a fresh form with nothing chosen, so after a list the user starts over until
  // Esc or F1 leaves.
  for (;;) {
    WriteToolScreen(v, v.list_title);
    for (int i = first; i <= last; ++i) screen::DrawField(v.fields[static_cast<size_t>(i)].field);
    // The options chosen, shown in the selection attribute. The choice is kept
    // here as well as in the colour: with colours whose selection attribute
    // equals the normal one, the colour alone would mark every option chosen.
    std::array<bool, kListOptionCount> on{};
    int current = first;
    screen::Key key;
    for (;;) {
      const FormField& f = v.fields[static_cast<size_t>(current)];
      const screen::FieldDescriptor& d = f.field;
      // The editor gets a copy of the label, so the field's own text is still there to be written
      // back.
      std::string text = d.label.str();
      key = screen::InputField(text, d, kListHint, f.help, kNothingTyped);
      // Ctrl+Backspace blanks the label while the option is edited: it is put back.
      screen::WriteAt(d.input_row, d.input_col, -1, d.label.view());
      if (key == screen::ExtendedKey(screen::scan::kF5)) {
        // The position counted from the first option is the index into `on`. The options must
        // therefore stand in v.fields in the order of their constants.
        bool& chosen = on[static_cast<size_t>(current - first)];
        chosen = !chosen;
        screen::SetBoxAttribute(d.input_row, d.input_col, 1, d.input_width, chosen ? a.selection : a.normal);
      } else if (key == screen::ExtendedKey(screen::scan::kF1)) {
        return screen::ScreenEnd::kToMenu;
      } else if ((key == screen::ExtendedKey(screen::scan::kF10)) || (key == screen::kEscKey)) {
        break;
      }
      screen::NextField(MoveKey(key), current, first, last);
    }
    // F10 and Esc both leave the inner loop; only F10 goes on to the listing.
    if (key != screen::ExtendedKey(screen::scan::kF10)) return screen::ScreenEnd::kBack;
    Output(v, on);
  }
}

}  // namespace quillutil
