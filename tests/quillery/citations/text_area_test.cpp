#include "quillery/citations/text_area.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/platform/backend.h"
#include "core/platform/console.h"
#include "core/platform/machine.h"

namespace {

using citations::TextBuffer;
using screen::ExtendedKey;
namespace scan = platform::scan;

constexpr int kTop = 13;

void Start(const std::string& keys) {
  platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(platform::ParseKeyScript(keys)));
  platform::ResetConsole();
  for (int r = 1; r <= platform::Rows(); ++r) {
    for (int c = 1; c <= platform::Columns(); ++c) platform::PutCell(r, c, ' ', 7);
  }
}

// Row text without its trailing blanks.
std::string Row(int row) {
  std::string s = platform::RowText(row);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

void PutRow(int row, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) platform::PutCell(row, static_cast<int>(i) + 1, text[i], 7);
}

std::string TextOf(const TextBuffer& b) {
  std::string s;
  for (uint8_t c : b) {
    if (c == citations::kTextEnd) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

bool OnlyEndAfter(const TextBuffer& b, size_t length) {
  for (size_t i = length; i < b.size(); ++i) {
    if (b[i] != citations::kTextEnd) return false;
  }
  return true;
}

TextBuffer BufferOf(const std::string& s) {
  TextBuffer b;
  b.fill(citations::kTextEnd);
  for (size_t i = 0; i < s.size() && i < b.size(); ++i) b[i] = static_cast<uint8_t>(s[i]);
  return b;
}

TEST(EditTextArea, WordReachingColumn80MovesWholeToNextRow) {
  std::string first = std::string(70, 'x') + " wordy ";  // 77 cells
  Start("\"" + first + "reach\" \" more\" Enter Enter");
  EXPECT_EQ(citations::EditTextArea(kTop, 3), 13);
  EXPECT_EQ(Row(kTop), std::string(70, 'x') + " wordy");
  EXPECT_EQ(Row(kTop + 1), "reach more");
  EXPECT_EQ(platform::CellChar(kTop, 80), ' ');
}

TEST(EditTextArea, InsertPushesLastWordDownAndOverwriteReplaces) {
  Start("Right Right Right \"new \" Ins \"OLD\" F10");
  PutRow(kTop, "abc " + std::string(70, 'y') + " tail");  // 79 cells
  PutRow(kTop + 1, "next row");
  EXPECT_EQ(citations::EditTextArea(kTop, 3), ExtendedKey(scan::kF10));
  // "new " went in before the row's last word, which moved on with a blank
  // before the next row's own text; then OLD overwrote three cells.
  EXPECT_EQ(Row(kTop), "abcnew OLD" + std::string(67, 'y'));
  EXPECT_EQ(Row(kTop + 1), "tail next row");
}

TEST(EditTextArea, FilledLastCellEndsWithItsOwnResult) {
  // The typed D has the character code of F10's scan code; the editor must
  // say that the area filled up, not hand back 68.
  std::string last = std::string(74, 'w') + " abcd";  // 79 cells
  Start("Down Down Home D");
  PutRow(kTop + 2, last);
  EXPECT_EQ(citations::EditTextArea(kTop, 3), citations::kAreaFilled);
  EXPECT_EQ(Row(kTop + 2), "D" + last);
  EXPECT_EQ(platform::CellChar(kTop + 2, 80), 'd');
}

TEST(EditTextArea, TypingThatWouldPushTextOutOfTheAreaIsRefused) {
  std::string row1 = std::string(70, 'a') + " bbbbbbbb";                 // 79 cells
  std::string row2 = std::string(60, 'c') + " " + std::string(15, 'd');  // 76 cells
  Start("Q End Left Bksp F10");
  PutRow(kTop, row1);
  PutRow(kTop + 1, row2);
  EXPECT_EQ(citations::EditTextArea(kTop, 2), ExtendedKey(scan::kF10));
  // Q would have pushed bbbbbbbb into a row with room for three cells: not
  // typed. Backspace from column 79 then removed the last b.
  EXPECT_EQ(Row(kTop), std::string(70, 'a') + " bbbbbbb");
  EXPECT_EQ(Row(kTop + 1), row2);
}

TEST(EditTextArea, EscBlanksTheWholeAreaAndNothingIsReadBack) {
  Start("\"some text\" Esc");
  PutRow(kTop + 2, "old third row");
  PutRow(kTop + 3, "outside");
  EXPECT_EQ(citations::EditTextArea(kTop, 3), 27);
  for (int r = kTop; r < kTop + 3; ++r) EXPECT_EQ(Row(r), "") << "row " << r;
  EXPECT_EQ(Row(kTop + 3), "outside");
  TextBuffer b;
  citations::ReadTextArea(b, false, kTop, 3);
  EXPECT_EQ(b[0], citations::kTextEnd);
}

TEST(EditTextArea, EndingKeysAndWhetherBlankRunsCollapse) {
  struct Case {
    const char* keys;
    screen::Key code;
    bool collapsed;
  } cases[] = {
      {"F10", ExtendedKey(scan::kF10), true},    {"F5", ExtendedKey(scan::kF5), true},
      {"Up", ExtendedKey(scan::kUp), true},      {"Down Down Down", ExtendedKey(scan::kDown), true},
      {"Enter Enter Enter", 13, true},           {"PgUp", ExtendedKey(scan::kPgUp), false},
      {"PgDn", ExtendedKey(scan::kPgDn), false}, {"F9 F1 Tab F10", ExtendedKey(scan::kF10), true},
  };
  for (const Case& c : cases) {
    Start(c.keys);
    PutRow(kTop, "one   two");
    EXPECT_EQ(citations::EditTextArea(kTop, 3), c.code) << c.keys;
    EXPECT_EQ(Row(kTop), c.collapsed ? "one two" : "one   two") << c.keys;
  }
}

TEST(EditTextArea, TwoTypedBlanksLeaveOne) {
  Start("one Space Space two F10");
  citations::EditTextArea(kTop, 5);
  EXPECT_EQ(Row(kTop), "one two");
}

TEST(EditTextArea, BackspaceAtColumnOneJoinsAWordEndingInColumn79) {
  // Row 1 ends in column 79, so the blank between abcd and efg is column 80:
  // deleting it joins the two words, which then move on together.
  std::string row1 = std::string(74, 'x') + " abcd";
  Start("Down Bksp - F10");
  PutRow(kTop, row1);
  PutRow(kTop + 1, "efg rest");
  citations::EditTextArea(kTop, 3);
  EXPECT_EQ(Row(kTop), std::string(74, 'x'));
  EXPECT_EQ(Row(kTop + 1), "abcd-efg rest");
}

TEST(EditTextArea, BackspaceAtColumnOneWithRoomAboveLeavesTheText) {
  Start("Down Bksp ! F10");
  PutRow(kTop, "hello");
  PutRow(kTop + 1, "world");
  citations::EditTextArea(kTop, 3);
  // The cursor went to column 80 of the row above; the ! typed there is a new
  // word and moves on to the next row.
  EXPECT_EQ(Row(kTop), "hello");
  EXPECT_EQ(Row(kTop + 1), "! world");
}

TEST(EditTextArea, WordLongerThanARowKeepsItsOrderAcrossRows) {
  std::string word(85, 'z');
  Start("\"" + word + "\" \" end\" Home Del F10");
  citations::EditTextArea(kTop, 3);
  // Del on the second row removed one z; the long word stays whole.
  EXPECT_EQ(Row(kTop), std::string(80, 'z'));
  EXPECT_EQ(Row(kTop + 1), std::string(4, 'z') + " end");
  TextBuffer b;
  citations::ReadTextArea(b, true, kTop, 3);
  EXPECT_EQ(TextOf(b), std::string(84, 'z') + " end");
}

TEST(EditTextArea, CursorKeysMoveWithinTheArea) {
  // Ctrl+Left from the end goes to "two"; Ctrl+Home and End reach the corners
  // of the top row; Left from column 1 of row 2 goes to column 80 of row 1.
  Start("\"one two\" CtrlLeft X CtrlHome Y End Down Home Left Z F10");
  citations::EditTextArea(kTop, 3);
  EXPECT_EQ(Row(kTop), "Yone Xtwo");
  EXPECT_EQ(Row(kTop + 1), "Z");
}

TEST(EditTextArea, BlankRestKeyClearsThroughColumn78ThenReflows) {
  std::vector<platform::KeyEvent> keys = platform::ParseKeyScript("Right Right Right Right");
  keys.push_back(platform::Extended(166));
  keys.push_back(platform::Extended(scan::kF10));
  platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(keys));
  platform::ResetConsole();
  std::string row = "abc def ghi";
  row.resize(78, ' ');
  PutRow(kTop, row + "yz");
  EXPECT_EQ(citations::EditTextArea(kTop, 3), ExtendedKey(scan::kF10));
  EXPECT_EQ(Row(kTop), "abc");
  EXPECT_EQ(Row(kTop + 1), "yz");
}

TEST(ReadTextArea, TitleRowsWithoutCollapsing) {
  Start("");
  PutRow(kTop, "A");
  TextBuffer b;
  citations::ReadTextArea(b, false, kTop, 3);
  EXPECT_EQ(TextOf(b), "A");
  EXPECT_TRUE(OnlyEndAfter(b, 1));

  PutRow(kTop + 2, "line three");
  citations::ReadTextArea(b, false, kTop, 3);
  EXPECT_EQ(TextOf(b), "A" + std::string(159, ' ') + "line three");
}

TEST(ReadTextArea, CollapsingJoinsRowsWithSingleBlanks) {
  Start("");
  PutRow(kTop, "one  two");
  PutRow(kTop + 1, "three");
  TextBuffer b;
  citations::ReadTextArea(b, true, kTop, 5);
  EXPECT_EQ(TextOf(b), "one two three");
  EXPECT_TRUE(OnlyEndAfter(b, 13));
  citations::ReadTextArea(b, false, kTop, 5);
  EXPECT_EQ(TextOf(b), "one  two" + std::string(72, ' ') + "three");
}

TEST(ShowText, FourHundredCharactersWrapAtColumn80InOrder) {
  std::string text;
  for (int i = 0; text.size() < 400; ++i) {
    text += std::string(1 + i % 9, static_cast<char>('a' + i % 26));
    text += ' ';
  }
  text.resize(400);
  Start("");
  platform::Console().text_attr = 0x1E;
  citations::ShowText(BufferOf(text), kTop, 5);
  for (int r = kTop; r < kTop + 5; ++r) {
    EXPECT_EQ(platform::CellChar(r, 80), ' ') << "row " << r;
    EXPECT_GE(Row(r).size(), 70u) << "row " << r;
    EXPECT_EQ(platform::CellAttr(r, 1), 0x1E) << "row " << r;
  }
  EXPECT_EQ(Row(kTop + 5), "");
  // What is shown is the text's beginning, in order; it stops where the last
  // cell would have been written.
  TextBuffer back;
  citations::ReadTextArea(back, true, kTop, 5);
  std::string shown = TextOf(back);
  ASSERT_LT(shown.size(), text.size());
  EXPECT_EQ(text.substr(0, shown.size()), shown);
  EXPECT_EQ(platform::CellChar(kTop + 4, 79), static_cast<uint8_t>(shown.back()));
}

TEST(ShowText, CarriageReturnStartsARowAndOtherControlsArePassedOver) {
  Start("");
  citations::ShowText(BufferOf("ab\x01"
                               "c\rdef"),
                      kTop, 3);
  EXPECT_EQ(Row(kTop), "abc");
  EXPECT_EQ(Row(kTop + 1), "def");
}

TEST(ShowText, EditedNotesRoundTrip) {
  Start("F10");
  std::string notes =
      "First words of a note that runs on, with enough words to wrap over the end of "
      "the first row and into the second one.";
  citations::ShowText(BufferOf(notes), kTop, 5);
  citations::EditTextArea(kTop, 5);
  TextBuffer b;
  citations::ReadTextArea(b, true, kTop, 5);
  EXPECT_EQ(TextOf(b), notes);
}

}  // namespace
