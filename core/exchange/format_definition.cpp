#include "core/exchange/format_definition.h"

#include <fstream>
#include <iterator>

namespace search {

namespace {

constexpr char kEndOfFile = 26;  // Ctrl-Z ends a DOS text file

// Reads lines of a DOS text file one at a time.
struct LineReader {
  std::string_view rest;

  bool AtEnd() const { return rest.empty() || rest.front() == kEndOfFile; }

  // The next line without its end of line, cut at 255 characters; empty at
  // the end of the file.
  std::string Next() {
    if (AtEnd()) return {};
    size_t end = rest.find_first_of(std::string_view("\n\x1a", 2));
    std::string_view line = rest.substr(0, end);
    if (end == std::string_view::npos)
      rest = {};
    else
      rest.remove_prefix(rest[end] == '\n' ? end + 1 : end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > 255) line = line.substr(0, 255);
    return std::string(line);
  }
};

}  // namespace

void ClearFormat(FormatDefinition* format) {
  for (auto& s : format->strings) s = "";
  format->order.fill(kNoElement);
}

int ElementOfTag(std::string_view tag) {
  for (int e = 0; e < kFormatElementCount; ++e)
    if (kFormatElements[e].tag == tag) return e;
  return -1;
}

void ParseFormat(std::string_view contents, FormatDefinition* format) {
  ClearFormat(format);
  LineReader reader{contents};
  for (int position = 0; position < kFormatPositionCount && !reader.AtEnd(); ++position) {
    int element = ElementOfTag(reader.Next());
    if (element < 0) continue;
    format->order[position] = static_cast<uint8_t>(element);
    const FormatElement& e = kFormatElements[element];
    for (int i = 0; i < e.slot_count; ++i) format->strings[e.first_slot + i] = reader.Next();
  }
}

bool LoadFormat(const std::string& host_path, FormatDefinition* format) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) {
    ClearFormat(format);
    return false;
  }
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ParseFormat(contents, format);
  return true;
}

}  // namespace search
