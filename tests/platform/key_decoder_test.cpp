/*
 * Checks how a stream of terminal bytes becomes PC key events, with time simulated so that no test
 * sleeps. FakeTerminal stamps bytes with arrival times, KeyDecoder pulls them through ReadByte
 * with a timeout, and DecodeAll gathers keys until Next returns false. Most tests then compare the
 * Show texts of the keys got and wanted. A FakeTerminal is used up by decoding, so bytes must be
 * sent before they are read.
 */
#include "core/platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/code_page.h"

namespace {

using platform::Extended;
using platform::KeyEvent;
using platform::Plain;
namespace scan = platform::scan;

// A terminal that sends bytes at given times. Reading waits on a virtual
// clock: a byte that arrives later than the timeout allows is not returned.
class FakeTerminal : public platform::ByteSource {
 public:
  // Bytes of `text` arrive together, `gap_ms` after the previous ones.
  FakeTerminal& Send(const std::string& text, int gap_ms = 0) {
    // Gaps add up over the calls: sending ESC and then a with a gap of 200 stamps them 0 and 200.
    at_ += gap_ms;
    for (char c : text) bytes_.push_back({static_cast<uint8_t>(c), at_});
    return *this;
  }
  // Returns the next byte, or -1 on a timeout. A negative timeout waits however long the byte
  // takes. Once the bytes are used up it gives -1 at once even then, which is what lets DecodeAll
  // end.
  int ReadByte(int timeout_ms) override {
    if (next_ >= bytes_.size()) return -1;
    const Arrival& a = bytes_[next_];
    // A byte due exactly at the limit still counts as arrived. On a timeout the clock moves on by
    // the full wait and the byte stays queued for a later read.
    if (timeout_ms >= 0 && a.at > now_ + timeout_ms) {
      now_ += timeout_ms;
      return -1;
    }
    // The clock moves forward to the arrival and never back: a byte that came in during an earlier
    // wait is handed over at the present time.
    if (a.at > now_) now_ = a.at;
    ++next_;
    return a.byte;
  }

