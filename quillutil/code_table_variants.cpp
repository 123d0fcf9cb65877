#include "quillutil/code_table_variants.h"

#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "core/screen/attributes.h"
#include "core/screen/video.h"

namespace quillutil {

namespace {

using catalog::DatabaseFile;
using catalog::FileGroups;

// Character sets of the form fields.
constexpr uint8_t kCharsetNone = 0;
constexpr uint8_t kCharsetNumeric = 1;
constexpr uint8_t kCharsetText = 2;

constexpr std::string_view kOptionHelp2 = "Select one or more members of each group with F5";
constexpr std::string_view kOptionHelp3 = "Move between fields with the arrow keys";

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

FormField OptionItem(int row, std::string_view label) {
  FormField f;
  f.field.label_col = 32;
  f.field.label_row = static_cast<uint8_t>(row);
  f.field.label = label;
  f.field.input_col = 32;
  f.field.input_row = static_cast<uint8_t>(row);
  f.field.input_width = static_cast<uint8_t>(label.size());
  f.field.charset = kCharsetNone;
  f.field.flags = screen::kSelectionItem;
  f.field.options = screen::kShowValue;
  f.role = FieldRole::kOption;
  f.help = {"", kOptionHelp2, kOptionHelp3};
  return f;
}

void AddOptions(std::vector<FormField>& fields, std::string_view by_name) {
  fields.push_back(OptionItem(8, "Sort by Code"));
  fields.push_back(OptionItem(9, by_name));
  fields.push_back(OptionItem(10, "Unsorted"));
  fields.push_back(OptionItem(14, "Screen Output"));
  fields.push_back(OptionItem(15, "Printer Output"));
}

CodeTableVariant MakeAuthors() {
  CodeTableVariant v{
      catalog::CodeTableKind::kAuthors,
      DatabaseFile::kAu,
      DatabaseFile::kAcx,
      DatabaseFile::kAnx,
      &FileGroups::au,
      &FileGroups::acx,
      &FileGroups::anx,
      catalog::kAuthorRecordLength,
      catalog::kAuthorNameKeyLength,
      "Enter the name fragment to find",
      "Author File Utilities",
      {"Add New Authors ", "Edit Authors ", "List Authors ", "Deactivate Authors ", "Reactivate Authors "},
      "Add Authors",
      "Edit Authors",
      "Deactivate Authors",
      "Reactivate Authors",
      "List Authors Utility",
      "This name is already present.  Please enter another",
      "This Author name is in use.  Please enter another.",
      "AddKey error for Author Name in Add",
      "AddKey error for Author Code in Add",
      "Rebuilding Author Index Files",
      "AddKey error for name in Rebuild",
      "AddKey error for code in Rebuild",
      {"Authors Sorted by Code", "Authors Sorted by Name", "Author Names, Unsorted"},
      "Code                   Name                                            Status",
      "     Code     Name                                            Status",
      {},
      1,
  };
  v.fields.push_back(TextField(17, 10, "Author Code: ", 30, 10, 5, FieldRole::kCode, "", {}));
  v.fields.push_back(TextField(17, 12, "Author Name: ", 30, 12, 25, FieldRole::kName, "a name",
                               {"", "", "Enter the author name without punctuation"}));
  AddOptions(v.fields, "Sort by Name");
  return v;
}

CodeTableVariant MakeJournals() {
  CodeTableVariant v{
      catalog::CodeTableKind::kJournals,
      DatabaseFile::kJnl,
      DatabaseFile::kJcx,
      DatabaseFile::kJnx,
      &FileGroups::jnl,
      &FileGroups::jcx,
      &FileGroups::jnx,
      catalog::kJournalRecordLength,
      catalog::kJournalNameKeyLength,
      "",
      "Journal File Utilities",
      {"Add New Journals ", "Edit Journals ", "List Journals ", "Deactivate Journals ", "Reactivate Journals "},
      "Add Journals",
      "Edit Journals",
      "Deactivate Journals",
      "Reactivate Journals",
      "List Journals Utility",
      "This abbreviation is in use.  Please enter another",
      "This Journal abbreviation is in use.  Please enter another.",
      "AddKey error for Journal Abbreviation in Add",
      "AddKey error for Journal Code in Add",
      "Rebuilding Journal Index Files",
      "AddKey error for name in Rebuild",
      "AddKey error for code in Rebuild",
      {"Journals Sorted by Code", "Journals Sorted by Abbreviation", "Journal Names, Unsorted"},
      "Code  Abbrev               Name                                       Status",
      "Code  Abbrev               Name                                       Status",
      {},
      2,
  };
  v.fields.push_back(TextField(17, 10, "Journal Code: ", 31, 10, 5, FieldRole::kCode, "", {}));
  v.fields.push_back(TextField(17, 12, "Journal Name: ", 17, 13, 40, FieldRole::kFullName, "a name",
                               {"", "Enter the journal name without punctuation", ""}));
  v.fields.push_back(TextField(17, 15, "Journal Abbreviation: ", 39, 15, 20, FieldRole::kName, "an abbreviation",
                               {"", "Enter the journal's abbreviation", ""}));
  AddOptions(v.fields, "Sort by Abbreviation");
  return v;
}

CodeTableVariant MakeKeys() {
  CodeTableVariant v{
      catalog::CodeTableKind::kKeys,
      DatabaseFile::kKey,
      DatabaseFile::kKcx,
      DatabaseFile::kKnx,
      &FileGroups::key,
      &FileGroups::kcx,
      &FileGroups::knx,
      catalog::kKeyRecordLength,
      catalog::kKeyPhraseKeyLength,
      "Enter the key fragment to find",
      "Key File Utilities",
      {"Add New Keys ", "Edit Keys ", "List Keys ", "Deactivate Keys ", "Reactivate Keys "},
      "Add Keys",
      "Edit Keys",
      "Deactivate Keys",
      "Reactivate Keys",
      "List Keys Utility",
      "This Key is already present.  Please enter another",
      "This Key is in use.  Please enter another.",
      "AddKey error for Key Text in Add",
      "AddKey error for Key Code in Add",
      "Rebuilding Key Index Files",
      "AddKey error for Text in Rebuild",
      "AddKey error for code in Rebuild",
      {"Keys Sorted by Code", "Keys Sorted by Text", "Keys, Unsorted"},
      "Code                   Text                                            Status",
      "     Code       Text                                         Status",
      {},
      1,
  };
  v.fields.push_back(TextField(17, 10, "Key Code: ", 27, 10, 5, FieldRole::kCode, "", {}));
  v.fields.push_back(TextField(17, 12, "Key Text: ", 27, 12, 18, FieldRole::kName, "the text",
                               {"", "Enter the Key text without punctuation", ""}));
  AddOptions(v.fields, "Sort by Name");
  return v;
}

}  // namespace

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

Entry LoadEntry(const CodeTableVariant& v, const uint8_t* record) {
  Entry e;
  switch (v.kind) {
    case catalog::CodeTableKind::kJournals: {
      catalog::JournalRecord r;
      r.Load(record);
      e.status = r.status, e.code = r.code, e.name = r.abbreviation.str(), e.full_name = r.full_name.str();
      break;
    }
    case catalog::CodeTableKind::kKeys: {
      catalog::KeyRecord r;
      r.Load(record);
      e.status = r.status, e.code = r.code, e.name = r.phrase.str();
      break;
    }
    default: {
      catalog::AuthorRecord r;
      r.Load(record);
      e.status = r.status, e.code = r.code, e.name = r.name.str();
      break;
    }
  }
  return e;
}

void StoreEntry(const CodeTableVariant& v, const Entry& e, uint8_t* record) {
  switch (v.kind) {
    case catalog::CodeTableKind::kJournals: {
      catalog::JournalRecord r;
      r.Load(record);
      r.free_link = 0, r.status = e.status, r.code = e.code, r.abbreviation = e.name, r.full_name = e.full_name;
      r.Store(record);
      break;
    }
    case catalog::CodeTableKind::kKeys: {
      catalog::KeyRecord r;
      r.Load(record);
      r.free_link = 0, r.status = e.status, r.code = e.code, r.phrase = e.name;
      r.Store(record);
      break;
    }
    default: {
      catalog::AuthorRecord r;
      r.Load(record);
      r.free_link = 0, r.status = e.status, r.code = e.code, r.name = e.name;
      r.Store(record);
      break;
    }
  }
}

store::DataFile& DataOf(const CodeTableVariant& v) { return catalog::Db().files.*v.data; }
store::IndexFile& CodesOf(const CodeTableVariant& v) { return catalog::Db().files.*v.codes; }
store::IndexFile& NamesOf(const CodeTableVariant& v) { return catalog::Db().files.*v.names; }

std::string FieldText(const Entry& e, FieldRole role) {
  switch (role) {
    case FieldRole::kName:
      return e.name;
    case FieldRole::kFullName:
      return e.full_name;
    case FieldRole::kCode:
      return e.code == 0 ? std::string() : std::to_string(e.code);
    default:
      return std::string();
  }
}

void SetFieldText(Entry& e, const FormField& f, const std::string& text) {
  std::string cut = text.substr(0, f.field.input_width);
  if (f.role == FieldRole::kName) e.name = cut;
  if (f.role == FieldRole::kFullName) e.full_name = cut;
}

void WriteToolScreen(const CodeTableVariant& v, std::string_view title) {
  int normal = screen::Attr().normal;
  screen::FillBox(1, 1, 25, 80, normal, ' ');
  screen::WriteCentred(2, 40, 40, normal, title);
  std::string count = std::to_string(store::UsedRecordCount(DataOf(v)));
  if (count.size() < 5) count.insert(0, 5 - count.size(), ' ');
  screen::WriteCentred(4, 40, 40, normal, "Current Number of Entries: " + count);
  screen::WriteAt(24, 1, normal, "Using: " + catalog::Db().in_use.name.str());
}

}  // namespace quillutil
