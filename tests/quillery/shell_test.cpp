/*
 * Drives both menu programs with scripts of keys and checks the screen, the files and the exit
 * code. Run() feeds the keys until the program returns or asks for one more than the script has;
 * script_ended() tells which, and Row(), Attr() and ScreenContains() then read the screen as it
 * was left. Files outlast a run, so a test can put UseDB or a held lock in place first and look at
 * the result afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "quillery/quillery.h"
#include "quillutil/quillutil.h"
#include "tests/support/session.h"

namespace {

using testing_support::Session;

TEST(MainMenu, ShowsEveryTextAtItsPlace) {
  Session s;
  s.Run(quillery::Main, "");  // the script ends at the first key read: the menu is on the screen
  ASSERT_TRUE(s.script_ended());
  EXPECT_EQ(s.Row(3).substr(28, 23), "Nimbrel Quillery System") << s.Dump();
  EXPECT_EQ(s.Row(4).substr(33, 12), "Version 3.00");
  const char* items[] = {"1) Pick a Database",
                         "2) Subject Entry/ Edit/ Delete",
                         "3) Citation Entry/ Edit/ Delete",
                         "4) Extended Search",
                         "5) Import from Grateful Med",
                         "6) Make a New Database",
                         "7) Generate File/Printer Format",
                         "8) Quit, Return To DOS"};
  // Row() gives a string indexed from 0 while Attr() counts columns from 1, so index 21 here and
  // column 22 below are the same cell.
  for (int i = 0; i < 8; ++i) {
    std::string text = items[i];
    EXPECT_EQ(s.Row(9 + i).substr(21, text.size()), text) << "item " << i + 1;
  }
  EXPECT_EQ(s.Row(22).substr(10, 59), "Use arrow keys or enter number or first letter of selection");
  EXPECT_NE(s.Row(25).find("<Esc> to Exit"), std::string::npos);
  // Item 1 highlighted (its number, ") " and text), item 2 not.
  EXPECT_EQ(s.Attr(9, 22), 112);
  // "1) Pick a Database" has 18 characters, so 22 + 17 = 39 is its last column.
  EXPECT_EQ(s.Attr(9, 22 + 17), 112);
  EXPECT_EQ(s.Attr(10, 22), 7);
}

TEST(MainMenu, EachWayOutEndsWithExitCodeZero) {
  for (const char* keys : {"\"8\"", "Esc", "q", "Down Up End Enter", "F1 Home \"Q\""}) {
    Session s;
    EXPECT_EQ(s.Run(quillery::Main, keys), 0) << keys;
    // False means that the program returned by itself instead of waiting for a key the script no
    // longer had.
    EXPECT_FALSE(s.script_ended()) << keys;
  }
}

TEST(MainMenu, MovesTheHighlightWithArrowsHomeAndEnd) {
  struct Case {
    const char* keys;
    // Rows 9 to 16 hold items 1 to 8. Up from the first item wraps to row 16, and Down from there
    // wraps back to 9.
    int row;
  } cases[] = {{"Down", 10}, {"Up", 16}, {"End", 16}, {"End Home", 9}, {"Up Down", 9}, {"F1", 9}};
  for (const Case& c : cases) {
    Session s;
    s.Run(quillery::Main, c.keys);
    for (int row = 9; row <= 16; ++row) EXPECT_EQ(s.Attr(row, 22), row == c.row ? 112 : 7) << c.keys << " row " << row;
  }
}

TEST(MainMenu, LeftoverUseDbIsDeletedAtStart) {
  Session s;
  s.WriteFile("UseDB", {0, 0, 0, 0, 4, 'O', 'L', 'D', 'Y', 0, 0, 0, 0, 1, 'C'});
  s.Run(quillery::Main, "");
  EXPECT_FALSE(s.Exists("UseDB"));
  EXPECT_EQ(s.Row(24).find("Using:"), std::string::npos);
}

TEST(MainMenu, WithoutControlShowsTheMessageThenUsesMonochromeAttributes) {
  Session s(/*with_control=*/false);
  s.Run(quillery::Main, "");
  EXPECT_TRUE(s.ScreenContains("The Control File is not on the disk")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("Please run the Palettor program"));
  EXPECT_TRUE(s.ScreenContains("from the DOS Command line"));

  Session t(false);
  t.Run(quillery::Main, "Esc");  // closes the message box; the menu follows
  EXPECT_EQ(t.Attr(9, 22), 112) << t.Dump();
  EXPECT_EQ(t.Attr(10, 22), 7);
}

TEST(UtilitiesMenu, ShowsItsItemsAndQuits) {
  Session s;
  s.Run(quillutil::Main, "");
  EXPECT_EQ(s.Row(3).substr(28, 23), "Quillery Utilities Menu") << s.Dump();
  EXPECT_EQ(s.Row(13).substr(21, 34), "5) Scan/Delete Duplicate Citations");
  Session t;
  EXPECT_EQ(t.Run(quillutil::Main, "\"8\""), 0);
  EXPECT_FALSE(t.script_ended());
}

TEST(Programs, ASecondProgramInTheSameDirectoryStopsBeforeTouchingUseDb) {
  Session s;
  s.WriteFile("UseDB", {0, 0, 0, 0, 4, 'K', 'E', 'E', 'P', 0, 0, 0, 0, 1, 'C'});
  int fd = -1;
  {
    // Hold the lock the way a running program does.
    std::string lock = s.Path(".quillery.lock");
    // An flock() lock belongs to the open file, so this descriptor conflicts with another open of
    // the same file even within one process. It stays open through both runs below, since closing
    // it releases the lock.
    fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  }
  s.Run(quillery::Main, "");
  EXPECT_TRUE(s.ScreenContains("Another program of the Quillery System is running")) << s.Dump();
  EXPECT_EQ(s.Run(quillery::Main, "Esc"), 1);
  EXPECT_TRUE(s.Exists("UseDB"));
  ::close(fd);
}

}  // namespace
