// Text sinks: where citation output goes, the printer or a DOS text file.
//
// Writes are raw bytes (an end of line is written by the caller as CR LF); a
// sink answers false when a write fails, and the caller then writes nothing
// further of that piece. The texts written are the import's text buffers
// (core/exchange/text_buffer.h), shared by both subsystems.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/exchange/text_buffer.h"

namespace search {

using TextBuffer = medline::TextBuffer;

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual bool Write(std::string_view bytes) = 0;
  // Ends the output; false when what was written could not be kept.
  virtual bool Close() { return true; }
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
  bool Close() override;

 private:
  std::FILE* file_ = nullptr;
};

// The printer (LPT1) as a sink.
class PrinterTextSink : public TextSink {
 public:
  bool Write(std::string_view bytes) override;
};

// Writes the text to the sink in pieces of at most 255 bytes, no end of line;
// false when a write fails (the rest is then not written).
bool BufferWrite(TextSink& sink, const TextBuffer& buffer);

}  // namespace search