 private:
  struct Arrival {
    uint8_t byte;
    int at;
  };
  std::vector<Arrival> bytes_;
  size_t next_ = 0;
  int at_ = 0, now_ = 0;
};

// Takes the decoder from the caller so that sequences added to it beforehand stay known. The -1
// asks Next to wait without limit, so the loop ends when the terminal has nothing more.
std::vector<KeyEvent> DecodeAll(platform::KeyDecoder& decoder, FakeTerminal& terminal) {
  std::vector<KeyEvent> keys;
  KeyEvent k;
  while (decoder.Next(terminal, -1, &k)) keys.push_back(k);
  return keys;
}

std::vector<KeyEvent> DecodeAll(FakeTerminal& terminal, platform::KeyDecoderOptions options = {}) {
  platform::KeyDecoder decoder(options);
  return DecodeAll(decoder, terminal);
}

// Writes an extended key as x and its scan code, another key as character/scan: Extended(68) gives
// "x68" and Plain(27, 1) gives "27/1". Comparing these texts checks number, order and content at
// once and makes a failure readable.
std::string Show(const std::vector<KeyEvent>& keys) {
  std::string s;
  for (const KeyEvent& k : keys) {
    s += k.extended ? "x" + std::to_string(k.scan) : std::to_string(k.ch) + "/" + std::to_string(k.scan);
    s += ' ';
  }
  return s;
}

// Spells out the escape byte, which would otherwise act on the terminal that shows a failure
// message.
std::string Printable(const std::string& bytes) {
  std::string s;
  for (char c : bytes) s += c == '\x1b' ? std::string("ESC") : std::string(1, c);
  return s;
}

// The sequences that xterm, tmux, screen, rxvt and the Linux console send,
// decoded with no terminfo sequences known.
TEST(KeyDecoder, CommonSequencesWhateverTheTerminfoSays) {
  struct Case {
    std::string bytes;
    KeyEvent key;
  } cases[] = {
      {"\x1b[A", Extended(scan::kUp)},
      {"\x1bOA", Extended(scan::kUp)},
      {"\x1b[B", Extended(scan::kDown)},
      {"\x1bOB", Extended(scan::kDown)},
      {"\x1b[C", Extended(scan::kRight)},
      {"\x1bOC", Extended(scan::kRight)},
      {"\x1b[D", Extended(scan::kLeft)},
      {"\x1bOD", Extended(scan::kLeft)},
      {"\x1b[1~", Extended(scan::kHome)},
      {"\x1b[4~", Extended(scan::kEnd)},
      {"\x1b[H", Extended(scan::kHome)},
      {"\x1b[F", Extended(scan::kEnd)},
      {"\x1bOH", Extended(scan::kHome)},
      {"\x1bOF", Extended(scan::kEnd)},
      {"\x1b[7~", Extended(scan::kHome)},
      {"\x1b[8~", Extended(scan::kEnd)},
      {"\x1b[2~", Extended(scan::kIns)},
      {"\x1b[3~", Extended(scan::kDel)},
      {"\x1b[5~", Extended(scan::kPgUp)},
      {"\x1b[6~", Extended(scan::kPgDn)},
      {"\x1bOP", Extended(scan::kF1)},
      {"\x1bOS", Extended(scan::kF4)},
      {"\x1b[11~", Extended(scan::kF1)},
      {"\x1b[14~", Extended(scan::kF4)},
      {"\x1b[15~", Extended(scan::kF5)},
      {"\x1b[17~", Extended(scan::kF6)},
      {"\x1b[21~", Extended(scan::kF10)},
      {"\x1b[[A", Extended(scan::kF1)},
      {"\x1b[[E", Extended(scan::kF5)},
      {"\x1b[1;5D", Extended(scan::kCtrlLeft)},
      {"\x1b[1;5C", Extended(scan::kCtrlRight)},
      {"\x1b[1;5H", Extended(scan::kCtrlHome)},
      {"\x1b[1;5F", Extended(scan::kCtrlEnd)},
      {"\x1b[5;5~", Extended(scan::kCtrlPgUp)},
      {"\x1b[6;5~", Extended(scan::kCtrlPgDn)},
      {"\x1bOd", Extended(scan::kCtrlLeft)},
      {"\x1bOc", Extended(scan::kCtrlRight)},
      {"\x1b[7^", Extended(scan::kCtrlHome)},
      {"\x1b[8^", Extended(scan::kCtrlEnd)},
      {"\x1bO5D", Extended(scan::kCtrlLeft)},
      {"\x1b[1;2A", Extended(scan::kUp)},
      {"\x1b[1;5P", Extended(94)},
      {"\x1b[15;2~", Extended(88)},
      {"\x1b[Z", Extended(15)},
      {"\x1bOM", Plain(13, 28)},
  };
  for (const Case& c : cases) {
    // Each case gets a new terminal and, inside DecodeAll, a new decoder, so bytes left over from
    // one sequence cannot reach the next.
    FakeTerminal t;
    t.Send(c.bytes);
    auto keys = DecodeAll(t);
    ASSERT_EQ(keys.size(), 1u) << Printable(c.bytes) << " gave " << Show(keys);
    EXPECT_EQ(keys[0], c.key) << Printable(c.bytes) << " gave " << Show(keys);
  }
}

TEST(KeyDecoder, SingleBytesAndTheEraseCharacter) {
  FakeTerminal t;
  // The literal is split after \x03 because a hex escape takes in all hex digits that follow:
  // "\x03a" would be the single character 0x3A.
  t.Send(
      "\r\t\x03"
      "a\x7f\x08 Z");
  EXPECT_EQ(Show(DecodeAll(t)), Show({Plain(13, 28), Plain(9, 15), Plain(3, 46), Plain('a', 30), Plain(8, 14),
                                      Plain(127, 14), Plain(' ', 57), Plain('Z', 44)}));
  // A terminal whose erase character is ^H: the roles swap.
  FakeTerminal h;
  h.Send("\x08\x7f");
  platform::KeyDecoderOptions options;
  // With 8 as the erase character, byte 8 gives Backspace (8/14) and byte 127 gives 127/14, the
  // reverse of the result above.
  options.erase = 8;
  EXPECT_EQ(Show(DecodeAll(h, options)), Show({Plain(8, 14), Plain(127, 14)}));
}

TEST(KeyDecoder, LoneEscIsToldApartByTheDelay) {
  // A 200 ms gap is longer than the default wait after Esc and a 10 ms gap is within it. A q
  // cannot continue a sequence, so Esc and q come apart even with no gap.
  struct Case {
    const char* what;
    FakeTerminal terminal;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"Esc then a key later", FakeTerminal().Send("\x1b").Send("a", 200), {Plain(27, 1), Plain('a', 30)}},
      {"Esc then [ after the delay",
       FakeTerminal().Send("\x1b").Send("[A", 200),
       {Plain(27, 1), Plain('[', 26), Plain('A', 30)}},
      {"sequence bytes within the delay", FakeTerminal().Send("\x1b").Send("[A", 10), {Extended(scan::kUp)}},
      {"Esc at once followed by text", FakeTerminal().Send("\x1bq"), {Plain(27, 1), Plain('q', 16)}},
      {"Esc before a sequence", FakeTerminal().Send("\x1b\x1b[B"), {Plain(27, 1), Extended(scan::kDown)}},
      {"two lone Escs", FakeTerminal().Send("\x1b").Send("\x1b", 100), {Plain(27, 1), Plain(27, 1)}},
  };
  // The loop variable is not const because decoding moves the terminal's read position and clock.
  for (Case& c : cases) EXPECT_EQ(Show(DecodeAll(c.terminal)), Show(c.keys)) << c.what;

