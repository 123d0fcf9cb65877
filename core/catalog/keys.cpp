#include "core/catalog/keys.h"

#include <string>

namespace catalog {

IndexKey NameKey(std::string_view text) {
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
  const char bytes[kCodeKeyLength] = {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
  return IndexKey(std::string_view(bytes, kCodeKeyLength));
}

int16_t CodeOfKey(const IndexKey& key) {
  if (key.size() != kCodeKeyLength) return kNoCode;
  return static_cast<int16_t>((key.at(1) << 8) | key.at(2));
}

bool IsValidCode(int code) { return code >= kMinCode && code <= kMaxCode; }

int16_t NewCode(int32_t record_count) {
  if (record_count < 1 || record_count >= kMaxCode) return kNoCode;
  return static_cast<int16_t>(record_count + 1);
}

}  // namespace catalog
