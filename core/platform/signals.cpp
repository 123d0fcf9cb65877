/*
 * Keeps one pending signal number, each post replacing the last, until a check clears it and
 * throws ProgramExit.
 */
#include <csignal>

#include "core/platform/program_exit.h"
#include "core/platform/runner.h"

namespace platform {

namespace {
volatile std::sig_atomic_t g_pending_signal = 0;  // written by the signal handler only
}

int PendingSignal() { return g_pending_signal; }
void ClearPendingSignal() { g_pending_signal = 0; }
void PostSignal(int sig) { g_pending_signal = sig; }

void EndOnPendingSignal() {
  int sig = PendingSignal();
  if (sig == 0) return;
  ClearPendingSignal();
  // TERM (15) ends with code 143, INT with 255.
  throw ProgramExit{sig == SIGINT ? 255 : 128 + sig, true};
}

}  // namespace platform
