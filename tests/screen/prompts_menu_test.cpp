/*
 * Feeds key scripts to the question box, the yes/no prompt, the single key wait and the menu, and
 * checks the returned answers together with the cells. Boxes that are closed before the call
 * returns are examined in backend_->shots. A script that runs out throws KeyScriptEnded, which the
 * tests use to show that a routine is still waiting.
 */
#include "core/platform/keyboard.h"
#include "core/platform/machine.h"
#include "core/screen/keys.h"
#include "core/screen/menu.h"
#include "core/screen/prompts.h"
#include "tests/screen/screen_fixture.h"

namespace {

using platform::CellAttr;
using platform::CellChar;
using screen_test::ScreenTest;
using screen_test::ShotAttr;
using screen_test::ShotChar;

// The expected box is given in screen rows and columns counted from 1, and its height and width
// include the frame.
struct QuestionCase {
  const char* name;
  int row;
  std::string text;
  int top, left, height, width;
};

TEST_F(ScreenTest, QuestionBoxSizes) {
  // The width is the longest line, rounded up to even, plus 4, and at least 28: 25 characters give
  // 26 + 4 = 30. The left column is 40 less half the width, here 25. A box too low for its row
  // moves up until its bottom is on row 23, but rows 0 and 23 put it at row 1.
  const QuestionCase cases[] = {
      {"empty text", 12, "", 12, 26, 3, 28},
      {"odd longest rounded up", 12, std::string(25, 'q'), 12, 25, 3, 30},
      {"even longest kept", 12, std::string(26, 'q'), 12, 25, 3, 30},
      {"row 0", 0, "Sure?", 1, 26, 3, 28},
      {"row 23", 23, "Sure?", 1, 26, 3, 28},
      {"two lines moved up", 22, "Line one  Line two", 20, 26, 4, 28},
      {"overlong line cut to fit", 12, std::string(200, 'q'), 12, 1, 3, 78},
  };
  for (const QuestionCase& c : cases) {
    Start("");
    screen::Attr().normal = 0x1E;
    ASSERT_TRUE(screen::OpenQuestion(c.row, c.text)) << c.name;
    int bottom = c.top + c.height - 1, right = c.left + c.width - 1;
    EXPECT_EQ(CellChar(c.top, c.left), 201) << c.name;
    EXPECT_EQ(CellChar(bottom, right), 188) << c.name;
    EXPECT_EQ(CellChar(c.top, right + 1), ' ') << c.name;
    EXPECT_EQ(CellAttr(c.top, c.left), 0x1E) << c.name;
    EXPECT_EQ(CellAttr(c.top + 1, c.left + 1), 0x1E) << c.name;
    EXPECT_EQ(screen::Screen().open_windows, 1) << c.name << ": the window stays open";
    screen::CloseWindow();
  }
  Start("");
  screen::OpenQuestion(12, "Delete it? (Y/N)  Really");
  EXPECT_EQ(Text(13, 32, 16), "Delete it? (Y/N)");  // centred on column 40
  EXPECT_EQ(Text(14, 37, 6), "Really");
}

TEST_F(ScreenTest, AskYesNoAnswers) {
  struct Case {
    const char* keys;
    std::string allowed;
    int options;
    std::string answer;
  };
  const int yes_no = screen::kUpperCase | screen::kFinishWhenFull;
  // x is not in the allowed set and is skipped. Esc, Enter and F1 end the question with an empty
  // answer, so the Y after F1 is not used. Without the upper case option the y comes back as
  // typed.
  const Case cases[] = {
      {"x y", "YN", yes_no, "Y"},  {"n", "YN", yes_no, "N"},   {"Esc", "YN", yes_no, ""},
      {"Enter", "YN", yes_no, ""}, {"F1 Y", "YN", yes_no, ""}, {"y", "YyNn", screen::kFinishWhenFull, "y"},
  };
  for (const Case& c : cases) {
    Start(c.keys);
    screen::Attr().normal = 0x1E;
    std::string answer = screen::AskYesNo("Quit? (Y/N)", 15, 40, c.allowed, c.options);
    EXPECT_EQ(answer, c.answer) << c.keys;
    EXPECT_EQ(screen::Screen().open_windows, 0) << c.keys;
    ASSERT_FALSE(backend_->shots.empty());
    // The one-line box takes rows 12 to 14, directly above the answer on row 15.
    EXPECT_EQ(ShotChar(backend_->shots[0], 12, 26), 201) << "the question at row 12";
    EXPECT_EQ(ShotAttr(backend_->shots[0], 15, 40), 0x1E) << "the answer in the normal attribute";
    EXPECT_EQ(CellChar(12, 26), ' ') << "the box is closed";
  }
  Start("");
  // No heap means no window can be opened. The error box still waits for a key, and the empty
  // script makes that wait throw.
  platform::M().heap.budget = 0;
  EXPECT_THROW(screen::AskYesNo("Quit? (Y/N)", 15, 40), platform::KeyScriptEnded) << "the window error waits";
  Start("x");
  platform::M().heap.budget = 0;
  EXPECT_EQ(screen::AskYesNo("Quit? (Y/N)", 15, 40), "") << "no box: nothing asked";
  EXPECT_EQ(screen::Screen().stack.size(), 0u);
}

TEST_F(ScreenTest, GetKeyWaitsForAKeyOfTheSets) {
  // a and F2 are in neither set and are dropped; reading stops at Enter, which leaves Esc in the
  // script.
  Start("a F2 Enter Esc");
  EXPECT_EQ(screen::GetKey({screen::kEnterKey}, {}), screen::Key(screen::kEnterKey));
  EXPECT_EQ(backend_->KeysLeft(), 1u);
  Start("Enter a F3 F2");
  EXPECT_EQ(screen::GetKey({'b'}, {screen::scan::kF2, screen::scan::kF10}), screen::ExtendedKey(screen::scan::kF2));
  // The extended Right and the letter M share the code 77, so the comparison must include the
  // extended flag.
  Start("Right M");
  EXPECT_EQ(screen::GetKey({'M'}, {}), screen::Key('M')) << "a plain M is not the extended Right";
}

TEST_F(ScreenTest, BeepPlaysEightTones) {
  screen::Beep();
  std::vector<screen_test::Tone> want;
  for (int hz = 400; hz <= 1100; hz += 100) want.push_back({hz, 10});
  EXPECT_EQ(backend_->tones, want);
}

screen::MenuRecord MainMenu() {
  screen::MenuRecord m;
  m.item_count = 8;
  m.width = 32;
  const char* items[] = {
      "Pick a Database",          "Subject Entry/ Edit/ Delete", "Citation Entry/ Edit/ Delete", "Extended Search",
      "Import from Grateful Med", "Make a New Database",         "Generate File/Printer Format", "Quit, Return To DOS"};
  // One letter for each item, in the order of the items array.
  const char hot[] = "PSCEIMGQ";
  for (int i = 0; i < 8; ++i) {
    m.items[static_cast<size_t>(i)] = items[i];
    m.hot_letters[static_cast<size_t>(i)] = static_cast<uint8_t>(hot[i]);
  }
  m.title1 = "Nimbrel Quillery System";
  m.title2 = "Version 3.00";
  m.hint = "Use arrow keys or enter number or first letter of selection";
  m.key_hint = "<Esc> to Exit";
  return m;
}

TEST_F(ScreenTest, MenuIsDrawnInPlace) {
  Start("Esc");
  screen::Attr().normal = 0x07;
  screen::Attr().highlight = 0x70;
  // Esc leaves the drawn menu on screen, so the cells can be read after the return.
  EXPECT_EQ(screen::RunMenu(MainMenu()), screen::Key(screen::kEscKey));
  EXPECT_EQ(Text(3, 29, 23), "Nimbrel Quillery System");  // centred on column 40
  EXPECT_EQ(Text(4, 34, 12), "Version 3.00");
  EXPECT_EQ(Text(9, 22, 18), "1) Pick a Database");  // column (80 - 32 - 4) div 2 = 22, rows 9 to 16
  EXPECT_EQ(Text(16, 22, 22), "8) Quit, Return To DOS");
  EXPECT_EQ(platform::RowText(17), std::string(80, ' '));
  EXPECT_EQ(Text(22, 11, 59), "Use arrow keys or enter number or first letter of selection");
  EXPECT_EQ(platform::RowText(25), screen::LayOutHintLine("<Esc> to Exit"));
  EXPECT_EQ(CellAttr(9, 21), 0x07);
  EXPECT_EQ(CellAttr(9, 22), 0x70);
  // Item 1 has 15 characters and its number takes 3 more, so the highlight covers columns 22 to
  // 39.
  EXPECT_EQ(CellAttr(9, 39), 0x70) << "highlight is text length + 3 wide";
  EXPECT_EQ(CellAttr(9, 40), 0x07);
  EXPECT_EQ(CellAttr(10, 22), 0x07);
}

TEST_F(ScreenTest, MenuKeys) {
  struct Case {
    const char* keys;
    int key;
    bool extended;
    int highlighted;  // item highlighted at the end
  };
  // A digit or hot letter returns the item's digit without moving the highlight, so q gives 8
  // while item 1 stays lit. Digits beyond the items and other unknown keys are ignored. Up from
  // item 1 and Down from item 8 wrap round. F1 and Esc end the menu with the key itself; code 0
  // marks a script that ran out with the menu still open.
  const Case cases[] = {
      {"9 0 8", '8', false, 1},
      {"q", '8', false, 1},
      {"c", '3', false, 1},
      {"x Z Enter", '1', false, 1},
      {"Up", 0, false, 8},
      {"Up Enter", '8', false, 8},
      {"Down Down Enter", '3', false, 3},
      {"End Down Enter", '1', false, 1},
      {"End Home Enter", '1', false, 1},
      {"End Up Enter", '7', false, 7},
      {"PgDn F2 Enter", '1', false, 1},
      {"Down F1", screen::scan::kF1, true, 2},
      {"Down Esc", screen::kEscKey, false, 2},
      {"Tab Bksp 2", '2', false, 1},
  };
  for (const Case& c : cases) {
    Start(c.keys);
    screen::Attr().highlight = 0x70;
    screen::Key key;
    try {
      key = screen::RunMenu(MainMenu());
    } catch (const platform::KeyScriptEnded&) {
      key = screen::Key();
    }
    EXPECT_EQ(key.code, c.key) << c.keys;
    // The extended flag has a meaning only when the menu returned a key.
    if (c.key != 0) {
      EXPECT_EQ(key.extended, c.extended) << c.keys;
    }
    EXPECT_EQ(backend_->KeysLeft(), 0u) << c.keys;
    for (int item = 1; item <= 8; ++item) {
      EXPECT_EQ(CellAttr(8 + item, 22), item == c.highlighted ? 0x70 : 0x07) << c.keys << " item " << item;
    }
  }
}

TEST_F(ScreenTest, MenuLastMatchingHotLetterWins) {
  screen::MenuRecord m = MainMenu();
  m.item_count = 3;
  // P belongs to items 1 and 3, and p must pick 3. Z stands in the fourth place, beyond
  // item_count, so it must not match.
  m.hot_letters = {'P', 'X', 'P', 'Z', 255, 255, 255, 255, 255};
  Start("z p");
  EXPECT_EQ(screen::RunMenu(m), screen::Key('3')) << "Z belongs to no item of a 3-item menu";
  EXPECT_EQ(Text(12, 22, 3), "1) ");  // 3 items: first row 12 - 1 = 11, item 1 on row 12
  EXPECT_EQ(Text(14, 22, 3), "3) ");
}

}  // namespace
