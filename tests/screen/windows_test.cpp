/*
 * Tests the stack of windows and the message box built on it. Opening a window saves the cells
 * beneath it on a limited heap and closing puts them back, so the tests copy the video memory
 * first and compare it afterwards. Windows overlap, and the screen comes back only if they are
 * closed in reverse order. A refused open shows an error box that waits for a key, so the script
 * must supply one, and the box is examined through backend_->shots.
 */
#include "core/screen/windows.h"

#include "core/platform/console.h"
#include "core/platform/keyboard.h"
#include "core/platform/machine.h"
#include "core/screen/video.h"
#include "tests/screen/screen_fixture.h"

namespace {

using platform::CellAttr;
using platform::CellChar;
using screen_test::ScreenTest;
using screen_test::ShotAttr;
using screen_test::ShotChar;
using screen_test::ShotText;

TEST_F(ScreenTest, OpenWindowDrawsFrameAndCloseRestores) {
  Pattern();
  std::vector<uint8_t> before = platform::M().video;
  // A position away from the window's own cursor makes its return after the close visible.
  platform::SetHardwareCursor(7, 9);
  long heap = platform::MaxAvail();
  ASSERT_TRUE(screen::OpenWindow(5, 10, 4, 12, 0x1F, 0x4E, screen::kDoubleFrame));
  // The saved cells are charged to the heap: 4 x 12 cells of 2 bytes are 96 bytes.
  EXPECT_EQ(platform::MaxAvail(), heap - 4 * 12 * 2);
  // The window covers rows 5 to 8 and columns 10 to 21; the codes are the double-line characters
  // of the PC character set.
  EXPECT_EQ(CellChar(5, 10), 201);
  EXPECT_EQ(CellChar(5, 11), 205);
  EXPECT_EQ(CellChar(5, 21), 187);
  EXPECT_EQ(CellChar(6, 10), 186);
  EXPECT_EQ(CellChar(7, 21), 186);
  EXPECT_EQ(CellChar(8, 10), 200);
  EXPECT_EQ(CellChar(8, 20), 205);
  EXPECT_EQ(CellChar(8, 21), 188);
  EXPECT_EQ(CellAttr(5, 10), 0x4E);
  EXPECT_EQ(CellAttr(8, 21), 0x4E);
  EXPECT_EQ(CellChar(6, 11), ' ');
  EXPECT_EQ(CellAttr(7, 20), 0x1F);
  // The cells next to the frame must keep the pattern.
  EXPECT_EQ(CellChar(5, 9), before[4 * 160 + 8 * 2]);
  EXPECT_EQ(CellChar(9, 10), before[8 * 160 + 9 * 2]);
  // The console writes inside the frame; the cursor starts at its top-left.
  const platform::ConsoleState& con = platform::Console();
  EXPECT_EQ(con.left, 11);
  EXPECT_EQ(con.top, 6);
  EXPECT_EQ(con.right, 20);
  EXPECT_EQ(con.bottom, 7);
  // The BIOS counts the cursor from 0, the window routines from 1.
  EXPECT_EQ(platform::M().bios.cursor_row + 1, 6);
  EXPECT_EQ(platform::M().bios.cursor_col + 1, 11);

  screen::CloseWindow();
  EXPECT_EQ(platform::M().video, before);
  EXPECT_EQ(platform::MaxAvail(), heap);
  EXPECT_EQ(platform::M().bios.cursor_row + 1, 7) << "cursor of the window below comes back";
  EXPECT_EQ(platform::M().bios.cursor_col + 1, 9);
  EXPECT_EQ(platform::Console().bottom, 25);
}

TEST_F(ScreenTest, UnframedWindowIsFilledWholly) {
  // Without a frame the first attribute covers all six cells and the frame attribute 0x40 is not
  // used; the console area then starts at the window's own corner.
  ASSERT_TRUE(screen::OpenWindow(2, 2, 2, 3, 0x30, 0x40, screen::kNoFrame));
  for (int r = 2; r <= 3; ++r)
    for (int c = 2; c <= 4; ++c) EXPECT_EQ(CellAttr(r, c), 0x30);
  EXPECT_EQ(platform::Console().left, 2);
  screen::CloseWindow();
  EXPECT_EQ(CellAttr(2, 2), 7);
}

TEST_F(ScreenTest, ThirtyFirstWindowIsRefusedAndItsCloseClosesNothing) {
  Start("x");
  Pattern();
  std::vector<uint8_t> original = platform::M().video;
  for (int i = 0; i < screen::kMaxWindows; ++i) {
    // The windows shift and overlap but stay on the screen, and each has its own colour, so
    // closing them in a wrong order would leave visible traces.
    ASSERT_TRUE(screen::OpenWindow(1 + i % 20, 1 + i, 4, 20, i, 0x70, screen::kDoubleFrame)) << i;
  }
  std::vector<uint8_t> thirty = platform::M().video;
  long heap = platform::MaxAvail();

  EXPECT_FALSE(screen::OpenWindow(10, 10, 3, 10, 0x70, 0x70, screen::kDoubleFrame));
  ASSERT_EQ(backend_->shots.size(), 1u);
  const std::vector<uint8_t>& box = backend_->shots[0];
  // "Too many Windows!" is 17 long: box 33 wide from column 24, text centred on row 13.
  EXPECT_EQ(ShotText(box, 13, 26, 29), "Too many Windows! Press a key");
  // 240 is 0x70 with the blink bit 128. The pattern stays below 127, so this colour can only come
  // from the error box.
  EXPECT_EQ(ShotAttr(box, 12, 24), 240);
  EXPECT_EQ(ShotAttr(box, 14, 56), 240);
  EXPECT_NE(ShotAttr(box, 14, 57), 240);
  EXPECT_EQ(backend_->tones, (std::vector<screen_test::Tone>{{100, 30}}));
  EXPECT_EQ(platform::M().video, thirty) << "the 30 windows stay as they were";
  EXPECT_EQ(platform::MaxAvail(), heap);
  EXPECT_EQ(screen::Screen().open_windows, 30);

  // The refused open uses up one close, so code that pairs each open with a close does not take
  // away a window that belongs to someone else.
  screen::CloseWindow();  // matches the refused one
  EXPECT_EQ(platform::M().video, thirty);
  EXPECT_EQ(screen::Screen().open_windows, 30);

  for (int i = 0; i < screen::kMaxWindows; ++i) screen::CloseWindow();
  EXPECT_EQ(platform::M().video, original);
  EXPECT_EQ(screen::Screen().open_windows, 0);
  screen::CloseWindow();  // one too many: nothing to close
  EXPECT_EQ(platform::M().video, original);
}

TEST_F(ScreenTest, TooLittleHeapRefusesTheWindow) {
  Start("F1 x");
  Pattern();
  std::vector<uint8_t> original = platform::M().video;
  ASSERT_TRUE(screen::OpenWindow(3, 3, 5, 30, 0x1F, 0x1F, screen::kDoubleFrame));
  std::vector<uint8_t> one = platform::M().video;
  // One byte less than needed shows that the limit is exact; further down, a budget with exactly
  // 400 free is enough.
  platform::M().heap.budget = platform::M().heap.used + 399;  // a 10 x 20 window needs 400 bytes

  EXPECT_FALSE(screen::OpenWindow(6, 6, 10, 20, 0x70, 0x70, screen::kDoubleFrame));
  // F1 is read and ignored, then x closes the box: two blocking reads, two copies.
  ASSERT_EQ(backend_->shots.size(), 2u) << "the extended key (no character code) does not close the box";
  // "Not enough Heap space!" is 22 long: box 38 wide from column 22.
  EXPECT_EQ(ShotText(backend_->shots[0], 13, 24, 34), "Not enough Heap space! Press a key");
  EXPECT_EQ(ShotAttr(backend_->shots[0], 12, 22), 240);
  EXPECT_EQ(ShotAttr(backend_->shots[0], 12, 59), 240);
  EXPECT_EQ(platform::M().video, one);

  screen::CloseWindow();  // the refused window: the first one stays open
  EXPECT_EQ(platform::M().video, one);
  EXPECT_EQ(screen::Screen().open_windows, 1);
  screen::CloseWindow();
  EXPECT_EQ(platform::M().video, original);

  platform::M().heap.budget = platform::M().heap.used + 400;
  EXPECT_TRUE(screen::OpenWindow(6, 6, 10, 20, 0x70, 0x70, screen::kDoubleFrame));
  // The window takes the last 400 bytes, and its close gives them back.
  EXPECT_EQ(platform::MaxAvail(), 0);
  screen::CloseWindow();
  EXPECT_EQ(platform::MaxAvail(), 400);
}

TEST_F(ScreenTest, FrameTitlePositions) {
  ASSERT_TRUE(screen::OpenWindow(5, 11, 5, 20, 0x1F, 0x4E, screen::kDoubleFrame));  // columns 11..30
  // A left title starts two columns after the corner, at 13. A right title ends directly before
  // the corner: Cd takes 28 and 29, with the corner character on 30. Titles take the frame's
  // colour.
  screen::FrameTitle("Ab", screen::kTitleLeft, screen::kTopEdge);
  screen::FrameTitle("Cd", screen::kTitleRight, screen::kBottomEdge);
  screen::FrameTitle("Efg", screen::kTitleCentred, 1);
  EXPECT_EQ(Text(5, 13, 2), "Ab");
  EXPECT_EQ(Text(9, 28, 3), "Cd\xBC");
  EXPECT_EQ(Text(5, 19, 3), "Efg");  // (11 + 30 - 1 - 3) div 2 + 1 = 19
  EXPECT_EQ(CellAttr(5, 13), 0x4E);
  EXPECT_EQ(CellAttr(9, 28), 0x4E);
  screen::CloseWindow();
}

TEST_F(ScreenTest, WaitForEscNeedsAnEscWithNothingTypedAhead) {
  struct Case {
    const char* keys;
    size_t left;  // keys still in the script after the wait
  };
  // A key marked ~ is already waiting when the key before it is read. In "Esc ~x Esc" the first
  // Esc does not count because x is waiting behind it, and the second ends the wait. In "Esc x"
  // nothing is waiting yet, so the first Esc is enough and x stays in the script.
  for (Case c : {Case{"a F1 Esc", 0}, Case{"Esc ~x Esc", 0}, Case{"Esc ~Esc", 0}, Case{"Esc x", 1},
                 Case{"Esc ~a ~b Enter Esc", 0}}) {
    Start(c.keys);
    screen::WaitForEsc();
    EXPECT_EQ(backend_->KeysLeft(), c.left) << c.keys;
  }
  Start("Esc ~x");
  EXPECT_THROW(screen::WaitForEsc(), platform::KeyScriptEnded) << "x was typed after the Esc";
}

TEST_F(ScreenTest, WaitForEscWritesIntoTheBottomFrameLine) {
  Start("Esc");
  ASSERT_TRUE(screen::OpenWindow(5, 21, 4, 40, 0x1F, 0x1F, screen::kDoubleFrame));
  // The prompt stays in the frame after the wait, so it can be read from the live screen.
  screen::WaitForEsc();
  // 25 characters centred between columns 21 and 60: from column 28.
  EXPECT_EQ(Text(8, 27, 27), "\xCD Press <Esc> to continue \xCD");
}

// The expected place and size of the box, frame included, and the text lines inside it from the
// top.
struct MessageCase {
  const char* name;
  int row;
  std::string text;
  int top, left, height, width;
  std::vector<std::string> lines;
};

TEST_F(ScreenTest, MessageBoxSizesAndRows) {
  std::string ten;
  std::vector<std::string> ten_lines;
  for (int i = 1; i <= 10; ++i) {
    // Each piece ends in two blanks, the last one too. The case with ten lines cuts them off,
    // since they would add an empty eleventh piece.
    ten += "Line " + std::to_string(i) + "  ";
    ten_lines.push_back("Line " + std::to_string(i));
  }
  std::vector<std::string> twelve_lines = ten_lines;
  twelve_lines[9] = "Line 12";
  std::string long_line(100, 'w');
  // The height is the number of lines plus 3, and the width the longest line plus 4, but at least
  // 27, which is the 25 characters of the Esc prompt and two corners. The longest of the two lines
  // has 31 characters, so that box is 35 wide. Ten lines at row 15 need 13 rows, and the box moves
  // up to row 11 so that it ends on row 23.
  const MessageCase cases[] = {
      {"one short line", 10, "Short", 10, 26, 4, 27, {"Short"}},
      {"row 0", 0, "Short", 1, 26, 4, 27, {"Short"}},
      {"row 23", 23, "Short", 1, 26, 4, 27, {"Short"}},
      {"row 22 moved up", 22, "Short", 20, 26, 4, 27, {"Short"}},
      {"two lines",
       12,
       "Please select a database with  the 'Pick Database' menu option",
       12,
       22,
       5,
       35,
       {"Please select a database with", "the 'Pick Database' menu option"}},
      {"three lines",
       10,
       "The Control File is not on the disk  Please run the Palettor program  from the DOS Command line",
       10,
       20,
       6,
       39,
       {"The Control File is not on the disk", "Please run the Palettor program", "from the DOS Command line"}},
      {"ten lines at row 15", 15, ten.substr(0, ten.size() - 2), 11, 26, 13, 27, ten_lines},
      {"twelve pieces", 15, ten + "Line 11  Line 12", 11, 26, 13, 27, twelve_lines},
      {"a trailing double blank adds an empty line", 10, "Short  ", 10, 26, 5, 27, {"Short", ""}},
      {"overlong line cut to fit", 12, long_line, 12, 1, 4, 78, {std::string(74, 'w')}},
  };
  for (const MessageCase& c : cases) {
    Start("a Esc");
    Pattern();
    std::vector<uint8_t> before = platform::M().video;
    screen::ShowMessage(c.row, c.text);
    // The a does not close the box, so the wait reads twice.
    ASSERT_EQ(backend_->shots.size(), 2u) << c.name;
    const std::vector<uint8_t>& box = backend_->shots[0];
    int bottom = c.top + c.height - 1, right = c.left + c.width - 1;
    EXPECT_EQ(ShotChar(box, c.top, c.left), 201) << c.name;
    EXPECT_EQ(ShotChar(box, c.top, right), 187) << c.name;
    EXPECT_EQ(ShotChar(box, bottom, c.left), 200) << c.name;
    EXPECT_EQ(ShotChar(box, bottom, right), 188) << c.name;
    EXPECT_EQ(ShotAttr(box, c.top, c.left), 31) << c.name;
    EXPECT_EQ(ShotAttr(box, c.top + 1, c.left + 1), 31) << c.name;
    // A box at column 1 has no cell to its left.
    if (c.left > 1) {
      EXPECT_EQ(ShotChar(box, c.top, c.left - 1), before[(c.top - 1) * 160 + (c.left - 2) * 2]) << c.name;
    }
    if (bottom < 25) {
      EXPECT_EQ(ShotChar(box, bottom + 1, c.left), before[bottom * 160 + (c.left - 1) * 2]) << c.name;
    }
    // For the box at column 22 with width 35 the centre is 17 + 22 = 39, and its line of 31 starts
    // at (78 - 1 - 31) div 2 + 1 = 24.
    int centre = c.width / 2 + c.left;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const std::string& line = c.lines[i];
      int start = (2 * centre - 1 - static_cast<int>(line.size())) / 2 + 1;
      EXPECT_EQ(ShotText(box, c.top + 1 + static_cast<int>(i), start, static_cast<int>(line.size())), line)
          << c.name << " line " << i + 1;
    }
    std::string bottom_line = ShotText(box, bottom, c.left, c.width);
    EXPECT_NE(bottom_line.find(" Press <Esc> to continue "), std::string::npos) << c.name;
    EXPECT_EQ(platform::M().video, before) << c.name << ": the box is closed again";
  }
}

