#include "core/platform/key_decoder.h"

#include <vector>

#include "core/platform/code_page.h"

namespace platform {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kMaxSequence = 32;  // longer runs are not keys; they are dropped

// BIOS scan codes of the keys behind the ASCII characters on a US keyboard.
uint8_t ScanOfChar(uint8_t c) {
  static constexpr char kRows[][14] = {
      "1234567890-=",  // scan 2..13
      "qwertyuiop[]",  // scan 16..27
      "asdfghjkl;'`",  // scan 30..41
      "\\zxcvbnm,./",  // scan 43..53
  };
  static constexpr char kShifted[][14] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static constexpr uint8_t kFirstScan[] = {2, 16, 30, 43};
  if (c == ' ') return 57;
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; kRows[r][i] != 0; ++i) {
      if (kRows[r][i] == c || kShifted[r][i] == c) return static_cast<uint8_t>(kFirstScan[r] + i);
    }
  }
  return 0;
}

// The grey keys and function keys as the decoder names them before modifiers.
enum class Key { kNone, kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn, kF1 };

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// BIOS scan codes of a grey key: plain, with Ctrl, with Alt.
struct GreyScan {
  Key key;
  uint8_t plain, ctrl, alt;
};
constexpr GreyScan kGrey[] = {
    {Key::kUp, 72, 141, 152},   {Key::kDown, 80, 145, 160}, {Key::kRight, 77, 116, 157}, {Key::kLeft, 75, 115, 155},
    {Key::kHome, 71, 119, 151}, {Key::kEnd, 79, 117, 159},  {Key::kIns, 82, 146, 162},   {Key::kDel, 83, 147, 163},
    {Key::kPgUp, 73, 132, 153}, {Key::kPgDn, 81, 118, 161},
};

// fn is 1..12 for F1..F12; mods is the xterm modifier bit set.
KeyEvent FunctionKey(int fn, int mods) {
  if (fn <= 10) {
    int base = (mods & kCtrl) ? 94 : (mods & kAlt) ? 104 : (mods & kShift) ? 84 : 59;
    return Extended(static_cast<uint8_t>(base + fn - 1));
  }
  int base = (mods & kCtrl) ? 137 : (mods & kAlt) ? 139 : (mods & kShift) ? 135 : 133;
  return Extended(static_cast<uint8_t>(base + fn - 11));
}

bool GreyKey(Key key, int mods, KeyEvent* out) {
  for (const GreyScan& g : kGrey) {
    if (g.key != key) continue;
    *out = Extended((mods & kCtrl) ? g.ctrl : (mods & kAlt) ? g.alt : g.plain);
    return true;
  }
  return false;
}

// Key of a cursor-style final byte (ESC [ A, ESC O H, ESC [ 1 ; 5 D).
Key KeyOfFinal(char f) {
  switch (f) {
    case 'A':
      return Key::kUp;
    case 'B':
      return Key::kDown;
    case 'C':
      return Key::kRight;
    case 'D':
      return Key::kLeft;
    case 'H':
      return Key::kHome;
    case 'F':
      return Key::kEnd;
    default:
      return Key::kNone;
  }
}

// Key of ESC [ n ~ (VT220 style, as tmux, screen, rxvt and the Linux console send).
Key KeyOfTilde(int n, int* fn) {
  *fn = 0;
  switch (n) {
    case 1:
    case 7:
      return Key::kHome;
    case 2:
      return Key::kIns;
    case 3:
      return Key::kDel;
    case 4:
    case 8:
      return Key::kEnd;
    case 5:
      return Key::kPgUp;
    case 6:
      return Key::kPgDn;
    default:
      break;
  }
  static constexpr int kFunctionCodes[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 12; ++i) {
    if (kFunctionCodes[i] == n) *fn = i + 1;
  }
  return Key::kF1;
}

// Parameters of a CSI or SS3 body such as "1;5": numbers separated by ';'.
// False when the body holds anything else (private markers, intermediates).
bool Params(const std::string& body, std::vector<int>* params) {
  params->clear();
  int value = -1;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) return false;
    } else if (c == ';') {
      params->push_back(value);
      value = -1;
    } else {
      return false;
    }
  }
  params->push_back(value);
  return true;
}

// The modifier bits of an xterm modifier parameter (2 = Shift ... 8 = Ctrl+Alt+Shift).
int Modifiers(int param) { return param >= 2 && param <= 16 ? (param - 1) & 7 : 0; }