  // A longer delay (ESCDELAY) keeps a slow sequence together.
  platform::KeyDecoderOptions slow;
  // The 200 ms gap is now inside the wait, so the three bytes make one F1.
  slow.esc_delay_ms = 300;
  FakeTerminal t;
  t.Send("\x1b").Send("OP", 200);
  EXPECT_EQ(Show(DecodeAll(t, slow)), Show({Extended(scan::kF1)}));
}

TEST(KeyDecoder, UnknownAndCutOffSequencesAreDropped) {
  FakeTerminal t;
  // Four sequences that stand for no key lie between the letters. Each must be consumed to its
  // last byte, or its tail would show up as typed text.
  t.Send("\x1b[200~x\x1b[I\x1b[?1;2cy\x1b[99~z");
  t.Send("\x1b[1").Send("w", 500);  // cut off inside the sequence
  // The NUL is built with a length because a plain literal would end at it. It gives no key itself
  // and must not hide the v.
  t.Send(std::string(1, '\0') + "v");
  EXPECT_EQ(Show(DecodeAll(t)), Show({Plain('x', 45), Plain('y', 21), Plain('z', 44), Plain('w', 17), Plain('v', 47)}));
}

TEST(KeyDecoder, TerminfoSequencesAddToTheCommonOnes) {
  platform::KeyDecoder decoder({});
  decoder.AddSequence("\x1b[99~", Extended(scan::kF9));     // unknown to the built-in reading
  decoder.AddSequence("\x1bz1", Extended(scan::kCtrlEnd));  // of another shape
  decoder.AddSequence("\x1b[1~", Extended(scan::kIns));     // the common reading wins
  FakeTerminal t;
  // The last three bytes begin like the added ESC z 1 but end in q, so the decoder gives them back
  // as three keys: Esc, z and q.
  t.Send("\x1b[99~\x1bz1\x1b[1~\x1bzq");
  EXPECT_EQ(Show(DecodeAll(decoder, t)), Show({Extended(scan::kF9), Extended(scan::kCtrlEnd), Extended(scan::kHome),
                                               Plain(27, 1), Plain('z', 44), Plain('q', 16)}));
}

TEST(KeyDecoder, TextBecomesCodePage437) {
  // Every character 128..254 typed as UTF-8 comes back as itself.
  FakeTerminal t;
  std::vector<KeyEvent> want;
  // Stops before 255. The wanted scan code is 0, unlike that of the ASCII letters.
  for (int c = 128; c < 255; ++c) {
    t.Send(platform::Cp437ToUtf8(static_cast<uint8_t>(c)));
    want.push_back(Plain(static_cast<uint8_t>(c), 0));
  }
  EXPECT_EQ(Show(DecodeAll(t)), Show(want));

  // Characters the code page lacks, faces that would be control characters,
  // and broken UTF-8 are dropped.
  FakeTerminal odd;
  // In turn: the euro sign, a smiling face, a lone continuation byte, and a lead byte without its
  // continuation. The d after that lead byte is still a key of its own. The pieces are separate
  // literals so that no hex escape takes in the letter after it.
  odd.Send(
      "\xe2\x82\xac"
      "a"
      "\xe2\x98\xba"
      "b"
      "\x80"
      "c"
      "\xc3"
      "d");
  EXPECT_EQ(Show(DecodeAll(odd)), Show({Plain('a', 30), Plain('b', 48), Plain('c', 46), Plain('d', 32)}));

  platform::KeyDecoderOptions latin1;
  latin1.utf8 = false;
  FakeTerminal l;
  // In Latin-1 these bytes are e acute and n tilde, which code page 437 holds at 130 and 164.
  l.Send("\xe9\xf1");
  EXPECT_EQ(Show(DecodeAll(l, latin1)), Show({Plain(130, 0), Plain(164, 0)}));
}

TEST(KeyDecoder, ReturnsFalseWhenNoKeyArrives) {
  platform::KeyDecoder decoder({});
  FakeTerminal t;
  t.Send("a", 50);
  KeyEvent k;
  // The a arrives at 50. The first wait leaves the clock at 0, the second moves it to 20, and the
  // third reaches to 120 and gets the key.
  EXPECT_FALSE(decoder.Next(t, 0, &k));
  EXPECT_FALSE(decoder.Next(t, 20, &k));
  ASSERT_TRUE(decoder.Next(t, 100, &k));
  EXPECT_EQ(k, Plain('a', 30));
}

}  // namespace
