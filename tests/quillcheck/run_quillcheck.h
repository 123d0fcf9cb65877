// Runs quillcheck in this process on one database, with --rebuild-indexes
// when asked; its exit code.
#pragma once

#include <string>
#include <vector>

#include "quillcheck/quillcheck.h"

namespace testing_support {

inline int RunQuillcheck(const std::string& db, bool rebuild) {
  std::vector<std::string> all = {"quillcheck"};
  if (rebuild) all.push_back("--rebuild-indexes");
  all.push_back(db);
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  return quillcheck::Main(static_cast<int>(argv.size()), argv.data());
}

}  // namespace testing_support
