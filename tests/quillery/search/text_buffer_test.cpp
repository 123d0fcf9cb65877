/*
 * Checks the text buffer operations at their edges: ranges past the end, the 1024-character limit,
 * blank text, and output split into pieces. Several calls pass one buffer as both source and
 * target, so the operations have to work in place.
 */
#include "quillery/search/text_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using search::TextBuffer;

// A sink that records its writes and fails from the given write on.
class RecordingSink : public search::TextSink {
 public:
  explicit RecordingSink(int fail_from = -1) : fail_from_(fail_from) {}
  bool Write(std::string_view bytes) override {
    // Tested before recording, so a refused write leaves no piece; the default of -1 never
    // refuses.
    if (fail_from_ >= 0 && static_cast<int>(pieces.size()) >= fail_from_) return false;
    pieces.emplace_back(bytes);
    return true;
  }
  std::vector<std::string> pieces;

 private:
  int fail_from_;
};

TEST(TextBuffer, CopyAndDeleteStayInsideTheText) {
  TextBuffer src{"abcdef"};
  struct Case {
    int start, count;
    const char* copy;
    const char* after_delete;
  } cases[] = {
      {0, 3, "abc", "def"}, {4, 10, "ef", "abcd"}, {6, 1, "", "abcdef"}, {9, 2, "", "abcdef"}, {2, 0, "", "abcdef"},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that a copy of nothing must clear the target.
    TextBuffer copy{"old"};
    search::BufferCopy(src, c.start, c.count, &copy);
    EXPECT_EQ(copy.text, c.copy) << "start " << c.start << " count " << c.count;
    TextBuffer del = src;
    search::BufferDelete(&del, c.start, c.count);
    EXPECT_EQ(del.text, c.after_delete) << "start " << c.start << " count " << c.count;
  }
}

TEST(TextBuffer, AppendAndInsertCutAtTheLimit) {
  TextBuffer b{std::string(1020, 'a')};
  search::BufferAppend(b, "bcdefg", &b);
  // 1020 characters leave room for four, so "fg" is lost.
  EXPECT_EQ(b.text, std::string(1020, 'a') + "bcde");

  TextBuffer c{std::string(1023, 'x') + "y"};
  search::BufferInsert("12", &c, 1);
  // One x, the two inserted characters and 1021 more x make 1024.
  EXPECT_EQ(c.text, "x12" + std::string(1021, 'x'));  // the last x and the y are pushed out

  TextBuffer d{"ab"};
  search::BufferInsert("Z", &d, 40);
  // Position 40 lies past the end, so the text is appended.
  EXPECT_EQ(d.text, "abZ");
  // A zero byte ends the text, as the terminator would.
  search::BufferAppend(d, std::string("q\0r", 3), &d);
  EXPECT_EQ(d.text, "abZq");
}

TEST(TextBuffer, FindTrimAndToString) {
  TextBuffer b{"AU  - Smith J\r\n \t"};
  EXPECT_EQ(search::BufferFind("Smith", b), 6);
  EXPECT_EQ(search::BufferFind("Jones", b), -1);
  TextBuffer t;
  search::BufferTrimRight(b, &t);
  EXPECT_EQ(t.text, "AU  - Smith J");
  // Byte 1 counts as blank too, not just spaces and line ends.
  TextBuffer all_blank{"\x01 \x20"};
  search::BufferTrimRight(all_blank, &all_blank);
  EXPECT_EQ(all_blank.text, "");

  platform::PString<255> s;
  search::BufferToString(TextBuffer{std::string(300, 'k')}, &s);
  EXPECT_EQ(s.size(), 255);
}

TEST(TextBuffer, WriteGoesInPiecesAndStopsAtAFailure) {
  std::string text;
  // The alphabet repeats every 26 letters, so the second piece starts with "v" and the third with
  // "q"; a wrongly placed cut would show.
  for (int i = 0; i < 600; ++i) text += static_cast<char>('a' + i % 26);
  RecordingSink sink;
  ASSERT_TRUE(search::BufferWrite(sink, TextBuffer{text}));
  // 600 bytes split into 255, 255 and 90. The assertion guards the indexing below.
  ASSERT_EQ(sink.pieces.size(), 3u);
  EXPECT_EQ(sink.pieces[0], text.substr(0, 255));
  EXPECT_EQ(sink.pieces[1], text.substr(255, 255));
  EXPECT_EQ(sink.pieces[2], text.substr(510));

  // Accepts the first piece and refuses the second, which BufferWrite has to report as false.
  RecordingSink failing(1);
  EXPECT_FALSE(search::BufferWrite(failing, TextBuffer{text}));
  EXPECT_EQ(failing.pieces.size(), 1u);
}

}  // namespace
