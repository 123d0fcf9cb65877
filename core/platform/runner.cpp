/*
 * Carries one program run from choosing the backend to the exit code. RunProgram resets the
 * machine, installs the signal handlers and calls the entry procedure, then shuts the backend
 * down, closes the printer and, when headless, dumps the screen. Signals are only posted by the
 * handler; the run ends later, where the program checks for them, as ReadKey does.
 */
#include "core/platform/runner.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iterator>
#include <stdexcept>

#include "core/platform/code_page.h"
#include "core/platform/machine.h"
#include "core/platform/printer.h"

namespace platform {

namespace {

void OnOrderlySignal(int sig) { PostSignal(sig); }

constexpr int kOrderlySignals[] = {SIGHUP, SIGTERM, SIGINT};

void InstallOrderlySignals(struct sigaction* saved) {
  // The zeroed flags leave out SA_RESTART, so a signal can interrupt a blocking read.
  struct sigaction sa {};
  sa.sa_handler = OnOrderlySignal;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kOrderlySignals); ++i)
    sigaction(kOrderlySignals[i], &sa, saved ? &saved[i] : nullptr);
}

}  // namespace

OrderlySignalScope::OrderlySignalScope() : saved_{} { InstallOrderlySignals(saved_); }

OrderlySignalScope::~OrderlySignalScope() {
  // saved_ is filled and read in the order of kOrderlySignals, so both loops must use the same
  // index.
  for (size_t i = 0; i < std::size(kOrderlySignals); ++i) sigaction(kOrderlySignals[i], &saved_[i], nullptr);
  ClearPendingSignal();
}

std::string ScreenDump() {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) out += Cp437ToUtf8(CellChar(r, c));
    out += '\n';
  }
  return out;
}

int RunProgram(EntryProcedure entry, BackendFactory terminal) {
  std::string keys = Setting("QUILL_KEYS");
  bool headless = !keys.empty() || Setting("QUILL_HEADLESS") == "1";
  std::unique_ptr<Backend> backend;
  try {
    if (headless)
      backend = std::make_unique<HeadlessBackend>(ParseKeyScript(keys));
    else
      backend = terminal();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  ResetMachine(std::move(backend));
  InstallOrderlySignals(nullptr);
  int rc = 0;
  try {
    rc = entry();
  } catch (const ProgramExit& e) {
    rc = e.code;
  } catch (const std::exception& e) {
    M().backend->Shutdown();
    std::fprintf(stderr, "internal error: %s\n", e.what());
    return 70;
  }
  M().backend->Shutdown();
  ClosePrinter();
  if (headless) {
    std::fputs(ScreenDump().c_str(), stdout);
    // The cast holds because headless made RunProgram create a HeadlessBackend above. An exhausted
    // script replaces the program's own exit code with 3.
    auto* hb = static_cast<HeadlessBackend*>(M().backend.get());
    if (hb->ScriptEnded()) {
      std::fprintf(stderr, "the key script ended while the program waited for a key\n");
      return 3;
    }
  }
  return rc;
}

}  // namespace platform
