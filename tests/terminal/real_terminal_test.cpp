// Whole programs in a real terminal under tmux: the screens as a user sees
// them (box-drawing characters included), the keys as a terminal sends them,
// the exit codes and the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/catalog/database_checker.h"
#include "core/platform/machine.h"
#include "tests/support/session.h"
#include "tests/terminal/tmux_session.h"

namespace {

using testing_support::Session;
using testing_support::TmuxSession;

std::string Program(const char* name) { return std::string(QUILL_BINARY_DIR) + "/" + name; }

// Builds a database from nothing through the menus, then checks the files once the program has
// ended. ASSERT guards the screens that the next keys depend on, since keys sent to the wrong
// screen would make later failures meaningless.
TEST(RealTerminal, QuilleryFromMenuToCitationAndSearch) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  // Only the directory and file helpers are used; Session::Run is never called here, as the
  // program runs in its own process.
  Session dir;  // a temporary directory with a CONTROL file
  // Declared after dir, so it is destroyed first: the tmux server is killed before the directory
  // is removed.
  TmuxSession t(Program("quillery"), dir.dir());
  ASSERT_TRUE(t.WaitFor("Nimbrel Quillery System")) << t.Screen();
  EXPECT_TRUE(t.WaitFor("8) Quit, Return To DOS"));
  t.Keys("6");
  ASSERT_TRUE(t.WaitFor("Create Databases")) << t.Screen();
  t.Text("demo");
  t.Keys("Enter");
  t.Text("c");
  t.Keys("F10");
  ASSERT_TRUE(t.WaitFor("Datafiles created successfully")) << t.Screen();
  // The pane is captured as UTF-8, so this shows that the frame reaches the terminal as real
  // box-drawing characters.
  EXPECT_TRUE(t.WaitFor("╔")) << "double-line frame";
  EXPECT_TRUE(t.WaitFor("╝"));
  // Sent as two calls, so the pause in Keys separates the two Escapes.
  t.Keys("Escape");
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("1) Pick a Database")) << t.Screen();
  t.Keys("1");
  ASSERT_TRUE(t.WaitFor("Select Database")) << t.Screen();
  t.Keys("Enter");
  // The name was typed as "demo" but is shown in capitals, and the files checked below carry the
  // capitals too.
  ASSERT_TRUE(t.WaitFor("Using: DEMO")) << t.Screen();
  t.Keys("2");
  ASSERT_TRUE(t.WaitFor("Enter the subject name:")) << t.Screen();
  t.Text("Ecology");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Ecology")) << t.Screen();
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("Using: DEMO")) << t.Screen();

  // A citation under the new subject, with a new author and a new journal.
  t.Keys("3");
  ASSERT_TRUE(t.WaitFor("<Ins> Citation")) << t.Screen();
  // IC is tmux's name for the Insert key.
  t.Keys("IC");
  ASSERT_TRUE(t.WaitFor("Enter the title of the citation.")) << t.Screen();
  t.Text("Kidney stones in the young");
  // Keys passes its string unquoted, so this is three separate key presses.
  t.Keys("Enter Enter Enter");
  t.Text("Rossi A");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Rossi A is not in the author indices.")) << t.Screen();
  // Accepts the unknown author; without this answer there would be no new author record to count
  // at the end.
  t.Text("Y");
  t.Keys("Enter Enter Enter Enter");
  ASSERT_TRUE(t.WaitFor("Enter the journal abbreviation")) << t.Screen();
  t.Text("Lancet");
  t.Keys("Enter");
  t.Text("Y");
  ASSERT_TRUE(t.WaitFor("Please enter the full text of the journal name:")) << t.Screen();
  t.Text("The Lancet");
  t.Keys("Enter");
  t.Text("12");
  t.Keys("Enter");
  t.Text("10");
  t.Keys("Enter");
  t.Text("15");
  t.Keys("Enter");
  t.Text("1990");
  t.Keys("F10");
  // The empty form coming back is the sign that F10 filed the citation, so the test can leave the
  // form.
  ASSERT_TRUE(t.WaitFor("Enter the title of the citation.")) << "a new form after filing\n" << t.Screen();
  t.Keys("Escape");
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("1) Pick a Database")) << t.Screen();

  // Find it again by its author.
  t.Keys("4");
  ASSERT_TRUE(t.WaitFor("Quillery Database Search")) << t.Screen();
  t.Keys("Down Down");
  // Typed in lower case, though the author was filed as "Rossi A", so the search must find it
  // regardless of case.
  t.Text("rossi a");
  t.Keys("F10");
  ASSERT_TRUE(t.WaitFor("Kidney stones in the young")) << t.Screen();
  EXPECT_TRUE(t.WaitFor("Lancet"));
  EXPECT_TRUE(t.WaitFor("1990"));
  t.Keys("Escape");
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("1) Pick a Database")) << t.Screen();
  t.Keys("q");
  // Wait for the end before looking at the files, so that the program has finished writing them.
  EXPECT_EQ(t.WaitForExit(), 0) << t.Screen();
  EXPECT_TRUE(dir.Exists("DEMO.CIT"));
  // Each size is two records, one of them the new entry: 2 * 46 = 92 bytes here. A second subject
  // filed by mistake would make it 138.
  EXPECT_EQ(dir.ReadFile("DEMO.Sbj").size(), 2u * 46) << "one subject filed";
  EXPECT_EQ(dir.ReadFile("DEMO.CIT").size(), 2u * 146) << "one citation filed";
  EXPECT_EQ(dir.ReadFile("DEMO.AU").size(), 2u * 33) << "one author added";
  EXPECT_EQ(dir.ReadFile("DEMO.Jnl").size(), 2u * 69) << "one journal added";
  // CheckDatabase runs in the test process, whose machine has not been pointed at this directory
  // by any Session::Run.
  platform::M().current_dir = dir.dir();
  std::vector<std::string> problems = catalog::CheckDatabase("C", "DEMO");
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
  EXPECT_FALSE(dir.Exists("UseDB"));
}

// Both programs share one directory, one after the other. Each block ends its tmux server before
// the next starts, and the TmuxSession constructor deletes the old exit code file, so the second
// wait cannot read the first program's code.
TEST(RealTerminal, QuillutilAndQuillconvStartAndEnd) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  Session dir;
  {
    TmuxSession t(Program("quillutil"), dir.dir());
    ASSERT_TRUE(t.WaitFor("Quillery Utilities Menu")) << t.Screen();
    // Moves the menu bar before leaving, so arrow keys as a terminal sends them are exercised too.
    t.Keys("Down Down Up");
    t.Keys("Escape");
    EXPECT_EQ(t.WaitForExit(), 0) << t.Screen();
  }
  {
    TmuxSession t(Program("quillconv"), dir.dir());
    ASSERT_TRUE(t.WaitFor("Please use the 'Make a New Database' option")) << t.Screen();
    t.Keys("Escape");
    EXPECT_EQ(t.WaitForExit(), 0) << t.Screen();
  }
}

}  // namespace
