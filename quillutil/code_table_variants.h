// The three code tables the utilities maintain (authors, journals, keys) as
// data: their files in the database in use, their texts, their form fields and
// their list layouts. The tools are one implementation driven by these tables.
//
// An Entry is the catalog's code-table entry (status, code, indexed name and,
// for journals, the full name); a stored record always has its first four
// bytes 0 (in use). The files are the catalog's code table of the database in
// use.
//
// Requires: the database in use open (Db().files) for the file accessors.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/database_files.h"
#include "core/screen/fields.h"
#include "core/shell/code_pick_list.h"

namespace quillutil {

// What a form field of a tool edits.
enum class FieldRole { kCode, kName, kFullName, kOption };

// The five list options, in form order.
enum ListOption { kSortByCode, kSortByName, kUnsorted, kScreenOutput, kPrinterOutput, kListOptionCount };

struct FormField {
  screen::FieldDescriptor field;
  FieldRole role = FieldRole::kOption;
  std::string_view word;  // "a name", ... for the empty-field message
  screen::HelpLines help;
};

struct CodeTableVariant {
  catalog::CodeTableKind kind;
  catalog::DatabaseFile data_file, code_index, name_index;
  int record_length;
  int name_key_length;
  std::string_view fragment_prompt;  // empty: the pick list opens without a fragment window

  // The menu and the screen titles are built from the table's noun ("Author",
  // "Authors"): "Author File Utilities", "Add New Authors ", "Add Authors",
  // "List Authors Utility", "Rebuilding Author Index Files", ...
  std::string menu_title{};
  std::array<std::string, 5> menu_items{};
  std::string add_title{}, edit_title{}, deactivate_title{}, reactivate_title{}, list_title{};
  std::string_view duplicate_on_add, duplicate_on_edit;
  std::string_view add_name_error, add_code_error;
  std::string rebuild_title{};
  std::string_view rebuild_name_error, rebuild_code_error;
  std::array<std::string_view, 3> list_titles;  // by code, by name, unsorted
  std::string_view screen_header, printer_header;

  // Form fields in order: the code, the entry fields, the five list options.
  std::vector<FormField> fields{};
  int entry_fields;  // fields 2 .. 1 + entry_fields are edited
};

const CodeTableVariant& AuthorVariant();
const CodeTableVariant& JournalVariant();
const CodeTableVariant& KeyVariant();

using Entry = catalog::CodeEntry;

// The table's files in the database in use.
store::DataFile& DataOf(const CodeTableVariant& v);
store::IndexFile& CodesOf(const CodeTableVariant& v);
store::IndexFile& NamesOf(const CodeTableVariant& v);

// The index of the form field of a list option.
inline int OptionField(const CodeTableVariant& v, ListOption o) { return 1 + v.entry_fields + static_cast<int>(o); }

// The text of an entry a field edits, and storing a text into it cut to the
// field's width.
std::string FieldText(const Entry& e, FieldRole role);
void SetFieldText(Entry& e, const FormField& f, const std::string& text);

// Every function screen of a tool: the blank screen, its title centred on row
// 2, "Current Number of Entries: " and the table's count on row 4, and
// "Using: " with the database name on row 24.
void WriteToolScreen(const CodeTableVariant& v, std::string_view title);

}  // namespace quillutil
