// An install to a fresh prefix: the programs, Default.FMT and a colour file
// CONTROL under it, manual pages that name the folder where those two files
// went, and a working directory prepared from them as the manual page says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/catalog/control_file.h"
#include "quillery/quillery.h"
#include "quillutil/colour_setup.h"
#include "tests/support/session.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(Install, PagesNameThePrefixAndItsFilesPrepareAWorkingDirectory) {
  testing_support::Session prefix_dir(false);
  const std::string prefix = prefix_dir.Path("usr");
  const std::string log = prefix_dir.Path("install.log");
  std::string command = std::string("'") + QUILL_CMAKE_COMMAND + "' --install '" + QUILL_BINARY_DIR + "' --prefix '" +
                        prefix + "' >'" + log + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << Slurp(log);

  for (const char* program : {"quillery", "quillutil", "quillconv", "quillcheck"})
    EXPECT_TRUE(fs::exists(prefix + "/bin/" + program)) << program;
  const std::string data = prefix + "/share/quillery";
  EXPECT_EQ(Slurp(data + "/Default.FMT"), Slurp(std::string(QUILL_SOURCE_DIR) + "/data/Default.FMT"));

  for (const char* page : {"quillery", "quillutil", "quillconv", "quillcheck"}) {
    std::string text = Slurp(prefix + "/share/man/man1/" + page + ".1");
    ASSERT_FALSE(text.empty()) << page;
    EXPECT_EQ(text.find('@'), std::string::npos) << page << ": a placeholder is left";
    EXPECT_NE(text.find(".SH ENVIRONMENT"), std::string::npos) << page;
    EXPECT_EQ(text.find("/usr/local"), std::string::npos) << page;
  }
  std::string quillery_page = Slurp(prefix + "/share/man/man1/quillery.1");
  EXPECT_NE(quillery_page.find(data + "/Default.FMT"), std::string::npos) << quillery_page;
  EXPECT_NE(quillery_page.find(data + "/CONTROL"), std::string::npos) << quillery_page;

  // The installed CONTROL is a colour record: white on blue, highlight yellow
  // on blue, selection black on cyan, data on drive C.
  std::string control = Slurp(data + "/CONTROL");
  ASSERT_EQ(control.size(), static_cast<size_t>(catalog::kControlRecordLength));
  catalog::ControlRecord rec;
  rec.Load(reinterpret_cast<const uint8_t*>(control.data()));
  EXPECT_EQ(rec.text_colour, 15);
  EXPECT_EQ(rec.background, 1);
  EXPECT_EQ(rec.normal, quillutil::ColourAttribute(15, 1));
  EXPECT_EQ(rec.highlight, quillutil::ColourAttribute(14, 1));
  EXPECT_EQ(rec.selection, quillutil::ColourAttribute(0, 3));
  EXPECT_EQ(rec.background_again, 1);
  EXPECT_EQ(rec.drive, 'C');

  // A fresh working directory with the two files copied in starts in colour
  // and without the missing-CONTROL message.
  testing_support::Session work(false);
  fs::copy_file(data + "/Default.FMT", work.Path("Default.FMT"));
  fs::copy_file(data + "/CONTROL", work.Path("CONTROL"));
  EXPECT_EQ(work.Run(quillery::Main, "Esc"), 0) << work.Dump();
  EXPECT_FALSE(work.script_ended()) << work.Dump();
  EXPECT_FALSE(work.ScreenContains("Control File")) << work.Dump();
  EXPECT_TRUE(work.ScreenContains("Pick a Database")) << work.Dump();
  EXPECT_EQ(work.Attr(25, 80), quillutil::ColourAttribute(15, 1)) << work.Dump();
}

}  // namespace
