#include <stdexcept>

#include "core/platform/runner.h"

namespace platform {

// Placeholder until the ncursesw backend lands: no terminal output yet.
std::unique_ptr<Backend> CreateTerminalBackend() {
  throw std::runtime_error("the terminal backend is not built yet; set QUILL_KEYS to run headless");
}

}  // namespace platform
