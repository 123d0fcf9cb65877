// Whole-program runs in a child process, for tests that kill a program while
// it works: quillery started headless on a directory with a key script, and
// the wait for its end. The including test target defines QUILL_BINARY_DIR.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_support {

// Starts quillery headless on dir with the keys, its output thrown away;
// returns its pid.
inline pid_t StartQuillery(const std::string& dir, const std::string& keys) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("QUILL_DIR", dir.c_str(), 1);
    setenv("QUILL_KEYS", keys.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::string program = std::string(QUILL_BINARY_DIR) + "/quillery";
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The child's exit code, or minus the signal that ended it.
inline int WaitForExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace testing_support
