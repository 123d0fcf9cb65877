/*
 * Drives the format generator and the format chooser with scripted keys, then checks the screen,
 * the bytes of the .FMT files written and the format loaded. Small wrappers set up the screen and
 * call one dialogue directly, while a few tests go through the main menu instead. The chooser's
 * wrapper leaves its result in a global, which it sets afresh on each run. A script that stops at
 * a message is used to read the screen, and the same script with more keys shows how the dialogue
 * goes on.
 */
#include "quillery/search/format_generator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/shell/program_menus.h"
#include "core/shell/program_startup.h"
#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/screen/attributes.h"
#include "core/screen/screen_state.h"
#include "core/screen/windows.h"
#include "quillery/quillery.h"
#include "quillery/search/file_picker.h"
#include "tests/support/session.h"

namespace {

using testing_support::Session;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Each line, the last included, ends in CR LF. An empty string becomes a bare line end, which is
// how a format file holds an empty string.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

void StartScreen() {
  screen::ResetAttributes();
  screen::ResetScreen();
  screen::InitWindows(7, true);
}

int RunGenerator() {
  StartScreen();
  search::GenerateFormat();
  return 0;
}

// What the last ChooseFormat run loaded, and how it ended.
struct ChooseResult {
  search::FormatDefinition format;
  bool ended_program = false;
  bool close_database = false;
  // Set only when ChooseFormat comes back. It stays false both when the program ends and when the
  // keys run out.
  bool returned = false;
};
ChooseResult g_choose;
// Read at the start of each RunChooser. A test that changes it has to put 3, colour text, back for
// the tests after it.
uint8_t g_video_mode = 3;

int RunChooser() {
  StartScreen();
  platform::M().bios.video_mode = g_video_mode;
  g_choose = ChooseResult{};
  try {
    search::ChooseFormat(&g_choose.format);
    g_choose.returned = true;
  } catch (const platform::KeyScriptEnded&) {
    // Running out of keys is no end of the program, so the flags stay false. Both handlers throw
    // again, so the exception still reaches the caller.
    throw;
  } catch (const platform::ProgramExit& e) {
    g_choose.ended_program = true;
    g_choose.close_database = e.close_database;
    throw;
  }
  return 0;
}

TEST(FormatGenerator, WritesTheFileLineByLineAndRefusesTheNameLater) {
  Session s;
  // Au (second in the list) with three strings, then Title with two; the
  // second title string is left with Esc, which keeps what was typed.
  int rc =
      s.Run(RunGenerator, R"("mystyle" Enter Down Enter Enter ", " Enter ". " Enter Enter " " Enter "ab" Esc Esc)");
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  // Elements stand in the order they were chosen, each followed by its strings. The empty first
  // string of Au keeps its own line; without it the comma would move up into the place of the
  // string before the authors.
  EXPECT_EQ(s.ReadFile("mystyle.FMT"), Bytes(DosLines({"Au", "", ", ", ". ", "Title", " ", "ab"})));

  // The same name again: the message, and the file is left alone.
  rc = s.Run(RunGenerator, R"("MyStyle" Enter)");
  EXPECT_TRUE(s.script_ended());
  EXPECT_TRUE(s.ScreenContains("That file already exists.")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("Please choose another.")) << s.Dump();
  rc = s.Run(RunGenerator, R"("MyStyle" Enter Esc Esc)");
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(s.script_ended());
  EXPECT_EQ(s.ReadFile("mystyle.FMT"), Bytes(DosLines({"Au", "", ", ", ". ", "Title", " ", "ab"})));
}

TEST(FormatGenerator, RunsFromTheMainMenu) {
  Session s;
  // The k after R is needed: the script contains a closing parenthesis followed by a quote, which
  // would end a plain raw string. Up from the top of the list wraps to the last entry, Comment.
  int rc = s.Run(quillery::Main, R"k("7" "mystyle" Enter Up Enter "(" Enter ")" Enter Esc "8")k");
  EXPECT_EQ(rc, 0) << s.Dump();
  EXPECT_FALSE(s.script_ended());
  EXPECT_EQ(s.ReadFile("mystyle.FMT"), Bytes(DosLines({"Comment", "(", ")"})));

  // Again from the menu: the name is refused, the dialogue starts afresh and
  // Esc there goes back to the menu with the file untouched.
  s.Run(quillery::Main, R"k("7" "mystyle" Enter)k");
  EXPECT_TRUE(s.ScreenContains("That file already exists.")) << s.Dump();
  rc = s.Run(quillery::Main, R"k("7" "mystyle" Enter Esc Esc "8")k");
  EXPECT_EQ(rc, 0) << s.Dump();
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  EXPECT_EQ(s.ReadFile("mystyle.FMT"), Bytes(DosLines({"Comment", "(", ")"})));
}

TEST(FormatGenerator, ShowsItsPromptsAndCutsStringsAtEight) {
  Session s;
  // Choose "Key" (eighth entry) and stop in its first question.
  s.Run(RunGenerator, R"("k" Enter End Up Enter "123456789")");
  EXPECT_TRUE(s.ScreenContains("Defining k.FMT")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("Enter the characters to print before the keys:")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("Press <Esc> at the Parameters Window to Finish"));
  s.Run(RunGenerator, R"("k1" Enter Down)");
  EXPECT_NE(s.Row(4).find(" Parameters "), std::string::npos) << s.Dump();
  EXPECT_NE(s.Row(6).find(" Au "), std::string::npos) << s.Dump();
  // One Down has moved the bar from row 5 to row 6, so the colours of both rows are checked.
  EXPECT_EQ(s.Attr(6, 40), screen::Attr().highlight) << s.Dump();
  EXPECT_EQ(s.Attr(5, 40), screen::Attr().normal) << s.Dump();
  s.Run(RunGenerator, R"("k2" Enter End Up Enter "123456789" Enter "x" Enter Esc)");
  EXPECT_EQ(s.ReadFile("k2.FMT"), Bytes(DosLines({"Key", "12345678", "x"})));
}

TEST(FormatGenerator, RefusesNamesDosWouldRefuse) {
  Session s;
  // A path to the directory above, a drive letter, a device name and a wildcard. The first Esc
  // dismisses the refusal and the second leaves the dialogue.
  for (const char* name : {"../evil", "a:b", "con", "*"}) {
    int rc = s.Run(RunGenerator, std::string("\"") + name + "\" Enter Esc Esc");
    EXPECT_EQ(rc, 0) << name;
    EXPECT_FALSE(s.script_ended()) << name << "\n" << s.Dump();
  }
  // '../evil' would land beside the session's directory, where the listing below doesn't look.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(s.dir()).parent_path() / "evil.FMT"));
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(s.dir())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"CONTROL"});
}

