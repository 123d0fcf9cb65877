// The real MEDLINE files written elsewhere that some tests read at run time
// (never copied into the repository). QUILL_SHARED_DATA names their folder:
// the build looks for ../shared/data beside the checkout unless the CMake
// cache variable QUILL_SHARED_DATA_DIR names one, and the environment
// variable QUILL_SHARED_DATA overrides both at run time. A test that needs
// them starts with QUILL_REQUIRE_SHARED_DATA(), which skips the test, saying
// why, when the folder is not on this machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

inline std::string SharedDataDir() {
  const char* env = std::getenv("QUILL_SHARED_DATA");
  return env && *env ? std::string(env) : std::string(QUILL_SHARED_DATA);
}

inline bool SharedDataPresent() { return std::filesystem::exists(SharedDataDir() + "/medline"); }

// The bytes of medline/NAME; empty when it cannot be read.
inline std::string ReadSharedMedline(const std::string& name) {
  std::ifstream in(SharedDataDir() + "/medline/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testing_support

#define QUILL_REQUIRE_SHARED_DATA()                                                                   \
  do {                                                                                                \
    if (!testing_support::SharedDataPresent())                                                        \
      GTEST_SKIP() << "the shared MEDLINE files are not under " << testing_support::SharedDataDir()   \
                   << "/medline (name their folder with QUILL_SHARED_DATA or QUILL_SHARED_DATA_DIR)"; \
  } while (0)
