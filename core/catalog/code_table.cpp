#include "core/catalog/code_table.h"

#include <string>

#include "core/catalog/keys.h"

namespace catalog {

int32_t FindCodeRecord(store::IndexFile& codes, int16_t code) {
  if (code <= 0) return 0;
  int32_t n = 0;
  std::string key = CodeKey(code).str();
  return store::FindKey(codes, n, key) ? n : 0;
}

int16_t FreeCode(const store::DataFile& data, store::IndexFile& codes) {
  int code = NewCode(store::RecordCount(data));
  if (code == kNoCode) return kNoCode;
  for (; code <= kMaxCode; ++code) {
    int32_t found = 0;
    std::string key = CodeKey(static_cast<int16_t>(code)).str();
    if (!store::FindKey(codes, found, key)) return static_cast<int16_t>(code);
  }
  return kNoCode;
}

}  // namespace catalog
