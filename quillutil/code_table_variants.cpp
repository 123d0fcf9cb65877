/*
 * Builds the constant descriptions that let one set of tools serve the author, journal and key
 * tables. Each Make function fills in files, lengths, messages and list headers, takes its titles
 * from NameTools, and appends its entry fields followed by the five list options. The accessors
 * build a description on first use and share it afterwards. The remaining functions work from such
 * a description: they find the table's open files, carry text between an Entry and a form field,
 * and draw the screen common to the tools.
 */
#include "quillutil/code_table_variants.h"

#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "core/screen/attributes.h"
#include "core/screen/video.h"

namespace quillutil {

namespace {

using catalog::DatabaseFile;

// Character sets of the form fields.
constexpr uint8_t kCharsetNone = 0;
constexpr uint8_t kCharsetNumeric = 1;
constexpr uint8_t kCharsetText = 2;

constexpr std::string_view kOptionHelp2 = "Select one or more members of each group with F5";
constexpr std::string_view kOptionHelp3 = "Move between fields with the arrow keys";

// Positions are passed column first, then row, for both label and input. The role decides the
// rest: a code field takes the numeric set and may be left empty, while other roles take text and
// are required.
FormField TextField(int label_col, int label_row, std::string_view label, int col, int row, int width, FieldRole role,
                    std::string_view word, screen::HelpLines help) {
  FormField f;
  f.field.label_col = static_cast<uint8_t>(label_col);
  f.field.label_row = static_cast<uint8_t>(label_row);
  f.field.label = label;
  f.field.input_col = static_cast<uint8_t>(col);
  f.field.input_row = static_cast<uint8_t>(row);
  f.field.input_width = static_cast<uint8_t>(width);
  f.field.charset = role == FieldRole::kCode ? kCharsetNumeric : kCharsetText;
  f.field.flags = role == FieldRole::kCode ? 0 : screen::kRequiredField;
  f.field.options = screen::kShowValue;
  f.role = role;
  f.word = word;
  f.help = help;
  return f;
}

// Label and input share the same place, so the label itself is what the user stands on.
FormField OptionItem(int row, std::string_view label) {
  FormField f;
  f.field.label_col = 32;
  f.field.label_row = static_cast<uint8_t>(row);
  f.field.label = label;
  f.field.input_col = 32;
  f.field.input_row = static_cast<uint8_t>(row);
  // The width is that of the label, so marking an option colours exactly its text: "Sort by Code"
  // gives 12 columns.
  f.field.input_width = static_cast<uint8_t>(label.size());
  f.field.charset = kCharsetNone;
  f.field.flags = screen::kSelectionItem;
  f.field.options = screen::kShowValue;
  f.role = FieldRole::kOption;
  f.help = {"", kOptionHelp2, kOptionHelp3};
  return f;
}

// The order of these five is fixed: ListEntries turns a field's position among them into the index
// of the choice. Rows 8 to 10 form the sort group and rows 14 and 15 the output group.
void AddOptions(std::vector<FormField>& fields, std::string_view by_name) {
  fields.push_back(OptionItem(8, "Sort by Code"));
  fields.push_back(OptionItem(9, by_name));
  fields.push_back(OptionItem(10, "Unsorted"));
  fields.push_back(OptionItem(14, "Screen Output"));
  fields.push_back(OptionItem(15, "Printer Output"));
}

// The texts of the menu and the screen titles, from the table's noun.
void NameTools(CodeTableVariant& v, std::string_view one, std::string_view many) {
  // Singular and plural are both passed in because the texts need both: "Author" and "Authors"
  // give "Author File Utilities" and "Add New Authors ".
  std::string o(one), m(many);
  v.menu_title = o + " File Utilities";
  v.menu_items = {"Add New " + m + " ", "Edit " + m + " ", "List " + m + " ", "Deactivate " + m + " ",
                  "Reactivate " + m + " "};
  v.add_title = "Add " + m;
  v.edit_title = "Edit " + m;
  v.deactivate_title = "Deactivate " + m;
  v.reactivate_title = "Reactivate " + m;
  v.list_title = "List " + m + " Utility";
  v.rebuild_title = "Rebuilding " + o + " Index Files";
}

CodeTableVariant MakeAuthors() {
  // The three list titles are picked by position in Output: by code, by name, then unsorted. The
  // two column headers must match the layouts built by ScreenListLine and PrinterListLine.
  CodeTableVariant v{
      .kind = catalog::CodeTableKind::kAuthors,
      .data_file = DatabaseFile::kAu,
      .code_index = DatabaseFile::kAcx,
      .name_index = DatabaseFile::kAnx,
      .record_length = catalog::kAuthorRecordLength,
      .name_key_length = catalog::kAuthorNameKeyLength,
      .fragment_prompt = "Enter the name fragment to find",
      .duplicate_on_add = "This name is already present.  Please enter another",
      .duplicate_on_edit = "This Author name is in use.  Please enter another.",
      .add_name_error = "AddKey error for Author Name in Add",
      .add_code_error = "AddKey error for Author Code in Add",
      .rebuild_name_error = "AddKey error for name in Rebuild",
      .rebuild_code_error = "AddKey error for code in Rebuild",
      .list_titles = {"Authors Sorted by Code", "Authors Sorted by Name", "Author Names, Unsorted"},
      .screen_header = "Code                   Name                                            Status",
      .printer_header = "     Code     Name                                            Status",
      .entry_fields = 1,
  };
  NameTools(v, "Author", "Authors");
  // The input column follows directly after the label: it starts at 17 and "Author Code: " has 13
  // characters, so input begins at 30. A changed label needs a changed column.
  v.fields.push_back(TextField(17, 10, "Author Code: ", 30, 10, 5, FieldRole::kCode, "", {}));
  v.fields.push_back(TextField(17, 12, "Author Name: ", 30, 12, 25, FieldRole::kName, "a name",
                               {"", "", "Enter the author name without punctuation"}));
  AddOptions(v.fields, "Sort by Name");
  return v;
}

// Differs from the other two in having two text fields. The abbreviation plays the part of the
// name, with kName as its role and the duplicate messages about it, while the full name is a field
// of its own.
CodeTableVariant MakeJournals() {
  CodeTableVariant v{
      .kind = catalog::CodeTableKind::kJournals,
      .data_file = DatabaseFile::kJnl,
      .code_index = DatabaseFile::kJcx,
      .name_index = DatabaseFile::kJnx,
      .record_length = catalog::kJournalRecordLength,
      .name_key_length = catalog::kJournalNameKeyLength,
      .fragment_prompt = "",
      .duplicate_on_add = "This abbreviation is in use.  Please enter another",
      .duplicate_on_edit = "This Journal abbreviation is in use.  Please enter another.",
      .add_name_error = "AddKey error for Journal Abbreviation in Add",
      .add_code_error = "AddKey error for Journal Code in Add",
      .rebuild_name_error = "AddKey error for name in Rebuild",
      .rebuild_code_error = "AddKey error for code in Rebuild",
      .list_titles = {"Journals Sorted by Code", "Journals Sorted by Abbreviation", "Journal Names, Unsorted"},
      .screen_header = "Code  Abbrev               Name                                       Status",
      .printer_header = "Code  Abbrev               Name                                       Status",
      .entry_fields = 2,
  };
  NameTools(v, "Journal", "Journals");
  v.fields.push_back(TextField(17, 10, "Journal Code: ", 31, 10, 5, FieldRole::kCode, "", {}));
  // This input stands on the row below its label and starts in the same column, taking columns 17
  // to 56.
  v.fields.push_back(TextField(17, 12, "Journal Name: ", 17, 13, 40, FieldRole::kFullName, "a name",
                               {"", "Enter the journal name without punctuation", ""}));
  // The label has 22 characters from column 17, which puts the input at 39.
  v.fields.push_back(TextField(17, 15, "Journal Abbreviation: ", 39, 15, 20, FieldRole::kName, "an abbreviation",
                               {"", "Enter the journal's abbreviation", ""}));
  // The option's wording follows the table, but its place in the form stays that of the sort by
  // name.
  AddOptions(v.fields, "Sort by Abbreviation");
  return v;
}

CodeTableVariant MakeKeys() {
  CodeTableVariant v{
      .kind = catalog::CodeTableKind::kKeys,
      .data_file = DatabaseFile::kKey,
      .code_index = DatabaseFile::kKcx,
      .name_index = DatabaseFile::kKnx,
      .record_length = catalog::kKeyRecordLength,
      .name_key_length = catalog::kKeyPhraseKeyLength,
      .fragment_prompt = "Enter the key fragment to find",
      .duplicate_on_add = "This Key is already present.  Please enter another",
      .duplicate_on_edit = "This Key is in use.  Please enter another.",
      .add_name_error = "AddKey error for Key Text in Add",
      .add_code_error = "AddKey error for Key Code in Add",
      .rebuild_name_error = "AddKey error for Text in Rebuild",
      .rebuild_code_error = "AddKey error for code in Rebuild",
      .list_titles = {"Keys Sorted by Code", "Keys Sorted by Text", "Keys, Unsorted"},
      .screen_header = "Code                   Text                                            Status",
      .printer_header = "     Code       Text                                         Status",
      .entry_fields = 1,
  };
  NameTools(v, "Key", "Keys");
  v.fields.push_back(TextField(17, 10, "Key Code: ", 27, 10, 5, FieldRole::kCode, "", {}));
  // The width of 18 is also the limit ScreenListLine applies to key texts, so text entered here
  // appears in full on the screen.
  v.fields.push_back(TextField(17, 12, "Key Text: ", 27, 12, 18, FieldRole::kName, "the text",
                               {"", "Enter the Key text without punctuation", ""}));
  AddOptions(v.fields, "Sort by Name");
  return v;
}

}  // namespace

// The static is built on the first call and lasts until the program ends, so holders of the
// reference, such as ListWriter, need no copy.
const CodeTableVariant& AuthorVariant() {
  static const CodeTableVariant v = MakeAuthors();
  return v;
}

const CodeTableVariant& JournalVariant() {
  static const CodeTableVariant v = MakeJournals();
  return v;
}

const CodeTableVariant& KeyVariant() {
  static const CodeTableVariant v = MakeKeys();
  return v;
}

// These three look the table up by kind on each call. The shared descriptions stay constant and
// hold no pointers to open files.
store::DataFile& DataOf(const CodeTableVariant& v) { return *catalog::DatabaseCodeTable(v.kind).data; }
store::IndexFile& CodesOf(const CodeTableVariant& v) { return *catalog::DatabaseCodeTable(v.kind).codes; }
store::IndexFile& NamesOf(const CodeTableVariant& v) { return *catalog::DatabaseCodeTable(v.kind).names; }

std::string FieldText(const Entry& e, FieldRole role) {
  switch (role) {
    case FieldRole::kName:
      return e.name;
    case FieldRole::kFullName:
      return e.full_name;
    case FieldRole::kCode:
      // A code of 0 shows as an empty field, while 42 shows as "42".
      return e.code == 0 ? std::string() : std::to_string(e.code);
    default:
      return std::string();
  }
}

// Stores an edited text back into the entry, for the two text roles only; a code or option field
// leaves the entry unchanged.
void SetFieldText(Entry& e, const FormField& f, const std::string& text) {
  // Cuts to what the field can hold, so a 30-character text for an 18-column field keeps its first
  // 18. Shorter or empty text passes unchanged.
  std::string cut = text.substr(0, f.field.input_width);
  if (f.role == FieldRole::kName) e.name = cut;
  if (f.role == FieldRole::kFullName) e.full_name = cut;
}

void WriteToolScreen(const CodeTableVariant& v, std::string_view title) {
  int normal = screen::Attr().normal;
  // Clears the full 25 by 80 screen first, so callers must draw their fields after this call, as
  // ListEntries does.
  screen::FillBox(1, 1, 25, 80, normal, ' ');
  screen::WriteCentred(2, 40, 40, normal, title);
  // Counted on every drawing, so the number follows entries added since the screen was last shown.
  std::string count = std::to_string(store::UsedRecordCount(DataOf(v)));
  // Padding to five places keeps the centred line the same length, so it does not shift as the
  // count grows from 9 to 10. Counts over five digits are shown in full.
  if (count.size() < 5) count.insert(0, 5 - count.size(), ' ');
  screen::WriteCentred(4, 40, 40, normal, "Current Number of Entries: " + count);
  screen::WriteAt(24, 1, normal, "Using: " + catalog::Db().in_use.name.str());
}

}  // namespace quillutil
