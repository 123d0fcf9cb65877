/*
 * Checks where printed lines go and what a caller learns when they cannot be delivered. Each test
 * sets the environment first, then calls ResetMachine, prints, and calls ClosePrinter before it
 * looks at the result. Variables are unset again so that one test's printer does not reach the
 * next.
 */
#include "core/platform/printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/platform/machine.h"
#include "tests/support/session.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PrinterSink, FileAndPipeGetLinesEndedWithCrLf) {
  testing_support::Session s;
  struct Case {
    std::string setting;
    std::string out;
  } cases[] = {{"file:" + s.Path("lpt.txt"), s.Path("lpt.txt")},
               {"pipe:cat > '" + s.Path("piped.txt") + "'", s.Path("piped.txt")}};
  for (const Case& c : cases) {
    setenv("QUILL_PRINTER", c.setting.c_str(), 1);
    platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(std::vector<platform::KeyEvent>{}));
    EXPECT_TRUE(platform::PrinterWriteLn("first")) << c.setting;
    // PrinterWrite adds nothing to its text, while PrinterWriteLn ends the line with CR LF even
    // without an argument.
    EXPECT_TRUE(platform::PrinterWrite("\f")) << c.setting;
    EXPECT_TRUE(platform::PrinterWriteLn()) << c.setting;
    platform::ClosePrinter();
    EXPECT_EQ(Slurp(c.out), "first\r\n\f\r\n") << c.setting;
  }
  unsetenv("QUILL_PRINTER");
}

// A print command that ends without reading makes the writes fail; the
// program goes on (no SIGPIPE ends it) and no SIGPIPE is left pending.
TEST(PrinterSink, APrintCommandThatEndedFailsTheWriteAndNothingElse) {
  setenv("QUILL_PRINTER", "pipe:true", 1);
  testing_support::Session s;
  platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(std::vector<platform::KeyEvent>{}));
  platform::M().current_dir = s.dir();
  bool failed = false;
  // The command may still be running at the first writes, so they are repeated at 5 ms steps, for
  // about a second at most, until one fails.
  for (int i = 0; i < 200 && !failed; ++i) {
    failed = !platform::PrinterWriteLn("a line for nobody");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(failed);
  platform::ClosePrinter();
  unsetenv("QUILL_PRINTER");
  // A failing pipe must not send the lines to the default file instead.
  EXPECT_FALSE(s.Exists("PRINTER.OUT"));
  // sigpending reports signals that were raised while blocked and not yet delivered.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(PrinterSink, DefaultIsPrinterOutInTheCurrentDirectoryAndPortSettings) {
  testing_support::Session s;
  unsetenv("QUILL_PRINTER");
  setenv("QUILL_NO_PRINTER_PORT", "1", 1);
  setenv("QUILL_PRINTER_STATUS", "0x20", 1);
  platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(std::vector<platform::KeyEvent>{}));
  // Unset before the port is asked about, so the answers below must come from what ResetMachine
  // took in.
  unsetenv("QUILL_NO_PRINTER_PORT");
  unsetenv("QUILL_PRINTER_STATUS");
  // Set after the reset and before the first write, since the default output file goes into this
  // directory.
  platform::M().current_dir = s.dir();
  EXPECT_EQ(platform::PrinterPortBase(), 0);
  EXPECT_EQ(platform::PrinterStatus(), 0x20);
  EXPECT_TRUE(platform::PrinterWriteLn("x"));
  platform::ClosePrinter();
  EXPECT_EQ(Slurp(s.Path("PRINTER.OUT")), "x\r\n");
}

}  // namespace
