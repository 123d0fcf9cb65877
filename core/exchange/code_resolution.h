// Turning imported author names and journal abbreviations into codes of the
// database's author and journal tables.
//
// ResolveCode looks the name key of the name up in the table's name index and
// returns the code of the entry found, whatever its status. A new name gets a
// new active entry with the table's next free code, added as the catalog adds
// every code-table entry (a journal's full name is its abbreviation). No code
// above 32767 is ever handed out: when none is left, nothing is added and 0 is
// returned.
//
// Requires: the table's files open and the page stack allocated.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/catalog/code_table.h"
#include "core/exchange/import_parser.h"

namespace medline {

// The code of the entry whose name key is the name's; 0 when a new entry is
// needed and the table has no code left.
int16_t ResolveCode(const catalog::CodeTable& table, std::string_view name);

// As ResolveCode; a new journal entry gets full_name (cut to 40) as its full
// name, an existing one is left as it is.
int16_t ResolveCodeWithFullName(const catalog::CodeTable& table, std::string_view name, std::string_view full_name);

// The code of the entry whose name key is the name's; 0 when there is none.
// Nothing is added.
int16_t LookUpCode(const catalog::CodeTable& table, std::string_view name);

// ResolveCode over the tables of the database in use.
ResolveCodeFn DatabaseResolver();

}  // namespace medline
