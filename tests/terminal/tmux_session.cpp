/*
 * Drives a program in a detached tmux session by running tmux commands through the shell. The
 * constructor starts the program under a small shell line that writes its exit code to a file;
 * keys go in with send-keys, and the waits poll the captured pane or that file. The destructor
 * kills the private server, which ends whatever still runs in it.
 */
#include "tests/terminal/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

// Makes one shell word of any text: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

int g_sessions = 0;  // numbers the tmux sockets of this test process

}  // namespace

bool TmuxSession::Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(const std::string& program, const std::string& dir, const std::vector<std::string>& env) {
  socket_ = "quilltest-" + std::to_string(getpid()) + "-" + std::to_string(++g_sessions);
  exit_file_ = dir + "/.exit-code";
  // A code left by an earlier session in the same directory would end WaitForExit at once.
  std::remove(exit_file_.c_str());
  std::string envs = "TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8";
  for (const std::string& e : env) envs += " " + Quote(e);
  // The sleep keeps the pane open after the program ends, so its last screen can still be
  // captured. The line is quoted again below because two shells read it: popen's and the one tmux
  // starts.
  std::string inner =
      "cd " + Quote(dir) + " && env " + envs + " " + Quote(program) + "; echo $? > " + Quote(exit_file_) + "; sleep 30";
  Run("new-session -d -s q -x 80 -y 25 " + Quote(inner));
}

TmuxSession::~TmuxSession() { Run("kill-server"); }

std::string TmuxSession::Run(const std::string& args) const {
  // The empty configuration keeps a user's own tmux settings out of the tests.
  return Capture("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
}

void TmuxSession::Keys(const std::string& keys) {
  // Left unquoted so that the shell splits it into several key names.
  Run("send-keys -t q " + keys);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

void TmuxSession::Text(const std::string& text) {
  // With -l, "Enter" would be typed as five letters.
  Run("send-keys -t q -l " + Quote(text));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

std::string TmuxSession::Screen() const { return Run("capture-pane -p -t q"); }

bool TmuxSession::WaitFor(const std::string& text, int timeout_ms) const {
  // Counts only the sleeps, so the real wait runs somewhat longer; a timeout of 0 still looks
  // once.
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int TmuxSession::WaitForExit(int timeout_ms) const {
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    std::ifstream in(exit_file_);
    int code = -1;
    // The shell creates the file before echo fills it, so an empty file means try again.
    if (in >> code) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

}  // namespace testing_support
