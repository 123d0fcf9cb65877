// The terminal backend: shows M().video through ncursesw and reads keys from
// the terminal.
//
// Output goes through ncurses; input is read from the terminal directly and
// decoded by KeyDecoder, so that the common sequences are known whatever the
// terminfo entry says (the entry's own key strings are added as well). Cells
// stay code page 437 bytes and BIOS attributes; they are translated only when
// flushed, and only the cells changed since the last flush are written.
//
// Colours: with at least 16 colours and 129 pairs, kSixteen of cell_look.h;
// with at least 8 colours and 64 pairs, kEight; with fewer, and in
// monochrome mode (video mode 7, QUILL_MONO=1), kMono.
//
// Signals: SIGWINCH and SIGCONT only post flags, served before each flush and
// while a key read waits; INT, TERM and HUP post the pending signal the
// keyboard layer turns into an orderly end; QUIT, ABRT, SEGV, BUS, FPE and
// PIPE restore the terminal and end the program as the signal would; SIGTSTP
// restores the terminal, stops, and the screen is repainted on resume.
#include "core/terminal/terminal_backend.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/platform/cell_look.h"
#include "core/platform/code_page.h"
#include "core/platform/key_decoder.h"
#include "core/platform/machine.h"
#include "core/platform/runner.h"

namespace platform {

namespace {

// What the signal handlers need to put the terminal back: the shell's
// terminal modes and the bytes that leave the program's screen mode, both
// prepared beforehand, since a handler may only call async-signal-safe
// functions. These are the only statics of the backend; there is one
// terminal per process.
struct RestoreData {
  struct termios shell_modes;
  struct termios program_modes;
  char reset[512];
  size_t reset_len = 0;
  volatile sig_atomic_t active = 0;  // the program's screen mode is on
  volatile sig_atomic_t resize = 0;  // SIGWINCH seen
  volatile sig_atomic_t resume = 0;  // SIGCONT seen
  bool exit_hook = false;            // std::atexit has taken OnExit
};
RestoreData g_restore;

constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGPIPE};
constexpr int kOrderlySignals[] = {SIGINT, SIGTERM, SIGHUP};

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Async-signal-safe: leaves the program's screen mode.
void RestoreFromHandler() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  int saved_errno = errno;
  WriteAll(STDOUT_FILENO, g_restore.reset, g_restore.reset_len);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_restore.shell_modes);
  errno = saved_errno;
}

void OnFatalSignal(int sig) {
  RestoreFromHandler();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action once this handler returns
}

void OnOrderlySignal(int sig) { PostSignal(sig); }
void OnResize(int) { g_restore.resize = 1; }
void OnContinue(int) { g_restore.resume = 1; }

void OnStop(int) {
  int saved_errno = errno;
  bool was_active = g_restore.active;
  RestoreFromHandler();
  signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  if (was_active) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g_restore.program_modes);
    g_restore.active = 1;
  }
  g_restore.resume = 1;
  errno = saved_errno;
}

void OnExit() {
  if (g_restore.active && !isendwin()) endwin();
  g_restore.active = 0;
}

void Install(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}

// The terminfo string of a capability, or empty when the entry lacks it.
std::string Cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

void AppendReset(const std::string& s) {
  if (g_restore.reset_len + s.size() > sizeof g_restore.reset) return;
  std::memcpy(g_restore.reset + g_restore.reset_len, s.data(), s.size());
  g_restore.reset_len += s.size();
}

// The bytes that leave the screen mode as endwin would: attributes off,
// cursor shown, keypad local, cursor to the last line, normal screen back.
void PrepareReset(int lines) {
  g_restore.reset_len = 0;
  AppendReset(Cap("sgr0"));
  AppendReset(Cap("cnorm"));
  AppendReset(Cap("rmkx"));
  std::string cup = Cap("cup");
  if (!cup.empty()) {
    const char* moved = tiparm(cup.c_str(), lines - 1, 0);
    if (moved != nullptr) AppendReset(moved);
  }
  AppendReset(Cap("rmcup"));
  AppendReset("\r");
}

