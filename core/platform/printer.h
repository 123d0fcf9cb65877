// The first parallel printer: its port (base address and status bits) and the
// output sink that stands in for the device LPT1.
//
// The sink comes from QUILL_PRINTER: "file:PATH" (PATH as a host path,
// relative to the current directory), "pipe:COMMAND" (fed through a pipe to a
// print command such as lp); default "file:PRINTER.OUT" in the current
// directory. It is opened on the first write and appended to. Every end of
// line written to it is CR LF. QUILL_NO_PRINTER_PORT=1 sets the port base to 0
// (no parallel port); QUILL_PRINTER_STATUS sets the status byte (bit 7 set =
// not busy, bit 5 set = out of paper; default 0x80, ready).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

uint16_t PrinterPortBase();
uint8_t PrinterStatus();

// Writes bytes as they are; false when the sink cannot be opened or written
// (a print command that has ended fails the write; it never ends the program).
bool PrinterWrite(std::string_view bytes);
// Writes the text followed by CR LF.
bool PrinterWriteLn(std::string_view text = {});
// Flushes and closes the sink (end of the run).
void ClosePrinter();

// Where the sink's output goes, for telling the user: the file's path as the
// setting gives it ("PRINTER.OUT"), or "the command " and the print command.
std::string PrinterSinkDescription();

}  // namespace platform
