// Running a program: the entry procedure of each program is called here.
//
// RunProgram picks the backend (headless when QUILL_KEYS or QUILL_HEADLESS is
// set, else the one the program's terminal factory makes), installs the signal handling that restores the terminal,
// calls the entry procedure and returns its exit code. With QUILL_KEYS the final screen is printed as 25 lines of text
// on standard output after the run; a run whose key script ran out says so on standard error and exits 3.
#pragma once

#include <signal.h>

#include <memory>
#include <string>

#include "core/platform/backend.h"

namespace platform {

using EntryProcedure = int (*)();
// Makes the terminal's backend; throws std::runtime_error when there is none.
using BackendFactory = std::unique_ptr<Backend> (*)();

int RunProgram(EntryProcedure entry, BackendFactory terminal);

// Signals from outside (HUP, TERM, INT) set this; the keyboard layer turns it
// into an orderly end of the program (ProgramExit) at the next key read.
int PendingSignal();
void ClearPendingSignal();
// Async-signal-safe: records sig as the pending signal.
void PostSignal(int sig);
// Ends the program in order (throws ProgramExit, closing the database) when a
// signal is pending: the key read calls it, and so does every long run
// (import, conversion, duplicate scan, index rebuild) between two of its
// changes, so that a signal ends it within a second and never inside one.
void EndOnPendingSignal();

// While it lives, HUP, TERM and INT only post a pending signal (as in a
// program RunProgram runs); the handlers before it come back at its end, and
// a signal still pending then is dropped. For command-line runs that end a
// long piece of work between two of its changes.
class OrderlySignalScope {
 public:
  OrderlySignalScope();
  ~OrderlySignalScope();
  OrderlySignalScope(const OrderlySignalScope&) = delete;
  OrderlySignalScope& operator=(const OrderlySignalScope&) = delete;

 private:
  struct sigaction saved_[3];
};

// The final screen as text: 25 lines of 80 columns, code page 437 shown as
// UTF-8, each ended by a newline.
std::string ScreenDump();

}  // namespace platform
