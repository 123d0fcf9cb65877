// Whole programs in a real terminal under tmux: the screens as a user sees
// them (box-drawing characters included), the keys as a terminal sends them,
// the exit codes and the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/session.h"
#include "tests/terminal/tmux_session.h"

namespace {

using testing_support::Session;
using testing_support::TmuxSession;

std::string Program(const char* name) { return std::string(QUILL_BINARY_DIR) + "/" + name; }

TEST(RealTerminal, QuilleryFromMenuToDatabaseSubjectAndQuit) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  Session dir;  // a temporary directory with a CONTROL file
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
  EXPECT_TRUE(t.WaitFor("╔")) << "double-line frame";
  EXPECT_TRUE(t.WaitFor("╝"));
  t.Keys("Escape");
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("1) Pick a Database")) << t.Screen();
  t.Keys("1");
  ASSERT_TRUE(t.WaitFor("Select Database")) << t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Using: DEMO")) << t.Screen();
  t.Keys("2");
  ASSERT_TRUE(t.WaitFor("Enter the subject name:")) << t.Screen();
  t.Text("Ecology");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Ecology")) << t.Screen();
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("Using: DEMO")) << t.Screen();
  t.Keys("q");
  EXPECT_EQ(t.WaitForExit(), 0) << t.Screen();
  EXPECT_TRUE(dir.Exists("DEMO.CIT"));
  EXPECT_EQ(dir.ReadFile("DEMO.Sbj").size(), 2u * 46) << "one subject filed";
  EXPECT_FALSE(dir.Exists("UseDB"));
}

TEST(RealTerminal, QuillutilAndQuillconvStartAndEnd) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  Session dir;
  {
    TmuxSession t(Program("quillutil"), dir.dir());
    ASSERT_TRUE(t.WaitFor("Quillery Utilities Menu")) << t.Screen();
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
