/*
 * Edits text in place on the screen and builds form fields on that. InputField prepares the help
 * rows and the hint line, has EditLine change the value, then restores the field's colour and
 * returns the key that ended the edit, which NextField can turn into a move to another field.
 * EditLine changes the string and the screen cells side by side, so each editing step must update
 * both.
 */
#include "core/screen/fields.h"

#include <algorithm>

#include "core/platform/keyboard.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/keys.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"

namespace screen {

namespace {

constexpr int kMaxHintPieces = 10;
constexpr int kMaxHintPiece = 25;
constexpr int kBlinkBit = 128;

// With show false the value is emptied, which serves both an edit begun without kShowValue and
// Ctrl+Backspace. The cells are blanked first, so that nothing of a longer text or of the
// underscores stays behind a short value.
void StartOver(std::string& value, int& pos, int attr, int row, int col, int width, bool show) {
  pos = 1;
  FillBox(row, col, 1, width, attr, ' ');
  if (show) {
    WriteAt(row, col, attr, std::string_view(value).substr(0, static_cast<size_t>(std::max(width, 0))));
  } else {
    value.clear();
  }
}

bool Allowed(std::string_view allowed, uint8_t ch) {
  return allowed.empty() || allowed.find(static_cast<char>(ch)) != std::string_view::npos;
}

// Shows the cursor for the life of an edit and puts its shape back after.
class ShownCursor {
 public:
  // The shape is saved before ShowCursor changes it, and the destructor puts it back on every
  // return path of EditLine.
  ShownCursor() : saved_(platform::M().bios.cursor_type) { ShowCursor(); }
  ~ShownCursor() { platform::M().bios.cursor_type = saved_; }
  ShownCursor(const ShownCursor&) = delete;
  ShownCursor& operator=(const ShownCursor&) = delete;