TEST(FormatChooser, PicksAFileFromTheListOrASubdirectory) {
  Session s;
  s.WriteFile("b.fmt", Bytes(DosLines({"Year", "(", ")"})));
  s.WriteFile("A.FMT", Bytes(DosLines({"Vol", "v", ""})));
  s.WriteFile("notes.txt", Bytes("x"));
  std::filesystem::create_directory(s.Path("sub"));
  s.WriteFile("sub/c.FMT", Bytes(DosLines({"Comment", "{", "}"})));

  s.Run(RunChooser, "Down");
  EXPECT_TRUE(s.script_ended());
  EXPECT_TRUE(s.ScreenContains("Pick the format to be used in printing")) << s.Dump();
  std::string dump = s.Dump();
  size_t a = dump.find(" A.FMT"), b = dump.find(" b.fmt"), sub = dump.find(" sub\\");
  ASSERT_NE(a, std::string::npos) << dump;
  ASSERT_NE(b, std::string::npos) << dump;
  ASSERT_NE(sub, std::string::npos) << dump;
  EXPECT_LT(a, b);
  EXPECT_LT(b, sub);
  EXPECT_EQ(dump.find("notes.txt"), std::string::npos);

  EXPECT_EQ(s.Run(RunChooser, "Down Enter"), 0);
  ASSERT_TRUE(g_choose.returned);
  EXPECT_EQ(g_choose.format.order[0], search::kElementYear);
  EXPECT_EQ(g_choose.format.strings[search::kSlotBeforeYear], "(");

  // Into sub: its file, then "..\" back up.
  EXPECT_EQ(s.Run(RunChooser, "End Enter Enter"), 0);
  ASSERT_TRUE(g_choose.returned);
  EXPECT_EQ(g_choose.format.order[0], search::kElementComment);
  // In sub, Down goes from c.FMT to the entry for the parent. Back up, Home stands on A.FMT, whose
  // Vol line gives kElementVolume.
  EXPECT_EQ(s.Run(RunChooser, "End Enter Down Enter Home Enter"), 0);
  ASSERT_TRUE(g_choose.returned);
  EXPECT_EQ(g_choose.format.order[0], search::kElementVolume);
}