bool KeyForCsi(const std::string& body, char final, KeyEvent* out) {
  // ESC [ [ A .. ESC [ [ E: F1 to F5 on the Linux console.
  if (body == "[" && final >= 'A' && final <= 'E') {
    *out = FunctionKey(final - 'A' + 1, 0);
    return true;
  }
  std::vector<int> p;
  if (!Params(body, &p)) return false;
  int mods = p.size() >= 2 ? Modifiers(p[1]) : 0;
  if (final == 'Z' && body.empty()) {  // back tab
    *out = Extended(15);
    return true;
  }
  if (Key k = KeyOfFinal(final); k != Key::kNone) return GreyKey(k, mods, out);
  if (final >= 'P' && final <= 'S') {  // ESC [ 1 ; 5 P: modified F1..F4
    *out = FunctionKey(final - 'P' + 1, mods);
    return true;
  }
  // rxvt lowercase finals are Shift with the arrows.
  if (final >= 'a' && final <= 'd' && body.empty()) return GreyKey(KeyOfFinal(static_cast<char>(final - 32)), 0, out);
  // ~ is plain (or xterm-modified); rxvt marks Shift with $, Ctrl with ^ and both with @.
  int rxvt = final == '~' ? 0 : final == '$' ? kShift : final == '^' ? kCtrl : final == '@' ? kCtrl | kShift : -1;
  if (rxvt < 0 || p.empty() || p[0] < 0) return false;
  int fn = 0;
  Key k = KeyOfTilde(p[0], &fn);
  mods |= rxvt;
  if (k == Key::kF1) {
    if (fn == 0) return false;
    *out = FunctionKey(fn, mods);
    return true;
  }
  return GreyKey(k, mods, out);
}

bool KeyForSs3(const std::string& body, char final, KeyEvent* out) {
  std::vector<int> p;
  if (!Params(body, &p)) return false;
  // Some terminals put the modifier right after O (ESC O 5 D).
  int mods = body.empty() ? 0 : Modifiers(p.back());
  if (Key k = KeyOfFinal(final); k != Key::kNone) return GreyKey(k, mods, out);
  if (final >= 'P' && final <= 'S') {
    *out = FunctionKey(final - 'P' + 1, mods);
    return true;
  }
  if (!body.empty()) return false;
  // rxvt: ESC O a .. d are Ctrl with the arrows.
  if (final >= 'a' && final <= 'd') return GreyKey(KeyOfFinal(static_cast<char>(final - 32)), kCtrl, out);
  // The keypad in application mode.
  if (final == 'M') {
    *out = Plain(13, 28);
    return true;
  }
  static constexpr char kKeypad[] = "*+,-./0123456789";  // finals j .. y
  if (final >= 'j' && final <= 'y') return KeyForByte(static_cast<uint8_t>(kKeypad[final - 'j']), 0, out);
  return false;
}

// The code page 437 character of a Unicode character typed as text; 0 when
// it has none. Only 128 to 254 are taken, so typed text never becomes a
// control character.
uint8_t Cp437OfUnicode(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<uint8_t>(u);
  if (u == 0xA0) return 255;
  for (int c = 128; c < 255; ++c) {
    if (Cp437ToUnicode(static_cast<uint8_t>(c)) == u) return static_cast<uint8_t>(c);
  }
  return 0;
}

}  // namespace

bool KeyForByte(uint8_t byte, uint8_t erase, KeyEvent* out) {
  if (byte == erase && (byte == 8 || byte == 127)) {
    *out = Plain(8, 14);
    return true;
  }
  switch (byte) {
    case 0:
      return false;
    case 8:
    case 127:
      *out = Plain(127, 14);
      return true;  // the one that is not erase
    case 9:
      *out = Plain(9, 15);
      return true;
    case 13:
      *out = Plain(13, 28);
      return true;
    case kEsc:
      *out = Plain(27, 1);
      return true;
    case 28:
      *out = Plain(28, 43);
      return true;
    case 29:
      *out = Plain(29, 27);
      return true;
    case 30:
      *out = Plain(30, 7);
      return true;
    case 31:
      *out = Plain(31, 12);
      return true;
    default:
      break;
  }
  if (byte < 27) {  // Ctrl with a letter: the letter's scan code (Ctrl+C is 3 with scan 46)
    *out = Plain(byte, ScanOfChar(static_cast<uint8_t>('a' + byte - 1)));
    return true;
  }
  if (byte >= 128) return false;
  *out = Plain(byte, ScanOfChar(byte));
  return true;
}

