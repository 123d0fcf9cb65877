/*
 * Checks that the message shown fits the printer's status byte, that the check returns once the
 * printer is ready, and that a machine without a printer port ends the program. The backend makes
 * the printer ready when Esc is read, which lets the check finish.
 */
#include <gtest/gtest.h>

#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/screen/attributes.h"
#include "core/screen/printer_check.h"
#include "core/screen/screen_state.h"
#include "core/screen/windows.h"

namespace {

// Becomes ready when the user closes the message with Esc.
class ReadyOnEsc : public platform::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // The status changes only after the key is taken, so the message has been on screen before the
  // printer becomes ready.
  bool NextKey(platform::KeyEvent* out, bool wait) override {
    bool got = HeadlessBackend::NextKey(out, wait);
    if (got && !out->extended && out->ch == 27) platform::M().printer.status = 0x80;
    return got;
  }
};

void Start(uint8_t status, const std::string& keys) {
  platform::ResetMachine(std::make_unique<ReadyOnEsc>(platform::ParseKeyScript(keys)));
  screen::ResetScreen();
  screen::ResetAttributes();
  screen::InitWindows(7, true);
  // Set last, because ResetMachine replaces the machine.
  platform::M().printer.status = status;
}

bool ScreenHas(const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (platform::RowText(r).find(text) != std::string::npos) return true;
  return false;
}

TEST(CheckPrinterReady, ShowsTheMessageOfEachStatusUntilReady) {
  struct Case {
    uint8_t status;
    const char* message;
  } cases[] = {{0x00, "The printer is not ready."},
               {0x20, "The printer is out of paper."},
               {0xA0, "Please turn on the printer."}};
  for (const Case& c : cases) {
    Start(c.status, "");
    // With no keys the wait throws, which leaves the message on screen for ScreenHas.
    EXPECT_THROW(screen::CheckPrinterReady(), platform::KeyScriptEnded);
    EXPECT_TRUE(ScreenHas(c.message)) << c.message;
    Start(c.status, "Esc");
    EXPECT_NO_THROW(screen::CheckPrinterReady()) << c.message;  // ready after Esc: no further message
  }
  Start(0x80, "");
  EXPECT_NO_THROW(screen::CheckPrinterReady());
}

TEST(CheckPrinterReady, WithoutAPortEndsTheProgram) {
  Start(0x80, "");
  // The status says ready, so only the missing port can cause the exit.
  platform::M().bios.printer_base = 0;
  try {
    screen::CheckPrinterReady();
    ADD_FAILURE() << "returned";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_NE(platform::RowText(12).find("You need a printer attached to run this option"), std::string::npos);
}

}  // namespace
