#include "core/exchange/code_resolution.h"

#include <string>

#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"

namespace medline {

namespace {

// The first code from the rule's one upward that the code index does not hold.
int16_t FreeCode(const CodeTable& table) { return catalog::FreeCode(*table.data, *table.codes); }

}  // namespace

CodeTable DatabaseCodeTable(CodeKind kind) {
  catalog::FileGroups& f = catalog::Db().files;
  if (kind == CodeKind::kAuthor) return CodeTable{&f.au, &f.anx, &f.acx};
  return CodeTable{&f.jnl, &f.jnx, &f.jcx};
}

int16_t ResolveCode(const CodeTable& table, CodeKind kind, std::string_view name) {
  return ResolveCodeWithFullName(table, kind, name, name);
}

int16_t LookUpCode(const CodeTable& table, CodeKind kind, std::string_view name) {
  std::string name_key = catalog::NameKey(name).str();
  int32_t n = 0;
  if (name_key.empty() || !store::FindKey(*table.names, n, name_key)) return catalog::kNoCode;
  if (kind == CodeKind::kAuthor) {
    uint8_t buf[catalog::kAuthorRecordLength];
    store::GetRec(*table.data, n, buf);
    catalog::AuthorRecord author;
    author.Load(buf);
    return author.code;
  }
  uint8_t buf[catalog::kJournalRecordLength];
  store::GetRec(*table.data, n, buf);
  catalog::JournalRecord journal;
  journal.Load(buf);
  return journal.code;
}

int16_t ResolveCodeWithFullName(const CodeTable& table, CodeKind kind, std::string_view name,
                                std::string_view full_name) {
  std::string name_key = catalog::NameKey(name).str();
  int32_t n = 0;
  if (store::FindKey(*table.names, n, name_key)) {
    if (kind == CodeKind::kAuthor) {
      uint8_t buf[catalog::kAuthorRecordLength];
      store::GetRec(*table.data, n, buf);
      catalog::AuthorRecord author;
      author.Load(buf);
      return author.code;
    }
    uint8_t buf[catalog::kJournalRecordLength];
    store::GetRec(*table.data, n, buf);
    catalog::JournalRecord journal;
    journal.Load(buf);
    return journal.code;
  }

  int16_t code = FreeCode(table);
  if (code == catalog::kNoCode) return catalog::kNoCode;
  if (kind == CodeKind::kAuthor) {
    catalog::AuthorRecord author;
    author.status = catalog::kStatusActive;
    author.code = code;
    author.name = name;
    uint8_t buf[catalog::kAuthorRecordLength] = {};
    author.Store(buf);
    store::AddRec(*table.data, n, buf);
  } else {
    catalog::JournalRecord journal;
    journal.status = catalog::kStatusActive;
    journal.code = code;
    journal.abbreviation = name;
    journal.full_name = full_name;
    uint8_t buf[catalog::kJournalRecordLength] = {};
    journal.Store(buf);
    store::AddRec(*table.data, n, buf);
  }
  store::FlushFile(*table.data);
  store::AddKey(*table.names, n, name_key);
  store::FlushIndex(*table.names);
  std::string code_key = catalog::CodeKey(code).str();
  store::AddKey(*table.codes, n, code_key);
  store::FlushIndex(*table.codes);
  return code;
}

ResolveCodeFn DatabaseResolver() {
  return [](CodeKind kind, std::string_view name) { return ResolveCode(DatabaseCodeTable(kind), kind, name); };
}

}  // namespace medline
