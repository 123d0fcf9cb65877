// Running quill in-process, as a script would run it: arguments in, standard
// output, standard error and the exit code out.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quill/quill.h"

namespace testing_support {

struct QuillRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline QuillRun RunQuill(const std::string& dir, std::vector<std::string> args) {
  std::vector<std::string> all = {"quill", "-C", dir};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  QuillRun r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.code = quill::Main(static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// The output of a shell command line and its exit status.
inline QuillRun RunShell(const std::string& command) {
  QuillRun r;
  std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, got);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace testing_support
