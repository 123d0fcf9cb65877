// A program run in a real terminal: a detached tmux session of 80 x 25 with
// TERM=xterm-256color, driven with send-keys and read with capture-pane.
// Each session has its own tmux server socket, so tests never meet.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class TmuxSession {
 public:
  // Starts program (a path) in directory dir; env holds extra NAME=VALUE pairs.
  TmuxSession(const std::string& program, const std::string& dir, const std::vector<std::string>& env = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool Available();

  // tmux key names (Enter, Escape, Down, F10, ...) or literal text with -l.
  void Keys(const std::string& keys);
  void Text(const std::string& text);
  // The pane as text (UTF-8), one line per row.
  std::string Screen() const;
  // Waits up to timeout_ms until the pane contains text; true when it did.
  bool WaitFor(const std::string& text, int timeout_ms = 5000) const;
  // Waits for the program to end; its exit code, or -1 on timeout.
  int WaitForExit(int timeout_ms = 5000) const;

 private:
  std::string Run(const std::string& args) const;
  std::string socket_;
  std::string exit_file_;
};

}  // namespace testing_support
