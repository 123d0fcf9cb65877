// Code tables (authors, journals, keywords): which table, its files, an entry
// as the tools see it, finding an entry by name key or by code, and adding one
// with the code a new entry receives.
//
// Every part of the system that reads or adds code-table entries goes through
// here: the citation form, the import, the utilities' tools and the search.
//
// The code rule gives the record count of the table's data file plus 1; older
// files may hold free records, so that number can already be in use. The
// code handed out is the first one from there upward that the table's code
// index does not hold, never above 32767.
//
// Adding an entry writes its record, then its name key, then its code key.
// With CodeFlush::kEach (the citation form, the import) the data file and each
// index are flushed right after their own write; with kByCaller (the
// utilities' tools) the caller flushes the three when it is done.
//
// Requires: the table's files open and the page stack allocated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/store/data_file.h"
#include "core/store/index_file.h"

namespace catalog {

// Which table: the three code tables and the subjects (listed like them).
enum class CodeTableKind : int { kAuthors = 0, kJournals = 1, kKeys = 2, kSubjects = 3 };

// The part of a code-table record the system works on.
struct CodeEntry {
  uint8_t status = 0;
  int16_t code = 0;
  std::string name;       // author name, journal abbreviation, key phrase (the indexed name)
  std::string full_name;  // journals only
};

// The record length of the table's data file.
int CodeRecordLength(CodeTableKind kind);
// The word for one of the table's entries in messages: "author", "journal", "key".
std::string_view CodeTableWord(CodeTableKind kind);

// Reads the entry of a record; writes the entry's fields into a record (the
// free link 0, the other bytes as they were).
CodeEntry LoadCodeEntry(CodeTableKind kind, const uint8_t* record);
void StoreCodeEntry(CodeTableKind kind, const CodeEntry& entry, uint8_t* record);

// The files of one code table.
struct CodeTable {
  CodeTableKind kind = CodeTableKind::kAuthors;
  store::DataFile* data = nullptr;    // .AU, .Jnl, .Key
  store::IndexFile* codes = nullptr;  // .ACX, .JCX, .KCX
  store::IndexFile* names = nullptr;  // .ANX, .JNX, .KNX
};

// The table of the database in use (Db().files); not for kSubjects.
CodeTable DatabaseCodeTable(CodeTableKind kind);

// The record number of the entry with the code, found through the table's
// code index; 0 when the index does not hold it (or the code is not above 0).
int32_t FindCodeRecord(store::IndexFile& codes, int16_t code);
// The record number of the entry under the name's name key; 0 when none.
int32_t FindNameRecord(const CodeTable& table, std::string_view name);
// The entry of record n.
CodeEntry ReadCodeEntry(const CodeTable& table, int32_t n);
// The entry with the code, or under the name's name key; false when none.
bool FindByCode(const CodeTable& table, int16_t code, CodeEntry* entry);
bool FindByName(const CodeTable& table, std::string_view name, CodeEntry* entry);

// kNoCode when no code is left up to 32767.
int16_t FreeCode(const store::DataFile& data, store::IndexFile& codes);

enum class CodeFlush { kEach, kByCaller };

// What AddCodeRecord did: the record number, and whether each index took its
// key (an index refuses a key it already holds).
struct AddedCode {
  int32_t record = 0;
  bool name_key_added = false;
  bool code_key_added = false;
};

// Adds the record as given and its name and code keys.
AddedCode AddCodeRecord(const CodeTable& table, const uint8_t* record, CodeFlush flush);
// Adds the entry in a record of its own (the bytes beyond its fields 0),
// flushing each file; returns the record number.
int32_t AddCodeEntry(const CodeTable& table, const CodeEntry& entry);

}  // namespace catalog
