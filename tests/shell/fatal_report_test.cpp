/*
 * Provokes store errors and compares the character screen left by the full-screen report with the
 * expected box. The fixture pins the clock and installs the report hook; each test then raises its
 * error inside ExpectReport, which yields the error number, and reads the box back afterwards
 * through Screen.
 */
#include "core/shell/fatal_report.h"

#include <cstdlib>
#include <filesystem>

#include "core/platform/console.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

// Store errors as the full-screen programs report them.
class FatalReportBoxTest : public StoreFixture {
 protected:
  void SetUp() override {
    ::setenv("QUILL_CLOCK", "2024-03-05 09:07:03", 1);
    StoreFixture::SetUp();
    store::InstallFatalReportHook(&shell::ShowFatalReport);
  }
  void TearDown() override {
    StoreFixture::TearDown();
    ::unsetenv("QUILL_CLOCK");
  }

  // col counts from 1, so column 5 is index 4 of the row's text.
  std::string Screen(int row, int col, int len) { return platform::RowText(row).substr(col - 1, len); }
};

TEST_F(FatalReportBoxTest, WrongRecordLengthShowsTheBox) {
  store::DataFile f;
  store::MakeFile(f, "C:T.DAT", 26);
  store::CloseFile(f);
  EXPECT_EQ(ExpectReport([&] { store::OpenFile(f, "C:T.DAT", 33); }), 1003);

  // Columns 5 to 75: two corners, 25 + 25 line characters and the 19-character title make 71.
  EXPECT_EQ(Screen(18, 5, 71),
            "\xC9" + std::string(25, '\xCD') + " Keyed Store Error " + std::string(25, '\xCD') + "\xBB");
  EXPECT_EQ(Screen(19, 5, 71), "\xBA" + std::string(69, ' ') + "\xBA");
  std::string number_line = "1003: Data File created with different record size";
  EXPECT_EQ(Screen(20, 6, 69), " " + number_line + std::string(68 - number_line.size(), ' '));
  std::string last = "See KEYSTORE.ERR for more information";
  EXPECT_EQ(Screen(22, 6, 69), std::string(16, ' ') + last + std::string(16, ' '));
  EXPECT_EQ(Screen(23, 5, 71), "\xC8" + std::string(69, '\xCD') + "\xBC");
  EXPECT_EQ(platform::CellAttr(20, 7), 0x0F);
  EXPECT_EQ(platform::CellAttr(18, 5), 0x0F);
  // After the key: the whole screen is the window again and row 24 is cleared.
  EXPECT_EQ(platform::Console().row, 24);
  EXPECT_EQ(platform::Console().col, 1);
  // The intensity bit that the box's 0x0F sets must be off again.
  EXPECT_EQ(platform::Console().text_attr & 0x08, 0);
}

TEST_F(FatalReportBoxTest, NumberWithoutTextAndReportFileThatCannotBeCreated) {
  std::filesystem::create_directory(dir_ / "KEYSTORE.ERR");  // fopen of a directory fails
  EXPECT_EQ(ExpectReport([] { store::Fail(19, "", 0); }), 19);
  // With an empty text the number stands alone, without the colon.
  EXPECT_EQ(Screen(20, 7, 4), "19  ");
  std::string last = "Could not create error file KEYSTORE.ERR";
  // 40 characters in 69 leave 29; the odd blank goes to the right.
  EXPECT_EQ(Screen(22, 6, 69), std::string(14, ' ') + last + std::string(15, ' '));
}

}  // namespace
}  // namespace store_test
