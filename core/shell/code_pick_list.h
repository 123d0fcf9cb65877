// The code pick list: the name-fragment prompt and the window that lists a
// code table's entries in name order from a fragment, a page of 18 lines at a
// time, to pick one. The citation form, the search form and the code-table
// utilities use it.
//
// Tables (kind): authors, journals, keys and subjects of the database in use,
// walked through their name indexes. For authors, journals and keys only the
// entries whose status byte equals the requested status are listed (the
// others are read and passed over without leaving a gap); subjects are always
// listed. PgDn shows the entries after the page's last line, PgUp those before
// its first line; a page that reaches an end of the index says "Scan
// Complete". The record of a picked entry is copied into the picked-record
// buffer (PickList().picked), zero-filled first. Record numbers are 32-bit
// throughout.
//
// Requires: the screen layer set up, the index page stack allocated and the
// table's file group open in Db().files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/catalog/code_table.h"
#include "core/catalog/record_layouts.h"
#include "core/screen/keys.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"

namespace shell {

using catalog::CodeTableKind;

inline constexpr int kPickedRecordLength = catalog::kCitationRecordLength;
inline constexpr int kPickPageLines = 18;
inline constexpr int kPickFirstLine = 2;  // screen row of a page's first line
inline constexpr int kPickLastLine = kPickFirstLine + kPickPageLines - 1;

struct PickListState {
  std::array<uint8_t, kPickedRecordLength> picked{};
};

PickListState& PickList();
void ResetPickList();

// The name-fragment prompt: edits a fragment that starts as "A" and returns
// the key that ended the editing (Esc: nothing is to be searched). The key
// table's tools ask for a "key fragment" in the same window.
screen::Key AskFragment(std::string& fragment, std::string_view prompt = "Enter the name fragment to find");

// Lists the table from the first entry whose name key is equal to or greater
// than the fragment and returns the record number of the picked entry, 0 when
// nothing was picked. The fragment is left holding the key of the last entry
// read.
int32_t PickCode(CodeTableKind kind, int status, std::string& fragment);

// The same over explicitly given files (the table's data file and name index).
int32_t PickCode(CodeTableKind kind, int status, std::string& fragment, store::DataFile& data, store::IndexFile& names);

}  // namespace shell
