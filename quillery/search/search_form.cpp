/*
 * Builds the one table that holds the fields of the Extended Search screens and answers questions
 * about a field: which characters it accepts, which help lines it shows, which field comes next. A
 * field's number is its place in the table, counted from 1, so the order in which the table is
 * filled must match the field constants of the header. Descriptors carry small numbers for
 * character set and help; AllowedCharacters and FieldHelp turn those numbers into text when asked.
 * The functions keep no state between calls apart from one character string built on first use.
 */
#include "quillery/search/search_form.h"

#include "core/screen/keys.h"

namespace search {

namespace {

using screen::FieldDescriptor;

// Help-text numbers.
enum Help : uint8_t {
  // The numbers travel in a descriptor's help byte and are read back by the switch in FieldHelp. A
  // new number needs a case there, or its field falls to the default and shows three empty lines.
  kNoHelp = 0,
  kSubjectHelp,
  kSentinelHelp,
  kAuthorHelp,
  kJournalHelp,
  kKeyHelp,
  kSortHelp,
  kNumberHelp,
  kFileHelp,
  kPrinterHelp,
  kWordsHelp,
};

// The options Toggle hands to each one-character field. Text fields go without kUpperCase, so
// names and key phrases are not subject to it.
constexpr uint8_t kToggleOptions = screen::kUpperCase | screen::kShowValue;
constexpr uint8_t kTextOptions = screen::kShowValue;

// The other three builders end here, so a default for a kind of field is set in one of them and
// not at each row of the table. Positions and widths are narrowed to a byte, so they must stay
// between 0 and 255; the largest used is the title width of 80.
FieldDescriptor Entry(int label_col, int label_row, std::string_view label, int input_col, int input_row, int width,
                      uint8_t charset, uint8_t help, uint8_t validation, uint8_t flags, uint8_t options) {
  FieldDescriptor f;
  f.label_col = static_cast<uint8_t>(label_col);
  f.label_row = static_cast<uint8_t>(label_row);
  f.label = label;
  f.input_col = static_cast<uint8_t>(input_col);
  f.input_row = static_cast<uint8_t>(input_row);
  f.input_width = static_cast<uint8_t>(width);
  f.charset = charset;
  f.help = help;
  f.validation = validation;
  f.flags = flags;
  f.options = options;
  return f;
}

// Label and input share a row and the input is one character wide, so one row number serves both.
FieldDescriptor Toggle(int label_col, int row, std::string_view label, int input_col, uint8_t help) {
  return Entry(label_col, row, label, input_col, row, 1, kToggleCharset, help, kNoTable, 0, kToggleOptions);
}

FieldDescriptor Text(int label_col, int label_row, std::string_view label, int input_col, int input_row, int width,
                     uint8_t help, uint8_t table) {
  return Entry(label_col, label_row, label, input_col, input_row, width, kTextCharset, help, table, 0, kTextOptions);
}

// Options are 0, without even kShowValue, and there is no help and no validation.
FieldDescriptor Display(int label_col, int label_row, std::string_view label, int input_col, int input_row, int width) {
  return Entry(label_col, label_row, label, input_col, input_row, width, kTextCharset, kNoHelp, kNoTable, 0, 0);
}

}  // namespace

// Each t[i++] takes the next field number: the first entry is field 1 and lands in t[0], where
// FormField(form, 1) looks for it. An entry put in the middle shifts the number of every later
// field, and one more entry than kSearchFormSize would write past the array, so the constants and
// the size must change together with the table.
SearchFormTable BuildSearchForm() {
  SearchFormTable t{};
  int i = 0;
  t[i++] = Toggle(19, 4, "Subject: ", 28, kSubjectHelp);
  t[i++] = Toggle(40, 4, "Sentinel Article: ", 58, kSentinelHelp);
  t[i++] = Text(3, 7, "Author 1: ", 13, 7, 25, kAuthorHelp, kAuthorTable);
  t[i++] = Text(43, 7, "Author 2: ", 53, 7, 25, kAuthorHelp, kAuthorTable);
  t[i++] = Text(26, 10, "Journal: ", 35, 10, 20, kJournalHelp, kJournalTable);
  // The three key fields share one label.
  t[i++] = Text(38, 13, "Keys: ", 8, 15, 18, kKeyHelp, kKeyTable);
  t[i++] = Text(38, 13, "Keys: ", 31, 15, 18, kKeyHelp, kKeyTable);
  t[i++] = Text(38, 13, "Keys: ", 52, 15, 18, kKeyHelp, kKeyTable);
  t[i++] = Toggle(15, 18, "Sort: ", 21, kSortHelp);
  t[i++] = Toggle(26, 18, "Number: ", 34, kNumberHelp);
  t[i++] = Toggle(40, 18, "File: ", 46, kFileHelp);
  t[i++] = Toggle(55, 18, "Printer: ", 64, kPrinterHelp);

  // Sort-order screen: selection items at their labels, then the order slots.
  constexpr int kSortColumns[] = {12, 27, 42, 57};
  constexpr std::string_view kSortLabels[] = {"Author 1", "Author 2", "Journal", "Year"};
  for (int k = 0; k < 4; ++k) {
    // Label and input have the same position and the input is as wide as the label, for example 8
    // for "Author 1" and 4 for "Year", so the item covers exactly its own text.
    t[i++] = Entry(kSortColumns[k], 8, kSortLabels[k], kSortColumns[k], 8, static_cast<int>(kSortLabels[k].size()),
                   kTextCharset, kNoHelp, kNoTable, screen::kSelectionItem, 0);
  }
  for (int k = 0; k < 4; ++k) {
    // The slots start without a label and are 10 wide, enough for the longest sort label, which
    // has 8 characters. They share their columns with the items of row 8.
    t[i++] = Entry(kSortColumns[k], 16, "", kSortColumns[k], 16, 10, kTextCharset, kNoHelp, kNoTable,
                   screen::kSelectionItem, 0);
  }

  // The citation display.
  t[i++] = Display(4, 2, "Title: ", 1, 3, 80);
  t[i++] = Display(4, 2, "Title: ", 1, 4, 80);
  t[i++] = Display(4, 2, "Title: ", 1, 5, 80);
  t[i++] = Display(4, 8, "First Author: ", 19, 8, 25);
  t[i++] = Display(4, 10, "Second Author: ", 19, 10, 25);
  t[i++] = Display(48, 10, "et al.: ", 56, 10, 1);
  t[i++] = Display(60, 10, "Notes: ", 67, 10, 3);
  t[i++] = Display(4, 12, "Journal: ", 13, 12, 40);
  t[i++] = Display(48, 8, "Sentinel Article", 66, 8, 1);
  t[i++] = Display(4, 14, "Volume: ", 12, 14, 9);
  t[i++] = Display(24, 14, "Beginning Pg.: ", 39, 14, 5);
  t[i++] = Display(48, 14, "Ending Pg.: ", 60, 14, 5);
  t[i++] = Display(67, 14, "Year: ", 73, 14, 4);
  constexpr int kKeyColumns[] = {8, 31, 52};
  for (int row : {17, 19}) {
    for (int col : kKeyColumns) t[i++] = Display(4, 16, "Keys: ", col, row, 18);
  }

  // Other authors, row by row, two to a row.
  for (int row = 3; row <= 19; row += 2) {
    // Nine rows (3, 5 and so on to 19) with two columns give the 18 fields 40 to 57. Field 40 is
    // at column 10 of row 3, field 41 at column 45 of the same row.
    for (int col : {10, 45}) t[i++] = Display(col, row, "", col, row, 25);
  }

  // The words of a word search, in the free row above the toggles.
  t[i++] = Entry(3, 17, "Words (F3): ", 15, 17, 55, kWordsCharset, kWordsHelp, kNoTable, 0, kTextOptions);
  return t;
}

std::string_view AllowedCharacters(const FieldDescriptor& field) {
  // Built once and kept for the program's life, because the function returns a view into it; a
  // local string would leave the caller with a dangling view. Code 255 is left out, as the loop
  // stops at 254.
  static const std::string kWords = [] {
    std::string s(screen::kGeneralText);
    s += '"';
    for (int c = 128; c < 255; ++c) s += static_cast<char>(c);
    return s;
  }();
  if (field.charset == kWordsCharset) return kWords;
  return field.charset == kToggleCharset ? kToggleCharacters : screen::kGeneralText;
}

screen::HelpLines FieldHelp(const FieldDescriptor& field) {
  switch (field.help) {
    case kSubjectHelp:
      return {"Enter 'X' to select by Subject", "", ""};
    case kSentinelHelp:
      return {"Enter 'X' to select by Sentinel Articles", "", ""};
    case kAuthorHelp:
      return {"Enter the author name or code, or", "use the Help Key.", ""};
    case kJournalHelp:
      return {"Enter the journal abbreviation or code, or", "use the Help Key.", ""};
    case kKeyHelp:
      return {"Enter a key phrase, or", "use the Help Key.", ""};
    case kSortHelp:
      return {"Enter 'X' to choose sorted output", "", ""};
    case kNumberHelp:
      return {"Enter 'X' to cause numbered file/printer output", "", ""};
    case kFileHelp:
      return {"Enter 'X' to choose text file output", "", ""};
    case kPrinterHelp:
      return {"Enter 'X' to choose printed output", "", ""};
    case kWordsHelp:
      return {"Enter words of the title, authors, notes, abstract ...", "or use the Help Key for the word syntax.", ""};
    default:
      return {"", "", ""};
  }
}

// True for fields 1, 2 and 9 to 12, the ones built with Toggle. The second test relies on Sort,
// Number, File and Printer having consecutive numbers.
bool IsToggleField(int n) {
  return n == kSubjectField || n == kSentinelField || (n >= kSortField && n <= kPrinterField);
}

// The Words field has number 58, outside the range 1 to 12 that NextField walks, so its neighbours
// are set by hand: back gives field 8, on gives field 9. With another key the field number stays
// 58.
void NextCriteriaField(screen::Key key, int& field) {
  using screen::ExtendedKey;
  if (field != kWordsField) {
    screen::NextField(key, field, kFirstCriteriaField, kLastCriteriaField);
  } else if (key == ExtendedKey(screen::scan::kUp) || key == ExtendedKey(screen::scan::kLeft)) {
    field = kLastKeyField;
  } else if (key == ExtendedKey(screen::scan::kDown) || key == ExtendedKey(screen::scan::kRight) ||
             key == screen::kEnterKey) {
    field = kSortField;
  }
}

}  // namespace search
