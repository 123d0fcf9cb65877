/*
 * Checks the operations on a text buffer of at most 1024 characters, which cut what does not fit
 * instead of failing, and the writing of a buffer to a file.
 */
#include "core/exchange/text_buffer.h"

#include <gtest/gtest.h>

namespace medline {
namespace {

TEST(TextBuffer, OperationsKeepTheLimit) {
  TextBuffer b = MakeBuffer("hello world");
  TextBuffer d;
  BufferCopy(b, 6, 100, &d);
  EXPECT_EQ(d.text, "world");
  BufferCopy(b, 11, 1, &d);
  EXPECT_EQ(d.text, "");
  BufferCopy(b, 0, 5, &d);
  EXPECT_EQ(d.text, "hello");

  TextBuffer e = b;
  BufferDelete(&e, 5, 100);
  EXPECT_EQ(e.text, "hello");
  BufferDelete(&e, 5, 1);
  EXPECT_EQ(e.text, "hello");
  BufferDelete(&e, 1, 3);
  EXPECT_EQ(e.text, "ho");

  EXPECT_EQ(BufferFind("world", b), 6);
  EXPECT_EQ(BufferFind("World", b), kNotFound);

  TextBuffer full = MakeBuffer(std::string(2000, 'x'));
  EXPECT_EQ(full.size(), kTextBufferMax);
  BufferAppend(full, "abc", &d);
  EXPECT_EQ(d.size(), kTextBufferMax);
  // There is room for two more characters after 1022, so the "c" is lost.
  BufferAppend(MakeBuffer(std::string(1022, 'x')), "abc", &d);
  EXPECT_EQ(d.text, std::string(1022, 'x') + "ab");

  TextBuffer ins = MakeBuffer(std::string(1023, 'x'));
  // Inserting at the front pushes the last x over the limit.
  BufferInsert("ab", &ins, 0);
  EXPECT_EQ(ins.text, "ab" + std::string(1022, 'x'));
  BufferInsert("END", &e, 99);
  EXPECT_EQ(e.text, "hoEND");

  // The length is given because the text ends in a zero byte, where a plain C string would stop.
  BufferTrimRight(MakeBuffer(std::string("text \t\r\n\0", 9)), &d);
  EXPECT_EQ(d.text, "text");
  EXPECT_EQ(BufferToString(full).size(), 255u);
}

TEST(TextBuffer, WriteInPiecesAndReportFailure) {
  std::FILE* f = std::tmpfile();
  TextBuffer b = MakeBuffer(std::string(600, 'w'));
  EXPECT_TRUE(BufferWrite(f, b));
  EXPECT_EQ(std::ftell(f), 600);
  std::fclose(f);
  std::FILE* ro = std::fopen("/dev/full", "w");
  ASSERT_NE(ro, nullptr);
  // Without buffering the full device reports its error during the write and not first at fclose.
  std::setvbuf(ro, nullptr, _IONBF, 0);
  EXPECT_FALSE(BufferWrite(ro, b));
  std::fclose(ro);
}

}  // namespace
}  // namespace medline
