// Code tables (authors, journals, keywords): the record of a code, and the
// code a new entry receives.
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

// Which table: the three code tables and the subjects (listed like them).
enum class CodeTableKind : int { kAuthors = 0, kJournals = 1, kKeys = 2, kSubjects = 3 };

// The record number of the entry with the code, found through the table's
// code index; 0 when the index does not hold it (or the code is not above 0).
int32_t FindCodeRecord(store::IndexFile& codes, int16_t code);

// kNoCode when no code is left up to 32767.
int16_t FreeCode(const store::DataFile& data, store::IndexFile& codes);

}  // namespace catalog
