// The code a new author, journal or keyword entry receives.
//
// The rule gives the record count of the table's data file plus 1; older
// files may hold free records, so that number can already be in use. The
// code handed out is the first one from there upward that the table's code
// index does not hold, never above 32767.
#pragma once

#include <cstdint>

#include "core/store/data_file.h"
#include "core/store/index_file.h"

namespace catalog {

// kNoCode when no code is left up to 32767.
int16_t FreeCode(const store::DataFile& data, store::IndexFile& codes);

}  // namespace catalog
