#include "quillery/citations/notes.h"

#include <gtest/gtest.h>

#include <string>

#include "core/platform/machine.h"
#include "tests/screen/screen_fixture.h"

namespace {

using screen_test::ShotText;

class NotesTest : public screen_test::ScreenTest {
 protected:
  bool ShotHas(size_t shot, int row, const std::string& text) {
    for (int col = 1; col + static_cast<int>(text.size()) - 1 <= 80; ++col) {
      if (ShotText(backend_->shots[shot], row, col, static_cast<int>(text.size())) == text) return true;
    }
    return false;
  }
};

TEST_F(NotesTest, F10FilesTheTypedTextWithBlankRunsCollapsed) {
  Start("\"one  two\" Down \"three\" F10");
  catalog::Notes notes;
  bool flag = false;
  citations::EditNotes(notes, flag);
  EXPECT_EQ(notes.Text(), "one two three");
  EXPECT_TRUE(flag);
  ASSERT_FALSE(backend_->shots.empty());
  EXPECT_TRUE(ShotHas(0, 12, " Comment "));
  EXPECT_TRUE(ShotHas(0, 20, "Enter up to 400 characters of notes."));
  EXPECT_TRUE(ShotHas(0, 21, "Do not leave two spaces adjacent."));
  EXPECT_TRUE(ShotHas(0, 25, "<PgUp> Exit Comment"));
  // The window is closed again: the comment rows are the cleared screen.
  EXPECT_EQ(Text(13, 1, 80), std::string(80, ' '));
}

TEST_F(NotesTest, LeavingWithoutFilingKeepsTheOldNotes) {
  for (const char* keys : {"\"new\" PgUp", "\"new\" Esc", "\"new\" Up", "\"new\" F5"}) {
    Start(keys);
    catalog::Notes notes;
    notes.SetText("old text");
    bool flag = false;
    citations::EditNotes(notes, flag);
    EXPECT_EQ(notes.Text(), "old text") << keys;
    EXPECT_FALSE(flag) << keys;
  }
}

TEST_F(NotesTest, AFilledAreaFilesWhatWasTyped) {
  // The last row holds 79 characters; a D typed at its start fills the last
  // cell. The notes are filed, although D's code is that of F10's scan code.
  std::string last = std::string(74, 'w') + " abcd";
  Start("Down Down Down Down \"" + last + "\" Home D");
  catalog::Notes notes;
  bool flag = false;
  citations::EditNotes(notes, flag);
  // The four empty rows before it read back as the two leading blanks that
  // collapsing keeps.
  EXPECT_EQ(notes.Text(), "  D" + last);
  EXPECT_TRUE(flag);
  EXPECT_EQ(backend_->KeysLeft(), 0u);
}

TEST_F(NotesTest, EmptiedNotesFiledKeepTheFlag) {
  Start("Del Del Del F10");
  catalog::Notes notes;
  notes.SetText("old");
  bool flag = true;
  citations::EditNotes(notes, flag);
  EXPECT_TRUE(notes.Empty());
  EXPECT_TRUE(flag);
}

TEST_F(NotesTest, ShowNotesOfEmptyNotesSaysSo) {
  Start("Esc");
  citations::ShowNotes(catalog::Notes());
  ASSERT_EQ(backend_->shots.size(), 1u);
  EXPECT_TRUE(ShotHas(0, 13, "There is no comment for this record"));
}

TEST_F(NotesTest, ShowNotesWaitsForAnEscWithNothingTypedAhead) {
  Start("Esc ~x Esc");
  catalog::Notes notes;
  notes.SetText("a short comment");
  citations::ShowNotes(notes);
  EXPECT_EQ(backend_->KeysLeft(), 0u);
  ASSERT_EQ(backend_->shots.size(), 2u);
  EXPECT_EQ(ShotText(backend_->shots[0], 13, 1, 15), "a short comment");
  EXPECT_TRUE(ShotHas(0, 21, "Press <Esc> to continue"));
  EXPECT_EQ(Text(13, 1, 15), std::string(15, ' '));
}

}  // namespace