TEST_F(ScreenTest, MessageWithoutHeapShowsOnlyTheWindowError) {
  Start("x");
  Pattern();
  std::vector<uint8_t> before = platform::M().video;
  // The box would need 4 x 27 x 2 = 216 bytes.
  platform::M().heap.budget = 10;
  screen::ShowMessage(10, "Short");
  EXPECT_EQ(backend_->shots.size(), 1u) << "no wait for Esc without a box";
  EXPECT_EQ(platform::M().video, before);
  EXPECT_EQ(screen::Screen().stack.size(), 0u);
}

TEST(SplitLines, CutsAtDoubleBlanks) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // The text is cut from left to right at each pair of blanks: of three blanks the third begins
  // the next line, and four make an empty line between. Even an empty text gives one line.
  for (const Case& c : {Case{"", {""}}, Case{"abc", {"abc"}}, Case{"a  b", {"a", "b"}}, Case{"a  ", {"a", ""}},
                        Case{"a   b", {"a", " b"}}, Case{"a    b", {"a", "", "b"}}}) {
    EXPECT_EQ(screen::SplitLines(c.text, 10, 80), c.lines) << '"' << c.text << '"';
  }
  // With at most 2 lines of 3 characters, abcdef is cut to abc, and gh, ij and kl take the second
  // place in turn, so kl remains.
  EXPECT_EQ(screen::SplitLines("abcdef  gh  ij  kl", 2, 3), (std::vector<std::string>{"abc", "kl"}));
}

}  // namespace
