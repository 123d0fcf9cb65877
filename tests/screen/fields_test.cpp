/*
 * Runs the field editor with scripted keys and reads the outcome back from the cells of the
 * simulated screen. Tests on ScreenTest call Start first, since it builds a new machine and resets
 * the attributes; colours and background cells set before it would be lost. What is visible only
 * during editing is read from backend_->shots, the screens copied at each blocking key read. The
 * tests of field order and hint line layout compute on plain values and need no machine.
 */
#include "core/screen/fields.h"

#include "core/platform/keyboard.h"
#include "core/platform/machine.h"
#include "core/screen/keys.h"
#include "core/screen/video.h"
#include "tests/screen/screen_fixture.h"

namespace {

using platform::CellAttr;
using platform::CellChar;
using screen_test::ScreenTest;
using screen_test::ShotAttr;
using screen_test::ShotText;

// One EditLine call: the value, allowed characters and options going in, the key script, and the
// value and ending key expected back. end_on_left_right comes last with a default so that most
// rows can leave it out.
struct EditCase {
  const char* name;
  std::string value;
  std::string allowed;
  int width;
  int options;
  const char* keys;
  std::string want_value;
  screen::Key want_key;
  bool end_on_left_right = false;
};

TEST_F(ScreenTest, EditLineCases) {
  using screen::kFinishWhenFull;
  using screen::kShowValue;
  using screen::kUpperCase;
  // Typing overwrites from position 1, so a b c over WXYZ gives ABCZ, while End first moves behind
  // the Z and the q is appended. In the row with Home, the x typed behind a full field is dropped
  // and does not finish it; 1234567 then replaces seven characters, the H stays, and Esc is still
  // needed to end.
  const EditCase cases[] = {
      {"overwrite keeps the rest", "WXYZ", "", 8, kUpperCase | kShowValue, "a b c Enter", "ABCZ", 13},
      {"End goes past the last character", "WXYZ", "", 8, kUpperCase | kShowValue, "a b c End q Enter", "ABCZQ", 13},
      {"without show the value is emptied", "OLD", "", 8, 0, "Enter", "", 13},
      {"without upper case letters stay", "", "", 8, 0, "\"aB\" Enter", "aB", 13},
      {"character not allowed", "", "ABCDE", 8, 0, "F A f B Enter", "AB", 13},
      {"upper case before the allowed test", "", "ABCDE", 8, kUpperCase, "a f Enter", "A", 13},
      {"empty allowed takes every printable", "", "", 8, 0, "\"~ !\" Enter", "~ !", 13},
      {"beyond the width is ignored", "", "", 3, 0, "\"abcd\" Enter", "abc", 13},
      {"finish when full", "", "", 8, kFinishWhenFull, "\"abcdefgh\"", "abcdefgh", 13},
      {"finish when full after Home", "ABCDEFGH", "", 8, kFinishWhenFull | kShowValue, "End \"x\" Home \"1234567\" Esc",
       "1234567H", 27},
      {"Backspace at position 1 does nothing", "ABC", "", 8, kShowValue, "Bksp Enter", "ABC", 13},
      {"Backspace at the end", "ABC", "", 8, kShowValue, "End Bksp Enter", "AB", 13},
      {"Backspace in the middle", "ABCD", "", 8, kShowValue, "Right Right Bksp x Enter", "AxD", 13},
      {"Ctrl+Backspace starts over", "ABC", "", 8, kShowValue, "End CtrlBksp x Enter", "x", 13},
      {"Right stops after the last character", "AB", "", 8, kShowValue, "Right Right Right Right X Enter", "ABX", 13},
      {"Left stops at position 1", "AB", "", 8, kShowValue, "Left Left X Enter", "XB", 13},
      {"Esc ends", "AB", "", 8, kShowValue, "Esc", "AB", 27},
      {"Tab ends", "", "", 8, 0, "Tab", "", 9},
      {"F10 ends as an extended key", "", "", 8, 0, "F10", "", screen::ExtendedKey(68)},
      {"Up ends", "", "", 8, 0, "Up", "", screen::ExtendedKey(72)},
      {"Del ends", "", "", 8, 0, "Del", "", screen::ExtendedKey(83)},
      {"selection item ends on Right", "AB", "", 2, kShowValue, "Right", "AB", screen::ExtendedKey(77), true},
      {"selection item ends on Left", "AB", "", 2, kShowValue, "Left", "AB", screen::ExtendedKey(75), true},
  };
  for (const EditCase& c : cases) {
    // A new machine for each case keeps cells and unread keys of the previous one out of the
    // checks.
    Start(c.keys);
    std::string value = c.value;
    screen::Key key = screen::EditLine(c.allowed, value, 0x70, 5, 10, c.width, c.options, c.end_on_left_right);
    EXPECT_EQ(value, c.want_value) << c.name;
    EXPECT_EQ(key, c.want_key) << c.name;
    // A key left over would mean that the edit ended too early.
    EXPECT_EQ(backend_->KeysLeft(), 0u) << c.name;
    // The expected cells are cut or padded to the width, because the rest of the field must be
    // blank: AB in a field of 8 is AB and six blanks.
    std::string shown = c.want_value.substr(0, static_cast<size_t>(c.width));
    shown.resize(static_cast<size_t>(c.width), ' ');
    EXPECT_EQ(Text(5, 10, c.width), shown) << c.name << ": the cells show the value";
    EXPECT_EQ(CellAttr(5, 10 + c.width - 1), 0x70) << c.name;
    EXPECT_EQ(CellAttr(5, 10 + c.width), 7) << c.name << ": nothing past the width";
  }
}

TEST_F(ScreenTest, EditLineBlanksTheFieldAndShowsOnlyTheWidth) {
  Start("Enter");
  // The # background shows every cell that the field writes: columns 10 to 13 change, while 9 and
  // 14 must keep theirs. The value is longer than the field and still comes back whole.
  screen::FillBox(5, 1, 1, 80, 7, '#');
  std::string value = "ABCDEFGHIJ";
  screen::EditLine("", value, 0x70, 5, 10, 4, screen::kShowValue);
  EXPECT_EQ(Text(5, 9, 6), "#ABCD#");
  EXPECT_EQ(value, "ABCDEFGHIJ");
}

TEST_F(ScreenTest, EditLineEditsAPString) {
  Start("\"xyz\" Enter");
  // The field has room for five characters but the string holds two, so the z is accepted on
  // screen and lost when the value is stored.
  platform::PString<2> value("ab");
  EXPECT_EQ(screen::EditLine("", value, 0x70, 5, 10, 5, 0), 13);
  EXPECT_EQ(value, "xy") << "cut at the string's maximum";
}

TEST_F(ScreenTest, InputFieldHighlightsEditsAndRestores) {
  Start("F10");
  // The colours are set after Start, which would reset them.
  screen::Attr().normal = 0x07;
  screen::Attr().highlight = 0x70;
  // Rows 19 to 23 are filled so that blanking them for the help lines can be seen.
  screen::FillBox(19, 1, 5, 80, 0x07, '#');
  // Only the first cell of the field gets 0x1E; columns 11 to 15 keep 0x07. The loop at the end
  // expects 0x1E in all six, so the colour put back is the one read from the first cell.
  platform::PutAttr(5, 10, 0x1E);
  screen::FieldDescriptor field;
  field.input_row = 5;
  field.input_col = 10;
  field.input_width = 6;
  field.options = screen::kShowValue | screen::kUpperCase;
  std::string value = "abc";
  screen::Key key = screen::InputField(value, field, "<Esc> to exit  F1 Main Menu", {"", "Help two", "Help three"},
                                       screen::kGeneralText);
  EXPECT_EQ(key, screen::ExtendedKey(68));
  EXPECT_TRUE(key.extended);
  EXPECT_TRUE(platform::CursorHidden());
  // This screen was copied while the field waited for F10. The highlight is gone once InputField
  // returns, so it can be checked only here.
  const std::vector<uint8_t>& editing = backend_->shots.at(0);
  EXPECT_EQ(ShotAttr(editing, 5, 10), 0x70);
  EXPECT_EQ(ShotAttr(editing, 5, 15), 0x70);
  // Upper case applies to typed characters; the starting value keeps its small letters.
  EXPECT_EQ(ShotText(editing, 5, 10, 6), "abc   ");
  EXPECT_EQ(platform::RowText(19), std::string(80, ' '));
  // The first help text is empty, so row 21 is blank, and the other two are centred on rows 22 and
  // 23.
  EXPECT_EQ(platform::RowText(21), std::string(80, ' '));
  EXPECT_EQ(Text(22, 36, 8), "Help two");
  EXPECT_EQ(Text(23, 35, 10), "Help three");
  EXPECT_EQ(platform::RowText(25), screen::LayOutHintLine("<Esc> to exit  F1 Main Menu"));
  for (int c = 10; c <= 15; ++c) EXPECT_EQ(CellAttr(5, c), 0x1E) << "the field's colour comes back, column " << c;
  EXPECT_EQ(Text(5, 10, 3), "abc");
}

TEST_F(ScreenTest, InputFieldSelectionItemBlinksAndEndsOnArrows) {
  Start("x Left");
  screen::Attr().highlight = 0x70;
  screen::FieldDescriptor field;
  field.input_row = 8;
  field.input_col = 26;
  field.input_width = 4;
  // This flag makes Left end the input, where an ordinary field would move its cursor.
  field.flags = screen::kSelectionItem;
  field.options = screen::kShowValue;
  std::string value = "MYDB";
  screen::Key key = screen::InputField(value, field, "", {}, screen::kGeneralText);
  EXPECT_EQ(key, screen::ExtendedKey(75));
  EXPECT_TRUE(key.extended);
  // 128 is the blink bit of a text attribute, so the item shows as 0xF0 while it waits.
  EXPECT_EQ(ShotAttr(backend_->shots.at(0), 8, 26), 0x70 | 128);
  EXPECT_EQ(CellAttr(8, 26), 7);
  EXPECT_EQ(value, "xYDB") << "what is typed changes the value; the caller throws it away";
}

TEST_F(ScreenTest, DrawFieldWritesLabelAndPlaceholder) {
  screen::Attr().normal = 0x1F;
  screen::FieldDescriptor field;
  field.label_row = 4;
  field.label_col = 3;
  field.label = "Name:";
  field.input_row = 4;
  field.input_col = 10;
  field.input_width = 5;
  screen::DrawField(field);
  // The label fills columns 3 to 7 and the underscores 10 to 14, one for each position of the
  // input.
  EXPECT_EQ(Text(4, 3, 13), "Name:  _____ ");
  EXPECT_EQ(CellAttr(4, 3), 0x1F);
  EXPECT_EQ(CellAttr(4, 14), 0x1F);

  // The same descriptor moves to an empty row, so that underscores of the first drawing cannot be
  // mistaken for new ones. A selection item gets none.
  field.label_row = 6;
  field.input_row = 6;
  field.flags = screen::kSelectionItem;
  screen::DrawField(field);
  EXPECT_EQ(Text(6, 3, 13), "Name:        ");
}

TEST(NextField, MovesAndWraps) {
  struct Case {
    screen::Key key;
    int index, want;
  };
  using screen::ExtendedKey;
  // With fields 1 to 5, Up and Left go back and wrap from 1 to 5; Down, Right and Enter go on and
  // wrap from 5 to 1. Other keys leave the index alone.
  const Case cases[] = {
      {ExtendedKey(screen::scan::kUp), 3, 2},
      {ExtendedKey(screen::scan::kUp), 1, 5},
      {ExtendedKey(screen::scan::kLeft), 1, 5},
      {ExtendedKey(screen::scan::kDown), 5, 1},
      {ExtendedKey(screen::scan::kRight), 2, 3},
      {screen::kEnterKey, 5, 1},
      {screen::kEnterKey, 4, 5},
      {ExtendedKey(screen::scan::kF10), 3, 3},
      {screen::kEscKey, 3, 3},
      {ExtendedKey(screen::scan::kPgDn), 3, 3},
      {screen::Key('H'), 3, 3},  // a plain H is not the extended Up (scan code 72)
  };
  for (const Case& c : cases) {
    int index = c.index;
    screen::NextField(c.key, index, 1, 5);
    EXPECT_EQ(index, c.want) << "key " << c.key.code << (c.key.extended ? " (extended)" : "") << " from " << c.index;
  }
}

TEST(HintLine, SpreadsThePieces) {
  std::string line = screen::LayOutHintLine("<Esc> to exit  F1 Main Menu");
  // 14 + 12 characters: gap (78 - 26) div 3 = 17.
  std::string want = " " + std::string(17, ' ') + "<Esc> to exit" + std::string(17, ' ') + "F1 Main Menu";
  // The text and its gaps end at column 60, and blanks fill the line to 80.
  want.resize(80, ' ');
  EXPECT_EQ(line, want);

  line = screen::LayOutHintLine("<Esc> Exit  F1 Menu  F2 Help  F10 Execute");  // 10+7+7+11 = 35: gap 8
  // Four pieces make five gaps: (78 - 35) div 5 = 8. The first piece therefore starts at index 9,
  // and the next gap at index 19.
  EXPECT_EQ(line.substr(0, 23), " " + std::string(8, ' ') + "<Esc> Exit" + std::string(4, ' '));
  EXPECT_EQ(line.substr(19, 15), std::string(8, ' ') + "F1 Menu");
  EXPECT_EQ(line.size(), 80u);

  // Four pieces of 25 need 100 columns, so no gap is left. After the leading blank and three
  // pieces, 76 columns are used and four of the d's fit.
  line = screen::LayOutHintLine(std::string(30, 'a') + "  " + std::string(30, 'b') + "  " + std::string(30, 'c') +
                                "  " + std::string(30, 'd'));
  EXPECT_EQ(line, " " + std::string(25, 'a') + std::string(25, 'b') + std::string(25, 'c') + "dddd")
      << "pieces cut at 25, gap 0, the line cut at 80";
}

TEST_F(ScreenTest, ShowHintLineAndHelpLinesUseTheNormalAttribute) {
  screen::Attr().normal = 0x1E;
  screen::ShowHintLine("<Esc> to exit");
  EXPECT_EQ(platform::RowText(25), screen::LayOutHintLine("<Esc> to exit"));
  EXPECT_EQ(CellAttr(25, 1), 0x1E);
  EXPECT_EQ(CellAttr(25, 80), 0x1E);
  screen::FillBox(21, 1, 3, 80, 7, '#');
  screen::ShowHelpLines({"abcd", "", "xyz"});
  EXPECT_EQ(Text(21, 37, 6), "#abcd#");
  // An empty help text leaves its row as it was, so blanking old help is not done by
  // ShowHelpLines.
  EXPECT_EQ(platform::RowText(22), std::string(80, '#'));
  EXPECT_EQ(Text(23, 39, 3), "xyz");
  EXPECT_EQ(CellAttr(23, 39), 0x1E);
}

}  // namespace
