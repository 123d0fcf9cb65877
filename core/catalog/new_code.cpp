/*
 * Finds an unused code by probing the code index upward from NewCode's number, so gaps below that
 * start are not filled.
 */
#include "core/catalog/new_code.h"

#include <string>

#include "core/catalog/keys.h"

namespace catalog {

int16_t FreeCode(const store::DataFile& data, store::IndexFile& codes) {
  // An int can step to 32768 and end the loop, where an int16_t could not.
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
