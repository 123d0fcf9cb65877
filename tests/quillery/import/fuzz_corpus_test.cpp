// Replays the seed corpus of the import fuzz target (and any crash inputs
// saved beside it) through the reader and parser with the target's checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/import_fuzz_input.h"

namespace {

TEST(ImportFuzzCorpus, EveryInputKeepsTheProperties) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QUILL_SOURCE_DIR) + "/fuzz/corpus/import")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string bytes = s.str();
    EXPECT_EQ(medline_fuzz::CheckImportInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << entry.path();
    ++inputs;
  }
  EXPECT_GE(inputs, 9);
}

}  // namespace
