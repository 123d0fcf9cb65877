/*
 * Checks that BufferWrite hands a buffer to a sink in order, in pieces of at most 255 bytes, and
 * gives up at the first refused write.
 */
#include "core/exchange/text_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A sink that records its writes and fails from the given write on.
class RecordingSink : public search::TextSink {
 public:
  explicit RecordingSink(int fail_from = -1) : fail_from_(fail_from) {}
  bool Write(std::string_view bytes) override {
    // The pieces kept so far number the write: with 1 the first passes and the second fails, and a
    // negative value lets all pass.
    if (fail_from_ >= 0 && static_cast<int>(pieces.size()) >= fail_from_) return false;
    pieces.emplace_back(bytes);
    return true;
  }
  std::vector<std::string> pieces;

 private:
  int fail_from_;
};

TEST(TextSink, BufferGoesInPiecesAndStopsAtAFailure) {
  std::string text;
  // The alphabet repeats every 26 letters, so a piece cut at a wrong place would differ.
  for (int i = 0; i < 600; ++i) text += static_cast<char>('a' + i % 26);
  RecordingSink sink;
  ASSERT_TRUE(search::BufferWrite(sink, search::TextBuffer{text}));
  ASSERT_EQ(sink.pieces.size(), 3u);
  EXPECT_EQ(sink.pieces[0], text.substr(0, 255));
  EXPECT_EQ(sink.pieces[1], text.substr(255, 255));
  EXPECT_EQ(sink.pieces[2], text.substr(510));

  RecordingSink failing(1);
  EXPECT_FALSE(search::BufferWrite(failing, search::TextBuffer{text}));
  EXPECT_EQ(failing.pieces.size(), 1u);
}

}  // namespace
