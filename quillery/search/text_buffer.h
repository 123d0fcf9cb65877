// Text buffers: null-terminated texts of at most 1024 characters, and the
// text sinks they are written to.
//
// A TextBuffer holds a rendered citation or a MEDLINE record being taken
// apart. Its text ends at the first zero byte, as the buffer's terminator
// would end it: every operation keeps at most kBufferMax characters and cuts
// the text at a zero byte it receives. Positions count from 0.
//
// A TextSink is where text goes: the printer or a DOS text file. Writes are
// raw bytes (an end of line is written by the caller as CR LF); a sink answers
// false when a write fails, and the caller then writes nothing further of that
// piece.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/platform/pstring.h"

namespace search {

inline constexpr int kBufferMax = 1024;
// BufferWrite hands a buffer to its sink in pieces of at most this many bytes.
inline constexpr int kWritePiece = 255;

struct TextBuffer {
  std::string text;  // at most kBufferMax bytes, no zero byte
};

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual bool Write(std::string_view bytes) = 0;
};

// A host file opened for appending (created when missing); closed with the
// object. ok() is false when it could not be opened, and every write then fails.
class FileTextSink : public TextSink {
 public:
  explicit FileTextSink(const std::string& host_path);
  ~FileTextSink() override;
  FileTextSink(const FileTextSink&) = delete;
  FileTextSink& operator=(const FileTextSink&) = delete;

  bool ok() const { return file_ != nullptr; }
  bool Write(std::string_view bytes) override;
  // Flushes and closes; false when the last writes could not be flushed.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
};

// The buffer's text as a string (cut at 255 characters).
void BufferToString(const TextBuffer& buffer, platform::PString<255>* out);
// destination = at most count characters of source from start; empty when
// start is beyond the end.
void BufferCopy(const TextBuffer& source, int start, int count, TextBuffer* destination);
// Removes count characters from start (fewer at the end); nothing when start
// is at or beyond the end.
void BufferDelete(TextBuffer* buffer, int start, int count);
// destination = source followed by s, cut at kBufferMax.
void BufferAppend(const TextBuffer& source, std::string_view s, TextBuffer* destination);
// Inserts s at position (at the end when position is beyond it); characters
// pushed beyond kBufferMax are lost.
void BufferInsert(std::string_view s, TextBuffer* buffer, int position);
// Position of the first occurrence of s, or -1; an empty s is found at 0.
int BufferFind(std::string_view s, const TextBuffer& buffer);
// destination = source without its trailing characters of code 32 or less.
void BufferTrimRight(const TextBuffer& source, TextBuffer* destination);
// Writes the text in pieces of at most kWritePiece bytes, no end of line;
// false when a write fails (the rest is then not written).
bool BufferWrite(TextSink& sink, const TextBuffer& buffer);

}  // namespace search
