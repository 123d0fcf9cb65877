/*
 * Provokes fatal errors and checks what reaches the report file, the report hook, standard error
 * and the console. The fixture fixes the clock through an environment variable so that the first
 * line of the report can be compared as text. ReportLines splits the file for comparison,
 * ExpectReport gives the error number and LastReport the texts handed to the hook. The
 * command-line test installs its own hook and catches the ProgramExit that ends the call.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/platform/console.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

class ErrorReportTest : public StoreFixture {
 protected:
  void SetUp() override {
    ::setenv("QUILL_CLOCK", "2024-03-05 09:07:03", 1);
    // The clock variable is set first, so that it is in place for whatever the base set-up starts.
    StoreFixture::SetUp();
  }
  void TearDown() override {
    StoreFixture::TearDown();
    ::unsetenv("QUILL_CLOCK");
  }

  // Cuts the report at CR LF and leaves the line ends out; a blank line becomes an empty entry. A
  // last line without CR LF fails the test and is dropped.
  std::vector<std::string> ReportLines() {
    std::string text = Text("KEYSTORE.ERR");
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        ADD_FAILURE() << "line without CR LF";
        break;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
};

TEST_F(ErrorReportTest, WrongRecordLengthWritesTheReportAndHandsItToTheHook) {
  store::DataFile f;
  store::MakeFile(f, "C:T.DAT", 26);
  store::CloseFile(f);
  EXPECT_EQ(ExpectReport([&] { store::OpenFile(f, "C:T.DAT", 33); }), 1003);
  EXPECT_EQ(LastReport().number_line, "1003: Data File created with different record size");
  EXPECT_TRUE(LastReport().file_written);
  EXPECT_EQ(LastReport().file_line, "See KEYSTORE.ERR for more information");
  EXPECT_EQ(LastReport().file_name, "C:T.DAT");

  // 09:07:03 is written with a blank for the hour's leading zero and without zeros in minutes and
  // seconds; the date is month, day, year.
  std::vector<std::string> want = {"Keyed Store Fatal Error generated at  9:7:3 3/5/2024",
                                   "",
                                   "Error 1003: Data File created with different record size",
                                   "",
                                   "Address: 0000:0000",
                                   "File: C:T.DAT",
                                   "Record: 0",
                                   "",
                                   "Error occured in procedure/function OpenFile"};
  EXPECT_EQ(ReportLines(), want);
}

TEST_F(ErrorReportTest, ErrorInPutRecInsideAddRecNamesBoth) {
  store::DataFile f;
  store::MakeFile(f, "C:T.DAT", 20);
  // Writes through the handle now fail: it reads /dev/null.
  int ro = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(ro, 0);
  // dup2 puts a read-only descriptor under the handle's own number, so the next write fails with
  // EBADF, which the store reports as 6.
  ASSERT_GE(::dup2(ro, f.file.fd()), 0);
  ::close(ro);
  // The fatal report takes its address from the last runtime error, so 0x12 and 0x3A come back as
  // 0012:003A.
  store::RuntimeError(201, store::TrapAddress(0x12, 0x3A));
  uint8_t buf[20] = {};
  int32_t n;
  EXPECT_EQ(ExpectReport([&] { store::AddRec(f, n, buf); }), 6);
  std::vector<std::string> want = {"Keyed Store Fatal Error generated at  9:7:3 3/5/2024",
                                   "",
                                   "Error 6: Invalid file handle",
                                   "",
                                   "Address: 0012:003A",
                                   "File: C:T.DAT",
                                   "Record: 1",
                                   "",
                                   "Error occured in procedure/function PutRec",
                                   "As a result from a call to AddRec"};
  EXPECT_EQ(ReportLines(), want);
}

TEST_F(ErrorReportTest, NumberWithoutTextAndReportFileThatCannotBeCreated) {
  std::filesystem::create_directory(dir_ / "KEYSTORE.ERR");  // fopen of a directory fails
  EXPECT_EQ(ExpectReport([] { store::Fail(19, "", 0); }), 19);
  EXPECT_EQ(LastReport().number_line, "19");
  EXPECT_FALSE(LastReport().file_written);
  EXPECT_EQ(LastReport().file_line, "Could not create error file KEYSTORE.ERR");
  std::filesystem::remove(dir_ / "KEYSTORE.ERR");
  NewRun("Esc");
  EXPECT_EQ(ExpectReport([] { store::Fail(19, "", 0); }), 19);
  std::vector<std::string> lines = ReportLines();
  // The usual nine lines lose File and Record, which moves the procedure line from index 8 to 6.
  ASSERT_EQ(lines.size(), 7u);  // no file lines, no caller line
  EXPECT_EQ(lines[2], "Error 19");
  EXPECT_EQ(lines[6], "Error occured in procedure/function ");
}

TEST_F(ErrorReportTest, CommandLineReportIsOneLineOnStandardErrorAndExitCodeTwo) {
  store::InstallFatalReportHook(&store::CommandLineReport);
  store::DataFile f;
  store::MakeFile(f, "C:T.DAT", 26);
  store::CloseFile(f);
  ::testing::internal::CaptureStderr();
  try {
    store::OpenFile(f, "C:T.DAT", 33);
    ADD_FAILURE() << "no fatal report";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, store::kFatalExitCode);
    EXPECT_FALSE(e.close_database);
  }
  // Ends the capture begun before the try, so it has to run whether or not the exception came.
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::string(program_invocation_short_name) +
                     ": store error 1003: Data File created with different record size in C:T.DAT record 0; "
                     "see KEYSTORE.ERR\n");
  EXPECT_EQ(ReportLines().size(), 9u);
  EXPECT_EQ(platform::RowText(18), std::string(80, ' '));  // nothing drawn
}

TEST_F(ErrorReportTest, ReportWritesNothingBackToTheFiles) {
  store::DataFile f;
  store::MakeFile(f, "C:T.DAT", 20);
  uint8_t buf[20] = {};
  int32_t n;
  store::AddRec(f, n, buf);
  store::DeleteRec(f, n);  // header in the handle only
  // Taken while the handle's header already differs from the disk: free head 1 and one free
  // record. A flush on the way out through the report would change the file and show in the
  // comparison.
  std::vector<uint8_t> before = Bytes("T.DAT");
  EXPECT_EQ(ExpectReport([&] { store::GetRec(f, 9, buf); }), 100);
  EXPECT_EQ(Bytes("T.DAT"), before);
}

TEST_F(ErrorReportTest, RuntimeTrapWritesTwoLinesOnlyWithItsReport) {
  // Window and cursor are set to the top left so that the trap's two lines land on rows 1 and 2.
  platform::ConsoleWindow(1, 1, 80, 25);
  platform::ConsoleGotoXY(1, 1);
  store::InstallRuntimeErrorTrap(false);  // quillconv
  store::RuntimeError(200, store::TrapAddress(3, 0x10));
  EXPECT_EQ(platform::RowText(1), std::string(80, ' '));
  EXPECT_EQ(store::FormatAddress(store::State().last_error_address), "0003:0010");

  store::InstallRuntimeErrorTrap(true);  // quillery, quillutil
  store::SetIoResult(2);
  store::RuntimeError(2, store::TrapAddress(0xAB, 0xCDEF));
  // The number is right-aligned in four columns.
  EXPECT_EQ(platform::RowText(1).substr(0, 17), "Error number:   2");
  EXPECT_EQ(platform::RowText(2).substr(0, 19), "Address: 00AB:CDEF ");
  EXPECT_EQ(store::TakeIoResult(), 0);  // the report read and cleared it
}

}  // namespace
}  // namespace store_test
