/*
 * Edits and writes bounded texts by plain string operations, with the indexes clamped or checked
 * first. Positions out of range therefore empty the result, do nothing or move to an end, and
 * don't throw. Text that passes kTextBufferMax loses its tail without any sign to the caller.
 */
#include "core/exchange/text_buffer.h"

#include <algorithm>

namespace medline {

TextBuffer MakeBuffer(std::string_view text) {
  return TextBuffer{std::string(text.substr(0, std::min<size_t>(text.size(), kTextBufferMax)))};
}

std::string BufferToString(const TextBuffer& buffer) {
  return buffer.text.substr(0, std::min<size_t>(buffer.text.size(), kStringMax));
}

void BufferCopy(const TextBuffer& source, int start, int count, TextBuffer* destination) {
  if (start < 0 || start >= source.size() || count <= 0) {
    destination->text.clear();
    return;
  }
  // substr makes a new string before the assignment, so source and destination may be the same
  // buffer.
  destination->text = source.text.substr(start, count);
}

void BufferDelete(TextBuffer* buffer, int start, int count) {
  if (start < 0 || start >= buffer->size() || count <= 0) return;
  buffer->text.erase(start, count);
}

void BufferAppend(const TextBuffer& source, std::string_view text, TextBuffer* destination) {
  std::string joined = source.text;
  // Clamped so that the unsigned subtraction can't wrap; 1000 characters leave room for 24.
  size_t room = kTextBufferMax - std::min<size_t>(joined.size(), kTextBufferMax);
  joined.append(text.substr(0, std::min(room, text.size())));
  destination->text = std::move(joined);
}

void BufferInsert(std::string_view text, TextBuffer* buffer, int position) {
  size_t at = position < 0 ? 0 : std::min<size_t>(position, buffer->text.size());
  buffer->text.insert(at, text);
  // Inserting 10 characters into 1020 makes 1030 for a moment, and the last six are dropped,
  // whether old or new.
  if (buffer->text.size() > static_cast<size_t>(kTextBufferMax)) buffer->text.resize(kTextBufferMax);
}

int BufferFind(std::string_view text, const TextBuffer& buffer) {
  size_t at = buffer.text.find(text);
  return at == std::string::npos ? kNotFound : static_cast<int>(at);
}

void BufferTrimRight(const TextBuffer& source, TextBuffer* destination) {
  size_t n = source.text.size();
  while (n > 0 && static_cast<unsigned char>(source.text[n - 1]) <= 32) --n;
  destination->text = source.text.substr(0, n);
}

bool BufferWrite(std::FILE* file, const TextBuffer& buffer) {
  for (size_t at = 0; at < buffer.text.size(); at += kStringMax) {
    size_t n = std::min<size_t>(kStringMax, buffer.text.size() - at);
    if (std::fwrite(buffer.text.data() + at, 1, n, file) != n) return false;
  }
  return true;
}

}  // namespace medline