 private:
  uint16_t saved_;
};

}  // namespace

Key EditLine(std::string_view allowed, std::string& value, int attr, int row, int col, int width, int options,
             bool end_on_left_right) {
  ShownCursor cursor;
  // The position counts from 1 and stays between 1 and length + 1, where the next character is
  // appended.
  int pos = 1;
  StartOver(value, pos, attr, row, col, width, (options & kShowValue) != 0);
  for (;;) {
    SetCursor(row, col + pos - 1);
    platform::KeyEvent key = platform::ReadKey();
    int length = static_cast<int>(value.size());
    if (key.extended) {
      switch (key.scan) {
        case scan::kHome:
          pos = 1;
          break;
        case scan::kEnd:
          pos = length + 1;
          break;
        case scan::kRight:
          if (end_on_left_right) return ExtendedKey(key.scan);
          if (pos <= length) pos++;
          break;
        case scan::kLeft:
          if (end_on_left_right) return ExtendedKey(key.scan);
          if (pos > 1) pos--;
          break;
        default:
          return ExtendedKey(key.scan);
      }
      continue;
    }
    uint8_t ch = key.ch;
    if (ch >= 32 && ch <= 126) {
      if ((options & kUpperCase) && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
      // The upper-casing comes first, so a set that holds only capitals still accepts a typed
      // small letter. At pos = width + 1 the field is full and the character is dropped.
      if (!Allowed(allowed, ch) || pos > width) continue;
      // Appending grows the string by one: with "AB" and pos 3 it becomes three long, and index 2
      // is then written.
      if (pos > length) {
        value.resize(static_cast<size_t>(pos), ' ');
      }
      value[static_cast<size_t>(pos - 1)] = static_cast<char>(ch);
      WriteAt(row, col + pos - 1, attr, std::string_view(reinterpret_cast<const char*>(&ch), 1));
      pos++;
      // Overwriting the last cell of a full value ends the edit as well, not only filling it for
      // the first time.
      if (pos > width && (options & kFinishWhenFull)) return kEnterKey;
    } else if (ch == kBackspaceKey) {
      if (pos <= 1) continue;
      pos--;
      if (pos <= length) value.erase(static_cast<size_t>(pos - 1), 1);
      // Closes the gap by copying each cell from its right neighbour. With width 5, "ABCD" and pos
      // 3, B is erased, the second to fourth cells take over their neighbours, and the fifth,
      // which has none inside the field, is blanked below.
      for (int c = col + pos - 1; c < col + width - 1; ++c) {
        platform::PutCell(row, c, platform::CellChar(row, c + 1), platform::CellAttr(row, c + 1));
      }
      FillBox(row, col + width - 1, 1, 1, attr, ' ');
    } else if (ch == kCtrlBackspaceKey) {
      StartOver(value, pos, attr, row, col, width, false);
    } else {
      // Enter, Esc and other control keys end the edit with the changes kept in value; a caller
      // that wants Esc to cancel must keep the old text itself.
      return Key(int{ch});
    }
  }
}

Key InputField(std::string& value, const FieldDescriptor& field, std::string_view hint, const HelpLines& help,
               std::string_view allowed) {
  const Attributes& a = Attr();
  ShowCursor();
  // Needed before ShowHelpLines, which skips empty lines and would leave an earlier field's help
  // standing there.
  FillBox(19, 1, 5, 80, a.normal, ' ');
  ShowHelpLines(help);
  ShowHintLine(hint);
  // Must be read before EditLine fills the field with its own attribute. This call takes the
  // column first, unlike the drawing calls around it.
  uint8_t remembered = ReadScreenAttribute(field.input_col, field.input_row);
  bool selection = (field.flags & kSelectionItem) != 0;
  int attr = selection ? (a.highlight | kBlinkBit) : a.highlight;
  Key key =
      EditLine(allowed, value, attr, field.input_row, field.input_col, field.input_width, field.options, selection);
  SetBoxAttribute(field.input_row, field.input_col, 1, field.input_width, remembered);
  HideCursor();
  return key;
}

void DrawField(const FieldDescriptor& field) {
  int normal = Attr().normal;
  WriteAt(field.label_row, field.label_col, normal, field.label.view());
  if (!(field.flags & kSelectionItem)) {
    WriteAt(field.input_row, field.input_col, normal, std::string(field.input_width, '_'));
  }
}

void NextField(Key key, int& index, int first, int last) {
  if (key == ExtendedKey(scan::kUp) || key == ExtendedKey(scan::kLeft)) {
    index = index <= first ? last : index - 1;
  } else if (key == ExtendedKey(scan::kDown) || key == ExtendedKey(scan::kRight) || key == kEnterKey) {
    index = index >= last ? first : index + 1;
  }
}

std::string LayOutHintLine(std::string_view text) {
  std::vector<std::string> pieces = SplitLines(text, kMaxHintPieces, kMaxHintPiece);
  int total = 0;
  for (const std::string& p : pieces) total += static_cast<int>(p.size());
  // The blanks left over are shared among the gaps before, between and after the pieces. Three
  // pieces of 30 characters in all give (78 - 30) / 4 = 12; with the leading blank that makes 79,
  // and the resize below pads to 80 or cuts a longer line.
  int gap = std::max(0, (78 - total) / (static_cast<int>(pieces.size()) + 1));
  std::string line = " ";
  for (const std::string& p : pieces) {
    line.append(static_cast<size_t>(gap), ' ');
    line += p;
  }
  line.append(static_cast<size_t>(gap), ' ');
  line.resize(80, ' ');
  return line;
}

void ShowHintLine(std::string_view text) { WriteAt(25, 1, Attr().normal, LayOutHintLine(text)); }

void ShowHelpLines(const HelpLines& help) {
  for (int i = 0; i < 3; ++i) {
    if (!help[static_cast<size_t>(i)].empty())
      WriteCentred(21 + i, 40, 40, Attr().normal, help[static_cast<size_t>(i)]);
  }
}

}  // namespace screen
