#include <gtest/gtest.h>

#include <cstdlib>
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
  };
  for (const Case& c : cases) {
    testing_support::Session s;
    s.Run(quillutil::Main, std::string("\"7\" ") + c.keys + " \"8\"");
    EXPECT_EQ(s.ReadFile("CONTROL"), c.control) << c.keys << "\n" << s.Dump();
    EXPECT_EQ(s.ReadFile("Control.BAK"), c.control) << c.keys;
  }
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
