/*
 * Edits short texts under one rule, no zero byte and at most kBufferMax characters, and writes
 * them to a sink. Operations that add text pass the result through Terminated; those that copy or
 * remove rely on their input already keeping the rule.
 */
#include "quillery/search/text_buffer.h"

#include <algorithm>

namespace search {

namespace {

// The text as the buffer would hold it: up to its first zero byte, at most
// kBufferMax characters.
std::string Terminated(std::string_view s) {
  size_t zero = s.find('\0');
  if (zero != std::string_view::npos) s = s.substr(0, zero);
  if (s.size() > static_cast<size_t>(kBufferMax)) s = s.substr(0, kBufferMax);
  return std::string(s);
}

}  // namespace

// Mode "ab" keeps what the file already holds and passes CR LF through unchanged.
FileTextSink::FileTextSink(const std::string& host_path) : file_(std::fopen(host_path.c_str(), "ab")) {}

// The result of Close is lost here; a caller that must know whether the last bytes were written
// calls Close itself first.
FileTextSink::~FileTextSink() { Close(); }

bool FileTextSink::Write(std::string_view bytes) {
  if (!file_) return false;
  if (bytes.empty()) return true;
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool FileTextSink::Close() {
  if (!file_) return false;
  bool ok = std::fclose(file_) == 0;
  // Cleared even when fclose fails, since the stream may not be used again; a second Close then
  // returns false.
  file_ = nullptr;
  return ok;
}

void BufferToString(const TextBuffer& buffer, platform::PString<255>* out) { out->Assign(buffer.text); }

void BufferCopy(const TextBuffer& source, int start, int count, TextBuffer* destination) {
  int length = static_cast<int>(source.text.size());
  if (start < 0) start = 0;
  if (start >= length || count <= 0) {
    destination->text.clear();
    return;
  }
  destination->text = source.text.substr(start, std::min(count, length - start));
}

// A negative start removes nothing, whereas BufferCopy treats it as 0.
void BufferDelete(TextBuffer* buffer, int start, int count) {
  int length = static_cast<int>(buffer->text.size());
  if (start < 0 || start >= length || count <= 0) return;
  buffer->text.erase(start, std::min(count, length - start));
}

void BufferAppend(const TextBuffer& source, std::string_view s, TextBuffer* destination) {
  std::string joined = source.text;
  joined.append(s);
  destination->text = Terminated(joined);
}

// A zero byte in s also drops the old text behind position, because the cut is made after joining.
void BufferInsert(std::string_view s, TextBuffer* buffer, int position) {
  int length = static_cast<int>(buffer->text.size());
  if (position < 0) position = 0;
  if (position > length) position = length;
  std::string joined = buffer->text;
  joined.insert(position, s);
  buffer->text = Terminated(joined);
}

int BufferFind(std::string_view s, const TextBuffer& buffer) {
  size_t at = buffer.text.find(s);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

void BufferTrimRight(const TextBuffer& source, TextBuffer* destination) {
  // The cast to unsigned keeps letters above 127 from being negative and trimmed as blanks.
  size_t end = source.text.size();
  while (end > 0 && static_cast<unsigned char>(source.text[end - 1]) <= 32) --end;
  destination->text = source.text.substr(0, end);
}

// A full buffer of 1024 goes out as four pieces of 255 and one of 4; an empty one makes no Write
// call and succeeds.
bool BufferWrite(TextSink& sink, const TextBuffer& buffer) {
  std::string_view rest = buffer.text;
  while (!rest.empty()) {
    std::string_view piece = rest.substr(0, kWritePiece);
    if (!sink.Write(piece)) return false;
    rest.remove_prefix(piece.size());
  }
  return true;
}

}  // namespace search