// Line and block characters through the terminal's alternate character set,
// for terminals whose locale is not UTF-8; double lines become single ones.
// Each entry lists code page 437 characters and the alternate set's letter
// for them (the letters of ncurses' ACS_ names).
chtype NarrowGlyph(uint8_t c) {
  struct Run {
    const char* cp437;
    char acs;
  };
  static constexpr Run kRuns[] = {
      {"\xB3\xBA", 'x'},
      {"\xC4\xCD", 'q'},
      {"\xC9\xD5\xD6\xDA", 'l'},
      {"\xB7\xB8\xBB\xBF", 'k'},
      {"\xC0\xC8\xD3\xD4", 'm'},
      {"\xBC\xBD\xBE\xD9", 'j'},
      {"\xC3\xC6\xC7\xCC", 't'},
      {"\xB4\xB5\xB6\xB9", 'u'},
      {"\xC2\xCB\xD1\xD2", 'w'},
      {"\xC1\xCA\xCF\xD0", 'v'},
      {"\xC5\xCE\xD7\xD8", 'n'},
      {"\xB0\xB1", 'a'},
      {"\xB2", 'h'},
      {"\xDB\xDC\xDD\xDE\xDF", '0'},
      {"\x18\x1E", '-'},
      {"\x19\x1F", '.'},
      {"\x1A\x10", '+'},
      {"\x1B\x11", ','},
      {"\x07\xF9\xFA\xFE", '~'},
      {"\xF1", 'g'},
      {"\xF2", 'z'},
      {"\xF3", 'y'},
      {"\xF8", 'f'},
      {"\xE3", '{'},
      {"\x9C", '}'},
  };
  if (c >= 32 && c < 127) return c;
  if (c == 0 || c == 255) return ' ';
  for (const Run& run : kRuns) {
    for (const char* p = run.cp437; *p != 0; ++p) {
      if (static_cast<uint8_t>(*p) == c) return NCURSES_ACS(run.acs);
    }
  }
  return '?';
}

// Reads the terminal. Waits are ppoll calls that let the given signals in,
// so a signal posted while a key read blocks ends the wait at once.
class TerminalInput : public ByteSource {
 public:
  sigset_t wait_mask;  // the signal mask during a wait

  int ReadByte(int timeout_ms) override {
    if (next_ < size_) return buffer_[next_++];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      struct timespec ts {};
      if (timeout_ms >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) left = std::chrono::nanoseconds(0);
        ts.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        ts.tv_nsec = static_cast<long>(left.count() % 1000000000);
      }
      struct pollfd p {
        STDIN_FILENO, POLLIN, 0
      };
      int r = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &ts, &wait_mask);
      if (r < 0 && errno == EINTR) {
        if (timeout_ms >= 0) continue;
        return -1;  // a signal ended the wait
      }
      if (r == 0) return -1;
      ssize_t n = r < 0 ? -1 : read(STDIN_FILENO, buffer_, sizeof buffer_);
      if (n > 0) {
        size_ = static_cast<size_t>(n);
        next_ = 1;
        return buffer_[0];
      }
      if (r > 0 && n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // End of file or an error: the terminal is gone. End the program in
      // order as a hangup would, rather than spin on a dead descriptor.
      PostSignal(SIGHUP);
      return -1;
    }
  }

 private:
  uint8_t buffer_[256];
  size_t size_ = 0, next_ = 0;
};

// Blocks the signals that end a key wait, for as long as it lives.
class WaitSignalsBlocked {
 public:
  explicit WaitSignalsBlocked(sigset_t* during_wait) {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT}) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old_);
    *during_wait = old_;
  }
  ~WaitSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

