// The line editor and the form fields built on it.
//
// EditLine edits one string in place on the screen: typing overwrites (there
// is no insert mode), and any key it does not handle ends the editing and is
// returned. InputField wraps it for one field of a form: help lines, key-hint
// line, highlighting. Forms are tables of FieldDescriptors; their validation
// and records belong to the modules that own them.
//
// Requires: the attributes (attributes.h) set by the shell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/pstring.h"
#include "core/screen/keys.h"

namespace screen {

// Field flags.
constexpr uint8_t kSelectionItem = 1;  // no placeholder drawn; the value blinks while edited
constexpr uint8_t kRequiredField = 2;  // the form does not let the user leave the field empty

// Editor options.
constexpr uint8_t kUpperCase = 2;        // typed letters a to z become upper case
constexpr uint8_t kFinishWhenFull = 32;  // end with Enter once the value reaches the width
constexpr uint8_t kShowValue = 128;      // show and keep the current value instead of emptying it

// The general text character set of most text fields, and the numeric one.
inline constexpr std::string_view kGeneralText =
    " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.,0123456789*_-:;?'()/\\%&#=+";
inline constexpr std::string_view kNumericText = "0123456789 _";

struct FieldDescriptor {
  uint8_t label_col = 0;
  uint8_t label_row = 0;
  platform::PString<35> label;
  uint8_t input_col = 0;
  uint8_t input_row = 0;
  uint8_t input_width = 0;  // maximum length of the value
  uint8_t charset = 0;      // the form maps it to an allowed-character string
  uint8_t help = 0;         // the form maps it to up to three help lines
  uint8_t validation = 0;   // the form's validation routine switches on it
  uint8_t flags = 0;        // kSelectionItem, kRequiredField
  uint8_t options = 0;      // editor options for EditLine
};

using HelpLines = std::array<std::string_view, 3>;

// Edits the value at (row, col) within width cells and returns the key that
// ended the editing. An empty
// allowed string allows every printable character (32 to 126). With
// end_on_left_right (selection items), Left and Right end the editing too.
// The cursor is shown where typing goes while the line is edited; its shape
// (shown or hidden) is put back when the editing ends.
Key EditLine(std::string_view allowed, std::string& value, int attr, int row, int col, int width, int options,
             bool end_on_left_right = false);

template <int N>
Key EditLine(std::string_view allowed, platform::PString<N>& value, int attr, int row, int col, int width, int options,
             bool end_on_left_right = false) {
  std::string s = value.str();
  Key key = EditLine(allowed, s, attr, row, col, width, options, end_on_left_right);
  value = s;
  return key;
}

// One form field: clears rows 19 to 23, shows the help lines and the key-hint
// line, edits the value at the field's input position in the highlight
// attribute (blinking for a selection item) with the descriptor's editor
// options, and puts the field's colour back. Returns the key.
Key InputField(std::string& value, const FieldDescriptor& field, std::string_view hint, const HelpLines& help,
               std::string_view allowed);

template <int N>
Key InputField(platform::PString<N>& value, const FieldDescriptor& field, std::string_view hint, const HelpLines& help,
               std::string_view allowed) {
  std::string s = value.str();
  Key key = InputField(s, field, hint, help, allowed);
  value = s;
  return key;
}

// The label in the normal attribute, and unless it is a selection item a
// placeholder of underscores as wide as the input.
void DrawField(const FieldDescriptor& field);

// Up or Left: previous field, wrapping from first to last; Down, Right or
// Enter: next field, wrapping from last to first; other keys: unchanged.
void NextField(Key key, int& index, int first, int last);

// Lays out a key-hint line (pieces separated by two blanks, spread evenly) on
// row 25 in the normal attribute.
void ShowHintLine(std::string_view text);
// The line laid out as ShowHintLine writes it: 80 characters.
std::string LayOutHintLine(std::string_view text);

// Each non-empty line centred on column 40 at rows 21, 22 and 23.
void ShowHelpLines(const HelpLines& help);

}  // namespace screen
