// Turning the bytes a terminal sends into BIOS key events.
//
// KeyDecoder reads bytes from a ByteSource and returns one KeyEvent per key:
// function keys, arrows, Home, End, PgUp, PgDn, Ins and Del as extended keys
// with their BIOS scan codes (with Ctrl, Alt and Shift where the terminal
// reports them), control characters and text as plain keys. It knows the
// sequences that xterm-like terminals, tmux, screen, rxvt and the Linux
// console send, whatever the terminfo entry claims, and also takes the
// sequences of the terminfo entry (AddSequence). A lone Esc is told apart
// from the start of a sequence by a short delay. The terminal's erase
// character is Backspace (8), the other of ^H and ^? is Ctrl+Backspace (127).
// UTF-8 text is turned back into code page 437 characters; characters that
// code page 437 lacks, NUL and sequences it does not know are dropped.
//
// The decoder owns no device: tests feed it byte strings through a fake source.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "core/platform/backend.h"

namespace platform {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte (0 to 255), or -1 when none arrives within timeout_ms. A
  // negative timeout waits until a byte arrives or the wait is interrupted.
  virtual int ReadByte(int timeout_ms) = 0;
};

struct KeyDecoderOptions {
  uint8_t erase = 127;    // termios VERASE: the byte the Backspace key sends
  int esc_delay_ms = 25;  // how long a byte after Esc may take to belong to it
  bool utf8 = true;       // text arrives as UTF-8 (else as ISO 8859-1)
};

class KeyDecoder {
 public:
  explicit KeyDecoder(const KeyDecoderOptions& options) : options_(options) {}

  // Adds a sequence from the terminfo entry; the built-in reading of the
  // common sequences is kept where both know a sequence.
  void AddSequence(const std::string& bytes, KeyEvent key);

  // Decodes the next key. timeout_ms bounds the wait for its first byte
  // (negative: wait); returns false when no key arrived in that time or the
  // wait was interrupted.
  bool Next(ByteSource& source, int timeout_ms, KeyEvent* out);

  // Time a byte inside a sequence that has already begun may take.
  static constexpr int kSequenceByteMs = 100;

 private:
  int Read(ByteSource& source, int timeout_ms);
  // Each returns true with *out set when the bytes made a key.
  bool DecodeEscape(ByteSource& source, KeyEvent* out);
  bool DecodeText(ByteSource& source, uint8_t first, KeyEvent* out);
  bool DecodeByPrefix(ByteSource& source, std::string seq, KeyEvent* out);

  KeyDecoderOptions options_;
  std::map<std::string, KeyEvent> terminfo_;
  std::deque<uint8_t> pending_;  // bytes read ahead that belong to the next key
};

// The key a single byte stands for (control characters and ASCII text), with
// the given erase character; false for NUL and for bytes above 127.
bool KeyForByte(uint8_t byte, uint8_t erase, KeyEvent* out);

// Reads the common escape sequences: seq is the whole sequence, beginning
// with ESC. False when it is not one the decoder knows.
bool KeyForSequence(const std::string& seq, KeyEvent* out);

}  // namespace platform