class TerminalBackend : public Backend {
 public:
  TerminalBackend() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
      throw std::runtime_error("a terminal is needed (or set QUILL_KEYS to run headless)");
    // Only the character type: ncursesw needs it to write UTF-8, while number
    // formatting elsewhere stays that of the C locale.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    utf8_ = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    // An 8-bit locale would give the bytes above 127 its own letter classes
    // and cases, which are not code page 437's; the line-drawing fallback
    // needs no locale, so the C locale stays.
    if (!utf8_) std::setlocale(LC_CTYPE, "C");
    if (tcgetattr(STDIN_FILENO, &g_restore.shell_modes) != 0)
      throw std::runtime_error("cannot read the terminal modes");

    KeyDecoderOptions options;
    cc_t erase = g_restore.shell_modes.c_cc[VERASE];
    options.erase = (erase == 8 || erase == 127) ? static_cast<uint8_t>(erase) : 127;
    options.esc_delay_ms = 25;
    if (const char* d = std::getenv("ESCDELAY"); d != nullptr && *d != 0) {
      long ms = std::strtol(d, nullptr, 10);
      if (ms >= 0 && ms <= 10000) options.esc_delay_ms = static_cast<int>(ms);
    }
    options.utf8 = utf8_;
    decoder_ = std::make_unique<KeyDecoder>(options);

