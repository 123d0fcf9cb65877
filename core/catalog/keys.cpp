/*
 * Turns names and numeric codes into the byte strings the indexes are ordered by, and codes back
 * into numbers. It also hands out new codes and parses typed ones, reporting failure by kNoCode or
 * false.
 */
#include "core/catalog/keys.h"

#include <string>

namespace catalog {

IndexKey NameKey(std::string_view text) {
  // The cut comes before the filter, so dropped characters count towards the limit: a short
  // "O'Brien 2" gives OBRIEN2.
  std::string_view cut = text.substr(0, kNameKeyMax);
  std::string key;
  for (char ch : cut) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key.push_back(static_cast<char>(c));
  }
  return IndexKey(key);
}

IndexKey CodeKey(int16_t code) {
  uint16_t value = static_cast<uint16_t>(code);
  // High byte first makes byte order follow the unsigned value: 258 becomes 01 02, after 255 with
  // 00 FF.
  const char bytes[kCodeKeyLength] = {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
  return IndexKey(std::string_view(bytes, kCodeKeyLength));
}

int16_t CodeOfKey(const IndexKey& key) {
  if (key.size() != kCodeKeyLength) return kNoCode;
  // Key positions count from 1, so 01 02 gives 1 * 256 + 2 = 258.
  return static_cast<int16_t>((key.at(1) << 8) | key.at(2));
}

bool IsValidCode(int code) { return code >= kMinCode && code <= kMaxCode; }

int16_t NewCode(int32_t record_count) {
  if (record_count < 1 || record_count >= kMaxCode) return kNoCode;
  return static_cast<int16_t>(record_count + 1);
}

bool TextToInteger16(std::string_view text, int16_t* value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Stops before v can overflow, yet lets 32768 through for the sake of -32768; without the
    // minus sign the range check below refuses it.
    if (v > 32768) return false;
  }
  if (negative) v = -v;
  if (v < -32768 || v > 32767) return false;
  *value = static_cast<int16_t>(v);
  return true;
}

}  // namespace catalog
