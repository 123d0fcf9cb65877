/*
 * Holds back printing until the printer port reads ready. With no port it ends the program by an
 * exception; otherwise it loops, beeping and showing a message, and reads the status afresh once
 * the user has pressed Esc.
 */
#include "core/screen/printer_check.h"

#include "core/platform/printer.h"
#include "core/platform/program_exit.h"
#include "core/screen/attributes.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"

namespace screen {

namespace {
constexpr uint8_t kNotBusy = 0x80;
constexpr uint8_t kOutOfPaper = 0x20;
}  // namespace

void CheckPrinterReady() {
  if (platform::PrinterPortBase() == 0) {
    Beep();
    FillBox(1, 1, 25, 80, Attr().normal, ' ');
    WriteCentred(12, 40, 40, Attr().normal, "You need a printer attached to run this option");
    throw platform::ProgramExit{0, true};
  }
  for (;;) {
    // Both bits set gives 0xA0, which matches none of the tests below and gets the last message.
    uint8_t status = platform::PrinterStatus() & (kNotBusy | kOutOfPaper);
    if (status == kNotBusy) return;
    Beep();
    if (status == 0)
      ShowMessage(12, "The printer is not ready.  Please correct the problem");
    else if (status == kOutOfPaper)
      ShowMessage(12, "The printer is out of paper.  Please correct the problem");
    else
      ShowMessage(12, "Please turn on the printer.");
  }
}

}  // namespace screen
