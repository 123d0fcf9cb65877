// Helpers shared by the search tests: keys for the headless backend of a
// unit test, and the rows of the screen.
#pragma once

#include <memory>
#include <string>

#include "core/platform/backend.h"
#include "core/platform/machine.h"
#include "core/screen/windows.h"

namespace testing_support {

// Gives the running machine a new key script (for message boxes that wait for Esc).
inline void SetKeys(const std::string& script) {
  platform::M().backend = std::make_unique<platform::HeadlessBackend>(platform::ParseKeyScript(script));
}

inline std::string ScreenText() {
  std::string out;
  for (int r = 1; r <= 25; ++r) out += platform::RowText(r) + "\n";
  return out;
}

}  // namespace testing_support
