// Text buffers: the texts of at most 1024 characters that the MEDLINE import
// works on (a record as read, its working copy) and that citation output
// renders into.
//
// A TextBuffer owns its characters and never holds more than kTextBufferMax of
// them; every operation keeps that bound by dropping what would pass it.
// Positions count from 0. The length is kept explicitly, so any byte,
// the byte 0 included, is an ordinary character.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace medline {

inline constexpr int kTextBufferMax = 1024;
inline constexpr int kStringMax = 255;
inline constexpr int kNotFound = -1;

struct TextBuffer {
  std::string text;

  int size() const { return static_cast<int>(text.size()); }
  bool empty() const { return text.empty(); }
  std::string_view view() const { return text; }
};

// A buffer holding the text, cut at kTextBufferMax characters.
TextBuffer MakeBuffer(std::string_view text);

// The buffer's text as a string of at most 255 characters.
std::string BufferToString(const TextBuffer& buffer);
// destination = at most count characters of source from start; empty when start
// lies beyond the end.
void BufferCopy(const TextBuffer& source, int start, int count, TextBuffer* destination);
// Removes count characters from start (fewer at the end); nothing when start is
// at or beyond the end.
void BufferDelete(TextBuffer* buffer, int start, int count);
// destination = source followed by text, cut at kTextBufferMax.
void BufferAppend(const TextBuffer& source, std::string_view text, TextBuffer* destination);
// Inserts text at position (at the end when position lies beyond it); what is
// pushed beyond kTextBufferMax is lost.
void BufferInsert(std::string_view text, TextBuffer* buffer, int position);
// Position of the first occurrence of text (case-sensitive), or kNotFound.
int BufferFind(std::string_view text, const TextBuffer& buffer);
// destination = source without its trailing characters of code 32 or less.
void BufferTrimRight(const TextBuffer& source, TextBuffer* destination);
// Writes the text in pieces of at most 255 characters, no end of line. False
// when a piece fails to be written; the rest is then not written.
bool BufferWrite(std::FILE* file, const TextBuffer& buffer);

}  // namespace medline
