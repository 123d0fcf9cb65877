/*
 * Maps names to table codes by searching the name index first. The resolving functions add an
 * entry when that search fails, taking a free code before anything is stored. LookUpCode stops
 * after the search.
 */
#include "core/exchange/code_resolution.h"

#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"

namespace medline {

int16_t ResolveCode(const catalog::CodeTable& table, std::string_view name) {
  return ResolveCodeWithFullName(table, name, name);
}

int16_t ResolveCodeWithFullName(const catalog::CodeTable& table, std::string_view name, std::string_view full_name) {
  catalog::CodeEntry entry;
  if (catalog::FindByName(table, name, &entry)) return entry.code;
  entry.code = catalog::FreeCode(*table.data, *table.codes);
  if (entry.code == catalog::kNoCode) return catalog::kNoCode;
  entry.status = catalog::kStatusActive;
  entry.name = name;
  if (table.kind == catalog::CodeTableKind::kJournals) entry.full_name = full_name;
  catalog::AddCodeEntry(table, entry);
  return entry.code;
}

int16_t LookUpCode(const catalog::CodeTable& table, std::string_view name) {
  catalog::CodeEntry entry;
  // A name whose key comes out empty is answered with kNoCode before the index is searched.
  if (catalog::NameKey(name).str().empty() || !catalog::FindByName(table, name, &entry)) return catalog::kNoCode;
  return entry.code;
}

ResolveCodeFn DatabaseResolver() {
  return [](catalog::CodeTableKind kind, std::string_view name) {
    return ResolveCode(catalog::DatabaseCodeTable(kind), name);
  };
}

}  // namespace medline
