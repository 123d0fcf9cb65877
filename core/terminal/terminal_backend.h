// The terminal backend of the full-screen programs: the cells shown through
// ncursesw and the keys read from the terminal (see terminal_backend.cpp for
// colours, signals and the restore on every way out). The only part of the
// system that links ncursesw; command-line programs never link it.
#pragma once

#include <memory>

#include "core/platform/backend.h"

namespace terminal {

// Creates the backend; throws std::runtime_error when there is no terminal.
std::unique_ptr<platform::Backend> CreateTerminalBackend();

}  // namespace terminal