TEST(FormatChooser, EscFallsBackToDefaultFmt) {
  Session s;
  s.WriteFile("other.FMT", Bytes(DosLines({"Vol", "v", ""})));
  // The fallback is found whatever its case, and is used although other.FMT is there as well.
  s.WriteFile("DEFAULT.fmt", Bytes(DosLines({"Key", "[", "]"})));
  EXPECT_EQ(s.Run(RunChooser, "Esc"), 0);
  ASSERT_TRUE(g_choose.returned);
  EXPECT_EQ(g_choose.format.order[0], search::kElementKeys);
  EXPECT_EQ(g_choose.format.strings[search::kSlotAfterEachKey], "]");
}

TEST(FormatChooser, NoFormatToUseEndsTheProgram) {
  struct Case {
    const char* name;
    bool other_file;
    uint8_t video_mode;
    const char* keys;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"no .FMT file at all", false, 3, "", "Please put the 'Default.FMT' file",
       "from the distribution archive in this directory."},
      {"Esc without Default.FMT", true, 7, "Esc", "Please put the 'Default.FMT' file",
       "from the distribution archive in this directory."},
      {"graphics mode", true, 4, "", "Unsupported Video Mode.", "Unsupported Video Mode."},
  };
  for (const Case& c : cases) {
    Session s;
    if (c.other_file) s.WriteFile("other.FMT", Bytes(DosLines({"Vol", "v", ""})));
    g_video_mode = c.video_mode;
    s.Run(RunChooser, c.keys);
    EXPECT_TRUE(s.script_ended()) << c.name;
    EXPECT_TRUE(s.ScreenContains(c.line1)) << c.name << "\n" << s.Dump();
    EXPECT_TRUE(s.ScreenContains(c.line2)) << c.name;

    // The first run stopped at the message. With one more Esc the program ends through
    // ProgramExit, which also asks for the database to be closed.
    EXPECT_EQ(s.Run(RunChooser, std::string(c.keys) + " Esc"), 0) << c.name;
    EXPECT_FALSE(s.script_ended()) << c.name;
    EXPECT_FALSE(g_choose.returned) << c.name;
    EXPECT_TRUE(g_choose.ended_program) << c.name;
    EXPECT_TRUE(g_choose.close_database) << c.name;
    EXPECT_TRUE(screen::Screen().stack.empty()) << c.name;
  }
  g_video_mode = 3;
}

// The main program with Extended Search standing in as the format choice only.
int RunChooserInProgram() {
  return shell::RunMenuProgram(shell::ProgramKind::kQuillery, shell::MainMenu(), [](char item) {
    if (item != '4') return;
    search::FormatDefinition format;
    search::ChooseFormat(&format);
  });
}

TEST(FormatChooser, EndingTheProgramClosesTheDatabaseInUse) {
  Session s;
  ASSERT_EQ(s.Run(quillery::Main, R"("6" "mydb" Enter "c" F10 Esc Esc Esc)"), 0);
  std::vector<uint8_t> header = s.ReadFile("MYDB.CIT");
  ASSERT_EQ(header.size(), 146u);

  // There is no .FMT file here, so item 4 goes straight to the message, and Esc ends the program
  // while MYDB is in use.
  int rc = s.Run(RunChooserInProgram, R"("1" Enter "4" Esc)");
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  EXPECT_FALSE(s.Exists("UseDB"));
  EXPECT_EQ(s.ReadFile("MYDB.CIT"), header);
  // The database can be picked again at once: nothing was left locked.
  s.Run(quillery::Main, R"("1" Enter)");
  EXPECT_EQ(s.Row(24).substr(0, 11), "Using: MYDB") << s.Dump();
}

TEST(FileNames, PatternsMatchCaseBlind) {
  struct Case {
    // The whole name has to match: '*' may stand for nothing, as in .FMT, but '?' needs one
    // character, so A?C refuses ac.
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {{"*.FMT", "Default.fmt", true}, {"*.FMT", "a.FMTX", false}, {"*.FMT", ".FMT", true},
               {"*.FMT", "x.fm", false},       {"A?C", "abc", true},       {"A?C", "ac", false}};
  for (const Case& c : cases)
    EXPECT_EQ(search::MatchesPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FormatGenerator, EveryElementHasItsPrompts) {
  // The second argument counts an element's strings from 0, and its meaning depends on the
  // element: 1 is between for authors but after for the comment. Title has two strings, so 2 gives
  // an empty prompt.
  EXPECT_EQ(search::StringPrompt(search::kElementAuthors, 1), "Enter the characters to print between authors:");
  EXPECT_EQ(search::StringPrompt(search::kElementLastPage, 0), "Enter the characters to print before the last page:");
  EXPECT_EQ(search::StringPrompt(search::kElementComment, 1), "Enter the characters to print after the comment:");
  EXPECT_EQ(search::StringPrompt(search::kElementTitle, 2), "");
}

}  // namespace
