/*
 * Turns a code or a name into an index key, the key into a record number and the record's bytes
 * into a CodeEntry; adding an entry runs the other way, from entry to bytes to record and keys.
 * The table's kind picks the record layout, and the CodeTable passed in names the three files
 * worked on. Record number 0 stands for "not found" throughout, so it is tested before a record is
 * read.
 */
#include "core/catalog/code_table.h"

#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"

namespace catalog {

int CodeRecordLength(CodeTableKind kind) {
  switch (kind) {
    case CodeTableKind::kJournals:
      return kJournalRecordLength;
    case CodeTableKind::kKeys:
      return kKeyRecordLength;
    case CodeTableKind::kSubjects:
      return kSubjectRecordLength;
    case CodeTableKind::kAuthors:
      break;
  }
  return kAuthorRecordLength;
}

std::string_view CodeTableWord(CodeTableKind kind) {
  switch (kind) {
    case CodeTableKind::kJournals:
      return "journal";
    case CodeTableKind::kKeys:
      return "key";
    case CodeTableKind::kSubjects:
      return "subject";
    case CodeTableKind::kAuthors:
      break;
  }
  return "author";
}

// A kind other than journals or keys is read with the author layout, kSubjects included, so only
// the three code tables may be passed here.
CodeEntry LoadCodeEntry(CodeTableKind kind, const uint8_t* record) {
  CodeEntry e;
  switch (kind) {
    case CodeTableKind::kJournals: {
      JournalRecord r;
      r.Load(record);
      e.status = r.status, e.code = r.code, e.name = r.abbreviation.str(), e.full_name = r.full_name.str();
      break;
    }
    case CodeTableKind::kKeys: {
      KeyRecord r;
      r.Load(record);
      e.status = r.status, e.code = r.code, e.name = r.phrase.str();
      break;
    }
    default: {
      AuthorRecord r;
      r.Load(record);
      e.status = r.status, e.code = r.code, e.name = r.name.str();
      break;
    }
  }
  return e;
}

void StoreCodeEntry(CodeTableKind kind, const CodeEntry& e, uint8_t* record) {
  switch (kind) {
    case CodeTableKind::kJournals: {
      JournalRecord r;
      // The record is loaded before its fields are set, so anything in it that CodeEntry does not
      // carry survives the Store below.
      r.Load(record);
      // A free link of 0 marks the record as in use; the index fill in database.cpp passes over
      // code records with any other value there.
      r.free_link = 0, r.status = e.status, r.code = e.code, r.abbreviation = e.name, r.full_name = e.full_name;
      r.Store(record);
      break;
    }
    case CodeTableKind::kKeys: {
      KeyRecord r;
      r.Load(record);
      r.free_link = 0, r.status = e.status, r.code = e.code, r.phrase = e.name;
      r.Store(record);
      break;
    }
    default: {
      AuthorRecord r;
      r.Load(record);
      r.free_link = 0, r.status = e.status, r.code = e.code, r.name = e.name;
      r.Store(record);
      break;
    }
  }
}

CodeTable DatabaseCodeTable(CodeTableKind kind) {
  FileGroups& f = Db().files;
  switch (kind) {
    case CodeTableKind::kJournals:
      return {kind, &f.jnl, &f.jcx, &f.jnx};
    case CodeTableKind::kKeys:
      return {kind, &f.key, &f.kcx, &f.knx};
    default:
      break;
  }
  return {CodeTableKind::kAuthors, &f.au, &f.acx, &f.anx};
}

int32_t FindCodeRecord(store::IndexFile& codes, int16_t code) {
  // Code 0 means "none" in a citation, so it is answered without reading the index.
  if (code <= 0) return 0;
  int32_t n = 0;
  std::string key = CodeKey(code).str();
  return store::FindKey(codes, n, key) ? n : 0;
}

int32_t FindNameRecord(const CodeTable& table, std::string_view name) {
  int32_t n = 0;
  std::string key = NameKey(name).str();
  return store::FindKey(*table.names, n, key) ? n : 0;
}

CodeEntry ReadCodeEntry(const CodeTable& table, int32_t n) {
  std::vector<uint8_t> bytes(static_cast<size_t>(CodeRecordLength(table.kind)), 0);
  store::GetRec(*table.data, n, bytes.data());
  return LoadCodeEntry(table.kind, bytes.data());
}

bool FindByCode(const CodeTable& table, int16_t code, CodeEntry* entry) {
  int32_t n = FindCodeRecord(*table.codes, code);
  if (n == 0) return false;
  *entry = ReadCodeEntry(table, n);
  return true;
}

bool FindByName(const CodeTable& table, std::string_view name, CodeEntry* entry) {
  int32_t n = FindNameRecord(table, name);
  if (n == 0) return false;
  *entry = ReadCodeEntry(table, n);
  return true;
}

// Nothing is reserved: two calls without an AddCodeRecord between them return the same code. If
// NewCode gives 12 and the index holds 12 and 13, the result is 14.
int16_t FreeCode(const store::DataFile& data, store::IndexFile& codes) {
  int code = NewCode(store::RecordCount(data));
  if (code == kNoCode) return kNoCode;
  // The counter is an int, so stepping past kMaxCode ends the loop, where an int16_t would wrap to
  // a negative code.
  for (; code <= kMaxCode; ++code) {
    int32_t found = 0;
    std::string key = CodeKey(static_cast<int16_t>(code)).str();
    if (!store::FindKey(codes, found, key)) return static_cast<int16_t>(code);
  }
  return kNoCode;
}

AddedCode AddCodeRecord(const CodeTable& table, const uint8_t* record, CodeFlush flush) {
  // Both keys are built from the record's own bytes, so they agree with what is stored.
  CodeEntry e = LoadCodeEntry(table.kind, record);
  AddedCode added;
  store::AddRec(*table.data, added.record, record);
  // Flushing the record before its keys are written means that a stop in between leaves a record
  // without keys, not a key naming a record that is not there.
  if (flush == CodeFlush::kEach) store::FlushFile(*table.data);
  int32_t n = added.record;
  std::string name_key = NameKey(e.name).str();
  added.name_key_added = store::AddKey(*table.names, n, name_key);
  if (flush == CodeFlush::kEach) store::FlushIndex(*table.names);
  // Set afresh, so the code key gets the right record number whatever the first AddKey left in n.
  n = added.record;
  std::string code_key = CodeKey(e.code).str();
  added.code_key_added = store::AddKey(*table.codes, n, code_key);
  if (flush == CodeFlush::kEach) store::FlushIndex(*table.codes);
  return added;
}

int32_t AddCodeEntry(const CodeTable& table, const CodeEntry& entry) {
  // The bytes start as zeros because StoreCodeEntry loads them before it sets the entry's fields.
  std::vector<uint8_t> bytes(static_cast<size_t>(CodeRecordLength(table.kind)), 0);
  StoreCodeEntry(table.kind, entry, bytes.data());
  return AddCodeRecord(table, bytes.data(), CodeFlush::kEach).record;
}

}  // namespace catalog
