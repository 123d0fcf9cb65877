// libFuzzer target: the MEDLINE record reader and parser over any bytes.
#include <cstdio>
#include <cstdlib>

#include "fuzz/import_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = medline_fuzz::CheckImportInput(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "import fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
