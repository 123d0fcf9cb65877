#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "quillery/quillery.h"
#include "quillutil/quillutil.h"
#include "tests/support/session.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ColourSetup, BuildsTheRecordFromTheDialog) {
  struct Case {
    const char* keys;  // after "7"
    Bytes control;     // text, bg, normal, highlight, selection, bg again, drive
  } cases[] = {
      // C at once everywhere: background 16, normal = the first sample (15 on 1 = 31),
      // highlight = 16 on 15, masked to 7 bits = 0.
      {"c C C \"y\"", {15, 16, 31, 0, 0, 0, 15, 0, 16, 'C'}},
      // one key in the text step (0 on blue), one key in the background step (blue).
      {"x c x c c \"Y\"", {0, 1, 16, 0, 1, 0, 0, 0, 1, 'C'}},
      // N repeats the dialog; the samples of the second pass use background 16.
      {"c c c \"n\" x c c c \"y\"", {0, 16, 0, 0, 16, 0, 0, 0, 16, 'C'}},
      // sixteen keys in the background step come back to black (0).
      {"c x x x x x x x x x x x x x x x x c c \"y\"", {15, 0, 15, 0, 112, 0, 15, 0, 0, 'C'}},
  };
  for (const Case& c : cases) {
    testing_support::Session s;
    s.Run(quillutil::Main, std::string("\"7\" ") + c.keys + " \"8\"");
    EXPECT_EQ(s.ReadFile("CONTROL"), c.control) << c.keys << "\n" << s.Dump();
    EXPECT_EQ(s.ReadFile("Control.BAK"), c.control) << c.keys;
  }
}

// Nothing is written before the answer Y; a file that cannot be written is
// reported.
TEST(ColourSetup, WritesOnlyOnYesAndReportsAFailedWrite) {
  testing_support::Session s;
  Bytes before = s.ReadFile("CONTROL");
  ASSERT_EQ(before.size(), 10u);
  s.Run(quillutil::Main, "\"7\" x c c c \"n\" x c");
  EXPECT_TRUE(s.script_ended());
  EXPECT_EQ(s.ReadFile("CONTROL"), before);
  EXPECT_FALSE(s.Exists("Control.BAK"));

  std::filesystem::create_directory(s.Path("Control.BAK"));
  s.Run(quillutil::Main, "\"7\" c c c \"y\"");
  EXPECT_TRUE(s.ScreenContains("The colour file CONTROL or Control.BAK could not be written.")) << s.Dump();
  EXPECT_EQ(s.ReadFile("CONTROL"), (Bytes{15, 16, 31, 0, 0, 0, 15, 0, 16, 'C'})) << "CONTROL itself is written";
}

TEST(ColourSetup, MonochromeWritesFixedSettingsAndQuilleryUsesThem) {
  setenv("QUILL_MONO", "1", 1);
  testing_support::Session s;
  s.Run(quillutil::Main, "\"7\" \"8\"");
  unsetenv("QUILL_MONO");
  EXPECT_EQ(s.ReadFile("CONTROL"), (Bytes{7, 0, 7, 0, 112, 0, 112, 0, 0, 'C'}));

  testing_support::Session colour;
  colour.Run(quillutil::Main, "\"7\" x c x c x x c \"y\" \"8\"");
  Bytes rec = colour.ReadFile("CONTROL");
  ASSERT_EQ(rec.size(), 10u);
  colour.Run(quillery::Main, "");
  EXPECT_EQ(colour.Attr(10, 22), rec[2]) << "normal attribute";
  EXPECT_EQ(colour.Attr(9, 22), rec[4]) << "highlight attribute";
}

}  // namespace
