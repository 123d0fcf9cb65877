/*
 * Sends output bytes to an appended host file or the printer, and passes buffers to either in
 * short pieces.
 */
#include "core/exchange/text_sink.h"

#include "core/platform/printer.h"

namespace search {

FileTextSink::FileTextSink(const std::string& host_path) : file_(std::fopen(host_path.c_str(), "ab")) {}

FileTextSink::~FileTextSink() { Close(); }

bool FileTextSink::Write(std::string_view bytes) {
  if (!file_) return false;
  if (bytes.empty()) return true;
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool FileTextSink::Close() {
  if (!file_) return false;
  bool ok = std::fclose(file_) == 0;
  // Cleared so that the destructor's Close after an explicit one doesn't close the file twice, and
  // later writes fail.
  file_ = nullptr;
  return ok;
}

bool PrinterTextSink::Write(std::string_view bytes) { return platform::PrinterWrite(bytes); }

bool BufferWrite(TextSink& sink, const TextBuffer& buffer) {
  std::string_view rest = buffer.text;
  while (!rest.empty()) {
    std::string_view piece = rest.substr(0, medline::kStringMax);
    if (!sink.Write(piece)) return false;
    // Advances by the piece's real size, since the last one may be shorter.
    rest.remove_prefix(piece.size());
  }
  return true;
}

}  // namespace search