bool KeyForSequence(const std::string& seq, KeyEvent* out) {
  if (seq.size() < 3 || static_cast<uint8_t>(seq[0]) != kEsc) return false;
  std::string body = seq.substr(2, seq.size() - 3);
  char final = seq.back();
  if (seq[1] == '[') return KeyForCsi(body, final, out);
  if (seq[1] == 'O') return KeyForSs3(body, final, out);
  return false;
}

void KeyDecoder::AddSequence(const std::string& bytes, KeyEvent key) {
  if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != kEsc || bytes.size() > kMaxSequence) return;
  terminfo_[bytes] = key;
}

int KeyDecoder::Read(ByteSource& source, int timeout_ms) {
  if (!pending_.empty()) {
    int b = pending_.front();
    pending_.pop_front();
    return b;
  }
  return source.ReadByte(timeout_ms);
}

bool KeyDecoder::Next(ByteSource& source, int timeout_ms, KeyEvent* out) {
  for (;;) {
    int b = Read(source, timeout_ms);
    if (b < 0) return false;
    if (b == kEsc) {
      if (DecodeEscape(source, out)) return true;
    } else if (b >= 128) {
      if (DecodeText(source, static_cast<uint8_t>(b), out)) return true;
    } else if (KeyForByte(static_cast<uint8_t>(b), options_.erase, out)) {
      return true;
    }
    // The bytes made no key (a sequence the decoder does not know, NUL, a
    // character code page 437 lacks): read on.
  }
}

bool KeyDecoder::DecodeEscape(ByteSource& source, KeyEvent* out) {
  int b = Read(source, options_.esc_delay_ms);
  if (b < 0) {
    *out = Plain(27, 1);
    return true;
  }
  std::string seq(1, static_cast<char>(kEsc));
  seq += static_cast<char>(b);
  if (b == '[' || b == 'O') {
    // ESC [ [ x on the Linux console; otherwise parameter bytes up to a final byte.
    for (;;) {
      int c = Read(source, kSequenceByteMs);
      if (c < 0) return false;  // cut off: not a key
      seq += static_cast<char>(c);
      if (b == '[' && seq.size() == 3 && c == '[') continue;
      if (seq.size() == 4 && seq[2] == '[' && b == '[') break;
      bool final = (c >= 0x40 && c <= 0x7E) || c == '$';
      if (final) break;
      if (c < 0x20 || c > 0x7E || seq.size() >= kMaxSequence) return false;
    }
    if (KeyForSequence(seq, out)) return true;
    auto it = terminfo_.find(seq);
    if (it == terminfo_.end()) return false;
    *out = it->second;
    return true;
  }
  return DecodeByPrefix(source, seq, out);
}

// ESC followed by anything but [ or O: a terminfo sequence of another shape,
// or a lone Esc typed just before another key.
bool KeyDecoder::DecodeByPrefix(ByteSource& source, std::string seq, KeyEvent* out) {
  for (;;) {
    auto exact = terminfo_.find(seq);
    auto next = terminfo_.lower_bound(seq);
    if (next != terminfo_.end() && next == exact) ++next;
    bool longer = next != terminfo_.end() && next->first.compare(0, seq.size(), seq) == 0;
    if (exact != terminfo_.end() && !longer) {
      *out = exact->second;
      return true;
    }
    if (!longer) break;
    int c = Read(source, kSequenceByteMs);
    if (c < 0) break;
    seq += static_cast<char>(c);
  }
  if (auto exact = terminfo_.find(seq); exact != terminfo_.end()) {
    *out = exact->second;
    return true;
  }
  // Not a sequence: Esc, and the bytes after it are keys of their own.
  for (size_t i = seq.size(); i-- > 1;) pending_.push_front(static_cast<uint8_t>(seq[i]));
  *out = Plain(27, 1);
  return true;
}

bool KeyDecoder::DecodeText(ByteSource& source, uint8_t first, KeyEvent* out) {
  char32_t u = first;
  if (options_.utf8) {
    int extra = (first & 0xE0) == 0xC0 ? 1 : (first & 0xF0) == 0xE0 ? 2 : (first & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return false;  // a stray continuation byte
    u = first & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
      int c = Read(source, kSequenceByteMs);
      if (c < 0) return false;
      if ((c & 0xC0) != 0x80) {
        pending_.push_front(static_cast<uint8_t>(c));
        return false;
      }
      u = (u << 6) | static_cast<char32_t>(c & 0x3F);
    }
  }
  uint8_t ch = Cp437OfUnicode(u);
  if (ch == 0) return false;
  *out = Plain(ch, 0);
  return true;
}

}  // namespace platform