    // Our handlers go in before ncurses starts, so it installs none of its own.
    for (int sig : kOrderlySignals) Install(sig, OnOrderlySignal, nullptr);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) Install(kFatalSignals[i], OnFatalSignal, &old_fatal_[i]);
    Install(SIGWINCH, OnResize, &old_winch_);
    Install(SIGCONT, OnContinue, &old_cont_);
    Install(SIGTSTP, OnStop, &old_tstp_);

    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
      RestoreHandlers();
      throw std::runtime_error("cannot start the terminal (is TERM set to a known terminal?)");
    }
    if (Cap("cup").empty()) {  // a terminal such as "dumb" cannot show a screen
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
      RestoreHandlers();
      throw std::runtime_error("this terminal cannot place the cursor; set TERM to the terminal in use");
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);  // keypad transmit mode; keys are decoded here, not by ncurses
    meta(stdscr, TRUE);
    typeahead(-1);  // a flush is never cut short by waiting keys
    set_escdelay(options.esc_delay_ms);
    leaveok(stdscr, FALSE);
    SetUpColours();
    AddTerminfoKeys();
    tcgetattr(STDIN_FILENO, &g_restore.program_modes);
    PrepareReset(LINES);
    g_restore.active = 1;
    if (!g_restore.exit_hook) {
      std::atexit(OnExit);
      g_restore.exit_hook = true;
    }
  }

  ~TerminalBackend() override { Shutdown(); }

  bool NextKey(KeyEvent* out, bool wait) override {
    if (screen_ == nullptr) return false;
    Present(false);
    WaitSignalsBlocked blocked(&input_.wait_mask);
    for (;;) {
      if (ServeFlags()) Present(false);
      if (PendingSignal() != 0) return false;
      if (decoder_->Next(input_, wait ? -1 : 0, out)) return true;
      if (!wait) return false;
    }
  }

  void Present(bool force) override {
    if (screen_ == nullptr) return;
    ServeFlags();
    if (force) {
      full_ = true;
      clearok(curscr, TRUE);
    }
    ColourMode mode = Mode();
    if (mode != drawn_mode_) full_ = true;
    if (LINES < kRows || COLS < kColumns) {
      if (full_ || !too_small_shown_) ShowEnlargeRequest();
      return;
    }
    if (too_small_shown_) {
      too_small_shown_ = false;
      full_ = true;
    }
    const std::vector<uint8_t>& video = M().video;
    bool hidden = CursorHidden() || M().bios.cursor_row >= kRows || M().bios.cursor_col >= kColumns;
    int row = M().bios.cursor_row, col = M().bios.cursor_col;
    int visibility = hidden ? 0 : ((M().bios.cursor_type >> 8) & 0x1F) <= 2 ? 2 : 1;
    if (!full_ && video == shadow_ && visibility == shown_visibility_ && row == shown_row_ && col == shown_col_) return;
    if (full_) werase(stdscr);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        size_t at = static_cast<size_t>(r * 160 + c * 2);
        if (!full_ && video[at] == shadow_[at] && video[at + 1] == shadow_[at + 1]) continue;
        DrawCell(r, c, video[at], video[at + 1], mode);
      }
    }
    shadow_ = video;
    drawn_mode_ = mode;
    full_ = false;
    if (visibility != shown_visibility_) {
      if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
      shown_visibility_ = visibility;
    }
    wmove(stdscr, hidden ? kRows - 1 : row, hidden ? 0 : col);
    shown_row_ = row;
    shown_col_ = col;
    wrefresh(stdscr);
  }

  void Sound(int hz, int ms) override {
    if (screen_ == nullptr || hz <= 0 || ms <= 0) return;
    // One bell per burst: the programs' beeps come in quick runs.
    auto now = std::chrono::steady_clock::now();
    if (now - last_beep_ < std::chrono::milliseconds(100)) return;
    last_beep_ = now;
    beep();
  }

  void Delay(int ms) override {
    Present(false);
    if (ms > 0) napms(ms);
  }

  void Shutdown() override {
    if (screen_ == nullptr) return;
    curs_set(1);
    endwin();
    g_restore.active = 0;
    delscreen(screen_);
    screen_ = nullptr;
    RestoreHandlers();
  }

 private:
  // Serves the flags the signal handlers posted; true when the screen must
  // be repainted.
  bool ServeFlags() {
    bool repaint = false;
    if (g_restore.resume) {
      g_restore.resume = 0;
      reset_prog_mode();
      tcgetattr(STDIN_FILENO, &g_restore.program_modes);
      // Back to the program's screen: written at once, ahead of the repaint.
      std::string enter = Cap("smcup");
      WriteAll(STDOUT_FILENO, enter.data(), enter.size());
      keypad(stdscr, TRUE);
      shown_visibility_ = -1;
      g_restore.active = 1;
      repaint = true;
    }
    if (g_restore.resize) {
      g_restore.resize = 0;
      struct winsize ws {};
      if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        resize_term(ws.ws_row, ws.ws_col);
        PrepareReset(LINES);
      }
      repaint = true;
    }
    if (repaint) {
      full_ = true;
      clearok(curscr, TRUE);
    }
    return repaint;
  }

  ColourMode Mode() const {
    if (M().bios.video_mode == 7 || colours_ == ColourMode::kMono) return ColourMode::kMono;
    return colours_;
  }

  void SetUpColours() {
    colours_ = ColourMode::kMono;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
      colours_ = ColourMode::kSixteen;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
          init_pair(static_cast<short>(PairOf(fg, bg, colours_)), static_cast<short>(CursesColour(fg & 7) + (fg & 8)),
                    static_cast<short>(CursesColour(bg)));
        }
      }
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colours_ = ColourMode::kEight;
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);  // pair 0
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 8; ++fg) {
          int pair = PairOf(fg, bg, colours_);
          if (pair != 0)
            init_pair(static_cast<short>(pair), static_cast<short>(CursesColour(fg)),
                      static_cast<short>(CursesColour(bg)));
        }
      }
    }
  }

  void AddTerminfoKeys() {
    struct Named {
      const char* cap;
      KeyEvent key;
    };
    const Named named[] = {
        {"kcuu1", Extended(scan::kUp)},
        {"kcud1", Extended(scan::kDown)},
        {"kcub1", Extended(scan::kLeft)},
        {"kcuf1", Extended(scan::kRight)},
        {"khome", Extended(scan::kHome)},
        {"kend", Extended(scan::kEnd)},
        {"kpp", Extended(scan::kPgUp)},
        {"knp", Extended(scan::kPgDn)},
        {"kich1", Extended(scan::kIns)},
        {"kdch1", Extended(scan::kDel)},
        {"kLFT5", Extended(scan::kCtrlLeft)},
        {"kRIT5", Extended(scan::kCtrlRight)},
        {"kHOM5", Extended(scan::kCtrlHome)},
        {"kEND5", Extended(scan::kCtrlEnd)},
        {"kPRV5", Extended(scan::kCtrlPgUp)},
        {"kNXT5", Extended(scan::kCtrlPgDn)},
        {"kUP5", Extended(141)},
        {"kDN5", Extended(145)},
        {"kcbt", Extended(15)},
        {"kent", Plain(13, 28)},
        {"kf11", Extended(133)},
        {"kf12", Extended(134)},
    };
    for (const Named& n : named) decoder_->AddSequence(Cap(n.cap), n.key);
    // kf1..kf10; kf13..kf22 are Shift and kf25..kf34 Ctrl with F1..F10 in the xterm family.
    for (int i = 0; i < 10; ++i) {
      decoder_->AddSequence(Cap(("kf" + std::to_string(i + 1)).c_str()), Extended(static_cast<uint8_t>(59 + i)));
      decoder_->AddSequence(Cap(("kf" + std::to_string(i + 13)).c_str()), Extended(static_cast<uint8_t>(84 + i)));
      decoder_->AddSequence(Cap(("kf" + std::to_string(i + 25)).c_str()), Extended(static_cast<uint8_t>(94 + i)));
    }
  }

  void DrawCell(int r, int c, uint8_t ch, uint8_t attr, ColourMode mode) {
    CellLook look = LookOf(attr, mode);
    attr_t a = A_NORMAL;
    if (look.bold) a |= A_BOLD;
    if (look.underline) a |= A_UNDERLINE;
    if (look.reverse) a |= A_REVERSE;
    if (look.blink) a |= A_BLINK;
    if (look.blank) ch = ' ';
    if (utf8_) {
      wchar_t wc[2] = {static_cast<wchar_t>(Cp437ToUnicode(ch)), 0};
      cchar_t cell;
      setcchar(&cell, wc, a, static_cast<short>(look.pair), nullptr);
      mvwadd_wch(stdscr, r, c, &cell);
    } else {
      mvwaddch(stdscr, r, c, NarrowGlyph(ch) | a | COLOR_PAIR(look.pair));
    }
  }

  void ShowEnlargeRequest() {
    werase(stdscr);
    std::string line1 = "Please enlarge the terminal to at least 80 x 25.";
    std::string line2 = "It is now " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".";
    auto centred = [](const std::string& line) { return std::max(0, (COLS - static_cast<int>(line.size())) / 2); };
    int top = std::max(0, LINES / 2 - 1);
    mvwaddnstr(stdscr, top, centred(line1), line1.c_str(), COLS);
    if (top + 1 < LINES) mvwaddnstr(stdscr, top + 1, centred(line2), line2.c_str(), COLS);
    curs_set(0);
    shown_visibility_ = 0;
    wrefresh(stdscr);
    too_small_shown_ = true;
    full_ = false;
  }

  void RestoreHandlers() {
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &old_fatal_[i], nullptr);
    sigaction(SIGWINCH, &old_winch_, nullptr);
    sigaction(SIGCONT, &old_cont_, nullptr);
    sigaction(SIGTSTP, &old_tstp_, nullptr);
  }

  SCREEN* screen_ = nullptr;
  bool utf8_ = true;
  ColourMode colours_ = ColourMode::kMono;
  ColourMode drawn_mode_ = ColourMode::kMono;
  std::unique_ptr<KeyDecoder> decoder_;
  TerminalInput input_;
  std::vector<uint8_t> shadow_;
  bool full_ = true;
  bool too_small_shown_ = false;
  int shown_visibility_ = -1, shown_row_ = -1, shown_col_ = -1;
  std::chrono::steady_clock::time_point last_beep_{};
  struct sigaction old_fatal_[std::size(kFatalSignals)]{};
  struct sigaction old_winch_ {
  }, old_cont_{}, old_tstp_{};
};

}  // namespace

}  // namespace platform

namespace terminal {

std::unique_ptr<platform::Backend> CreateTerminalBackend() { return std::make_unique<platform::TerminalBackend>(); }

}  // namespace terminal
