/*
 * Runs the entry and display of one citation, driven by the field table that Form() builds. For
 * each field EditCitationForm takes the text from the working citation, has it edited and hands it
 * to FinishField, which stores it, clears the value or opens a pick list. Coded fields live twice,
 * as a code in the record and as a text in c.texts, and both must change together. Edits go
 * straight into the working citation, and Esc on the main screen does not undo them; the
 * other-authors screen keeps copies and restores them on Esc. The citation is not written to the
 * database here, but new code table entries are.
 */
#include "quillery/citations/citation_form.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/platform/console.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/code_pick_list.h"
#include "quillery/citations/text_area.h"

namespace citations {

namespace {

namespace scan = platform::scan;
using screen::kEnterKey;
using screen::kEscKey;

constexpr int kTitleTop = 3;
constexpr int kTitleRows = 3;
constexpr int kHelpTop = 19;
constexpr int kHelpRows = 5;
constexpr int kStatusRow = 24;
constexpr int kCutMarkColumn = 71;
// The character ShowCitation writes into the sentinel field for a set flag. Once the cursor enters
// the field, FieldText supplies "Y" instead.
constexpr uint8_t kSentinelMark = 2;

// Character sets by number.
constexpr std::string_view kNumberSet = "0123456789 _";
// Lower case is accepted here and in kYesNoSet, but the later tests compare with "X" and "Y" only,
// so the fields using these sets carry kUpperCase in BuildCitationForm.
constexpr std::string_view kEtAlSet = "xX";
constexpr std::string_view kYesNoSet = "ynYN ";
constexpr std::string_view kVolumeSet = "0123456789 _():";

// The journal's full-name prompt.
constexpr int kFullNameTop = 12, kFullNameLeft = 14, kFullNameHeight = 5, kFullNameWidth = 51;
constexpr int kFullNameRow = 15, kFullNameColumn = 20, kFullNameMax = 40;
// The journal field takes 40 characters, but LookUpOrAddCode cuts the text to this length before
// the name lookup, and the cut text also becomes the name of a new entry.
constexpr int kJournalLookupMax = 20;

constexpr std::string_view kOtherAuthorsHint = "<Esc> Exit without save          <F10> Save and Exit";

// Positions go column first, then row, the reverse of screen::WriteAt. The numbers are narrowed to
// uint8_t without a check, so each must lie within 0 to 255. `charset` and `help` are the case
// numbers of Charset() and Help(), and `validation` is a Validation value.
screen::FieldDescriptor Field(int label_col, int label_row, std::string_view label, int col, int row, int width,
                              int charset, int help, int validation, bool required, int options) {
  screen::FieldDescriptor f;
  f.label_col = static_cast<uint8_t>(label_col);
  f.label_row = static_cast<uint8_t>(label_row);
  f.label = label;
  f.input_col = static_cast<uint8_t>(col);
  f.input_row = static_cast<uint8_t>(row);
  f.input_width = static_cast<uint8_t>(width);
  f.charset = static_cast<uint8_t>(charset);
  f.help = static_cast<uint8_t>(help);
  f.validation = static_cast<uint8_t>(validation);
  f.flags = required ? screen::kRequiredField : 0;
  f.options = static_cast<uint8_t>(options);
  return f;
}

// A number without a case gives an empty set, so a new set needs its case here before a field in
// BuildCitationForm may use it.
std::string_view Charset(int number) {
  switch (number) {
    case 1:
      return screen::kGeneralText;
    case 2:
      return kNumberSet;
    case 3:
      return kEtAlSet;
    case 4:
      return kYesNoSet;
    case 5:
      return kVolumeSet;
    default:
      return {};
  }
}

// Numbers without a case, such as 3 and 10, give three blank lines.
screen::HelpLines Help(int number) {
  switch (number) {
    case 1:
      return {"", "Enter the title of the citation.", ""};
    case 2:
      return {"", "Enter the author name without punctuation, or", "use the Help Key."};
    case 4:
      return {"", "Enter the journal abbreviation, or", "use the Help Key."};
    case 5:
      return {"", "Enter a Y to select this option.", ""};
    case 6:
      return {"", "Enter the volume number of the journal.", "Parentheses may be used around issue numbers."};
    case 7:
      return {"", "Enter a number up to 32767.", ""};
    case 8:
      return {"", "Enter the year of publication.", ""};
    case 9:
      return {"", "Enter a key phrase, or", "use the Help Key."};
    case 11:
      return {"", "Enter an X to add additional authors", ""};
    default:
      return {"", "", ""};
  }
}

// The keys after which typed text is checked and stored. Any other key, such as F1, F8, PgDn or
// Esc, drops a text that is not empty, and the field keeps its former value.
bool KeepsText(screen::Key key) {
  return key == Extended(scan::kF5) || key == Extended(scan::kF6) || key == Extended(scan::kF7) ||
         key == Extended(scan::kF10) || key == kEnterKey || key == Extended(scan::kUp) || key == Extended(scan::kDown);
}

// Only extended keys are compared with scan codes, since a plain character may have the same
// number as a scan code and must not end the form. The range test needs F5 to F10 to have
// consecutive scan codes. F2 is left out because FinishField handles it within the field.
bool EndsForm(screen::Key key) {
  if (key == kEscKey) return true;
  if (!key.extended) return false;
  int s = key.code;
  return s == scan::kF1 || (s >= scan::kF5 && s <= scan::kF10) || s == scan::kPgUp || s == scan::kPgDn;
}

// Keys whose empty text leaves the field's value alone.
bool LeavesEmptyField(screen::Key key) {
  // F2 belongs here because the empty field would otherwise be cleared before the pick list opens,
  // and a pick that is given up would have lost the old value.
  return key == Extended(scan::kIns) || key == Extended(scan::kF2) || key == kEscKey;
}

// Decides whether F2 may open a pick list. TableOfField answers "authors" for every number it does
// not recognise, so this test has to come before it.
bool IsCodedField(int n) {
  return n == field::kAuthor1 || n == field::kAuthor2 || n == field::kJournal ||
         (n >= field::kKey1 && n <= field::kKey6) || (n >= kOtherFirstField && n <= kOtherLastField);
}

using catalog::CodeTableKind;

// The name of the entry with the code, found through the code index.
bool NameOfCode(CodeTableKind table, int16_t code, std::string* name) {
  // When the code has no entry, *name is left untouched and the caller must go by the return
  // value.
  catalog::CodeEntry e;
  if (!catalog::FindByCode(catalog::DatabaseCodeTable(table), code, &e)) return false;
  *name = e.name;
  return true;
}

// Asks for a journal's full name; false when the user gave up with Esc.
bool AskJournalFullName(std::string* full_name) {
  int normal = screen::Attr().normal;
  screen::OpenWindow(kFullNameTop, kFullNameLeft, kFullNameHeight, kFullNameWidth, normal, normal,
                     screen::kDoubleFrame);
  screen::WriteCentred(kFullNameTop + 1, 40, 40, normal, "Please enter the full text of the journal name: ");
  std::string value;
  screen::Key key;
  // Asks again for as long as the line is empty, so a new journal never gets an empty full name.
  // *full_name is set even when Esc ended the line; the return value alone tells whether to use
  // it.
  do {
    value.clear();
    key = screen::EditLine(screen::kGeneralText, value, screen::Attr().highlight, kFullNameRow, kFullNameColumn,
                           kFullNameMax, 0);
  } while (value.empty());
  screen::CloseWindow();
  *full_name = value;
  return key != kEscKey;
}

CodeTableKind TableOfField(int n) {
  if (n == field::kJournal) return CodeTableKind::kJournals;
  if (n >= field::kKey1 && n <= field::kKey6) return CodeTableKind::kKeys;
  return CodeTableKind::kAuthors;
}

std::string Decimal(int16_t v) { return std::to_string(v); }

// The field's text as the form shows it when the cursor enters it.
std::string FieldText(int n, const WorkingCitation& c) {
  const catalog::CitationRecord& r = c.record;
  switch (n) {
    case field::kAuthor1:
      return c.texts[form_text::kAuthor1];
    case field::kAuthor2:
      return c.texts[form_text::kAuthor2];
    case field::kEtAl:
      // Looks at the first slot only. That is enough because EditOtherAuthors packs the codes to
      // the front when it saves.
      return c.others.codes[0] > 0 ? "X" : "";
    case field::kNotes:
      return "";
    case field::kSentinel:
      return r.sentinel ? "Y" : "";
    case field::kJournal:
      return c.texts[form_text::kJournal];
    case field::kVolume:
      return r.volume.str();
    // An unset page or year appears as "0" when the cursor enters the field, although ShowCitation
    // leaves it out of the display.
    case field::kFirstPage:
      return Decimal(r.first_page);
    case field::kLastPage:
      return Decimal(r.last_page);
    case field::kYear:
      return Decimal(r.year);
    default:
      break;
  }
  // Maps the field number to its text slot: key field 16 gives 21 + 16 - 14 = 23, and other-author
  // field 22 gives 2 + 22 - 20 = 4. StoreField and ClearField use the same mapping.
  if (n >= field::kKey1 && n <= field::kKey6) return c.texts[form_text::kKey1 + n - field::kKey1];
  if (n >= kOtherFirstField && n <= kOtherLastField) return c.texts[form_text::kOtherAuthor1 + n - kOtherFirstField];
  return "";
}

// Converts the checked text into a code; a text that does not convert is
// reported and leaves 0.
int16_t CodeOrReport(const std::string& text, std::string_view what, int row) {
  // The 0 returned on failure is also the value of a cleared field, so CheckRequiredFields treats
  // a required field that did not convert as missing.
  int16_t v = 0;
  if (!catalog::TextToInteger16(text, &v)) {
    screen::ShowMessage(row, std::string(what) + text);
    return 0;
  }
  return v;
}

// Stores an accepted text (typed as `typed`, checked into `text`) in the
// working citation; false when the field is refused after all.
bool StoreField(int n, const std::string& typed, const std::string& text, WorkingCitation& c) {
  // For a coded field `typed` goes into c.texts and the code in `text` goes into the record. If
  // the user typed "12" as a code, the field keeps showing "12" until the name is loaded again,
  // for instance by ShowCitation.
  catalog::CitationRecord& r = c.record;
  switch (n) {
    case field::kAuthor1:
      c.texts[form_text::kAuthor1] = typed;
      r.author1 = CodeOrReport(text, "Conversion error for Au1 ", 10);
      return true;
    case field::kAuthor2:
      c.texts[form_text::kAuthor2] = typed;
      r.author2 = CodeOrReport(text, "Conversion error for Au2 ", 10);
      return true;
    case field::kSentinel:
      r.sentinel = text == "Y" ? 1 : 0;
      return true;
    case field::kJournal:
      c.texts[form_text::kJournal] = typed;
      r.journal = CodeOrReport(text, "Conversion error for Journal ", 12);
      return true;
    case field::kVolume:
      r.volume = text;
      return true;
    case field::kFirstPage:
      r.first_page = CodeOrReport(text, "Conversion error for Pg. ", 12);
      return true;
    case field::kLastPage: {
      int16_t last = CodeOrReport(text, "Conversion error for Pg. ", 12);
      // This check is made here because it needs the first page, which CheckField does not
      // receive. A last page of 0 means none was given and passes: with first page 120, "0" is
      // stored, "95" is refused and "120" is accepted.
      if (last > 0 && r.first_page > last) {
        screen::ShowMessage(12, "The last page is smaller than the first page");
        return false;
      }
      r.last_page = last;
      return true;
    }
    case field::kYear:
      r.year = CodeOrReport(text, "Conversion error for Year ", 12);
      return true;
    // The et al. and notes fields have no case and reach the final return: their text is accepted
    // but stored nowhere, as EditCitationForm acts on it itself.
    default:
      break;
  }
  if (n >= field::kKey1 && n <= field::kKey6) {
    int k = n - field::kKey1;
    c.texts[form_text::kKey1 + k] = typed;
    r.keywords[k] = CodeOrReport(text, "Conversion error for Key ", 12);
    return true;
  }
  if (n >= kOtherFirstField && n <= kOtherLastField) {
    int k = n - kOtherFirstField;
    c.texts[form_text::kOtherAuthor1 + k] = typed;
    c.others.codes[k] = CodeOrReport(text, "Conversion error for Author ", 10);
  }
  return true;
}

// Code and text are reset together, or the field would go on showing a name whose code is gone.
// The et al. field has no case, so blanking its X leaves the other authors in place; they are
// removed on their own screen.
void ClearField(int n, WorkingCitation& c) {
  catalog::CitationRecord& r = c.record;
  switch (n) {
    case field::kAuthor1:
      c.texts[form_text::kAuthor1].clear();
      r.author1 = 0;
      return;
    case field::kAuthor2:
      c.texts[form_text::kAuthor2].clear();
      r.author2 = 0;
      return;
    case field::kSentinel:
      r.sentinel = 0;
      return;
    case field::kJournal:
      c.texts[form_text::kJournal].clear();
      r.journal = 0;
      return;
    case field::kVolume:
      r.volume = "";
      return;
    case field::kFirstPage:
      r.first_page = 0;
      return;
    case field::kLastPage:
      r.last_page = 0;
      return;
    case field::kYear:
      r.year = 0;
      return;
    default:
      break;
  }
  if (n >= field::kKey1 && n <= field::kKey6) {
    c.texts[form_text::kKey1 + n - field::kKey1].clear();
    r.keywords[n - field::kKey1] = 0;
  } else if (n >= kOtherFirstField && n <= kOtherLastField) {
    c.texts[form_text::kOtherAuthor1 + n - kOtherFirstField].clear();
    c.others.codes[n - kOtherFirstField] = 0;
  }
}

// One field through InputField.
screen::Key InputFormField(int n, std::string& text, std::string_view hint) {
  const screen::FieldDescriptor& f = Form()[n];
  return screen::InputField(text, f, hint, Help(f.help), Charset(f.charset));
}

// One field of the other-authors screen, edited as InputField edits a field
// but with only rows 20 to 23 cleared for the help lines: the screen's last
// row of fields (authors 19 and 20) stands on row 19 and stays in view.
screen::Key InputOtherAuthorField(int n, std::string& text) {
  const screen::FieldDescriptor& f = Form()[n];
  screen::ShowCursor();
  screen::FillBox(kHelpTop + 1, 1, kHelpRows - 1, platform::Columns(), screen::Attr().normal, ' ');
  screen::ShowHelpLines(Help(f.help));
  screen::ShowHintLine(kOtherAuthorsHint);
  // EditLine is given the highlight attribute, so the attribute found at the field's first
  // position is saved and put back over the whole width afterwards.
  uint8_t remembered = screen::ReadScreenAttribute(f.input_col, f.input_row);
  screen::Key key = screen::EditLine(Charset(f.charset), text, screen::Attr().highlight, f.input_row, f.input_col,
                                     f.input_width, f.options);
  screen::SetBoxAttribute(f.input_row, f.input_col, 1, f.input_width, remembered);
  screen::HideCursor();
  return key;
}

void WriteAtField(int n, int attr, std::string_view text) {
  const screen::FieldDescriptor& f = Form()[n];
  screen::WriteAt(f.input_row, f.input_col, attr, text);
}

void ShowNotesMark(const WorkingCitation& c) {
  if (c.notes_flag) WriteAtField(field::kNotes, screen::Attr().highlight, "Yes");
}

// The outcome of one field's edit shared by the main and the other-authors
// screen: whether the field is to be edited again with `retry` as its text.
struct FieldOutcome {
  bool again = false;
  std::string retry;
};

// Steps 4 to 6 of a field: check and store, clear, or pick from the list.
FieldOutcome FinishField(int n, std::string& text, screen::Key& key, WorkingCitation& c) {
  FieldOutcome out;
  if (KeepsText(key) && !text.empty()) {
    std::string typed = text;
    if (!CheckField(Form()[n].validation, text) || !StoreField(n, typed, text, c)) {
      out.again = true;
      out.retry = text;
      return out;
    }
  } else if (text.empty() && !LeavesEmptyField(key)) {
    ClearField(n, c);
  }
  // A field whose text is not empty keeps its value whatever other key ended
  // the input: F1 on a filled field must not clear it.
  if (key == Extended(scan::kF2)) {
    std::string name;
    if (IsCodedField(n)) {
      // The picked name is not stored yet. It returns as the text of the next edit and passes
      // through CheckField and StoreField only when a key of KeepsText follows.
      if (PickByFragment(n, &name)) {
        out.again = true;
        out.retry = name;
      }
    } else {
      screen::ShowMessage(14, kNoHelpHere);
    }
  }
  return out;
}

void WriteTitleRows(const catalog::TitleLines& title) {
  int attr = platform::Console().text_attr;
  for (int i = 0; i < kTitleRows; ++i) {
    std::string line = title.lines[static_cast<size_t>(i)].str();
    // Padding to the full width overwrites whatever was typed beyond the end of the stored line.
    line.resize(kTextAreaColumns, ' ');
    screen::WriteAt(kTitleTop + i, 1, attr, line);
  }
}

}  // namespace

CitationForm BuildCitationForm() {
  constexpr int kShow = screen::kShowValue;
  constexpr int kShowUpper = screen::kShowValue | screen::kUpperCase;
  // Entry 0 stays zeroed, so field n is entry n. The fields marked required here (1, 4, 9, 10, 11
  // and 13) are the ones CheckRequiredFields tests before a save; a change to one list needs the
  // same change to the other.
  CitationForm f{};
  f[1] = Field(4, 2, "Title: ", 1, 3, 80, 1, 1, kNoCheck, true, kShow);
  f[2] = Field(4, 2, "Title: ", 1, 4, 80, 1, 1, kNoCheck, false, kShow);
  f[3] = Field(4, 2, "Title: ", 1, 5, 80, 1, 1, kNoCheck, false, kShow);
  f[4] = Field(4, 8, "First Author: ", 19, 8, 25, 1, 2, kAuthorCheck, true, kShow);
  f[5] = Field(4, 10, "Second Author: ", 19, 10, 25, 1, 2, kAuthorCheck, false, kShow);
  f[6] = Field(48, 10, "et al.: ", 56, 10, 1, 3, 11, kNoCheck, false, kShowUpper);
  f[7] = Field(60, 10, "Notes: ", 67, 10, 3, 1, 1, kNoCheck, false, 0);
  f[8] = Field(48, 8, "Sentinel Article: ", 66, 8, 1, 4, 5, kNoCheck, false, kShowUpper);
  f[9] = Field(4, 12, "Journal: ", 13, 12, 40, 1, 4, kJournalCheck, true, kShow);
  f[10] = Field(4, 14, "Volume: ", 12, 14, 9, 5, 6, kNoCheck, true, kShow);
  f[11] = Field(24, 14, "Beginning Pg.: ", 39, 14, 5, 2, 7, kPageCheck, true, kShow);
  f[12] = Field(48, 14, "Ending Pg.: ", 60, 14, 5, 2, 7, kNoCheck, false, kShow);
  f[13] = Field(67, 14, "Year: ", 73, 14, 4, 2, 8, kYearCheck, true, kShow);
  constexpr int kKeyRows[2] = {16, 18};
  constexpr int kKeyColumns[3] = {8, 31, 52};
  // The keys fill two rows of three: k = 4 takes column 4 % 3 = 1, which is 31, and row 4 / 3 = 1,
  // which is 18.
  for (int k = 0; k < catalog::kKeywordSlots; ++k)
    f[static_cast<size_t>(field::kKey1 + k)] =
        Field(4, 15, "Keys: ", kKeyColumns[k % 3], kKeyRows[k / 3], 18, 1, 9, kKeyCheck, false, kShow);
  constexpr int kOtherColumns[2] = {10, 45};
  // Pairs run left to right on every second row: k = 0 stands at column 10, row 3, and the last, k
  // = 17, at column 45, row 3 + 2 * 8 = 19. That is just above the rows InputOtherAuthorField
  // clears, so another pair would be wiped by the help lines.
  for (int k = 0; k < catalog::kOtherAuthorSlots; ++k)
    f[static_cast<size_t>(kOtherFirstField + k)] =
        Field(33, 1, "Other Authors", kOtherColumns[k % 2], 3 + 2 * (k / 2), 25, 1, 2, kAuthorCheck, false, kShow);
  return f;
}

const CitationForm& Form() {
  // Built on the first call and shared from then on, so references to its descriptors stay valid
  // for the rest of the run.
  static const CitationForm form = BuildCitationForm();
  return form;
}

void WorkingCitation::Clear() {
  // Blanks the record by loading a zero block instead of resetting members one by one. The block
  // must be as long as the layout that Load reads.
  uint8_t zeros[catalog::kCitationRecordLength] = {};
  record.Load(zeros);
  uint8_t title_zeros[catalog::kTitleLinesLength] = {};
  title.Load(title_zeros);
  others = catalog::OtherAuthors{};
  notes.Clear();
  notes_flag = false;
  for (std::string& t : texts) t.clear();
}

void DrawFields(int first, int last) {
  int normal = screen::Attr().normal;
  for (int n = first; n <= last; ++n) {
    const screen::FieldDescriptor& f = Form()[static_cast<size_t>(n)];
    if (n >= field::kTitle1 && n <= field::kTitle3)
      screen::WriteAt(f.label_row, f.label_col, normal, f.label.view());
    else
      screen::DrawField(f);
  }
}

void ShowDatabaseInUse() {
  screen::WriteAt(kStatusRow, 1, screen::Attr().normal, "Using: " + catalog::Db().in_use.name.str());
}

void ShowCutBufferMark() { screen::WriteAt(kStatusRow, kCutMarkColumn, screen::Attr().highlight, "Cut Buffer"); }

screen::Key EditCitationForm(int& current, WorkingCitation& c, std::string_view hint) {
  ShowDatabaseInUse();
  bool have_retry = false;
  std::string retry;
  for (;;) {
    int n = current;
    screen::Key key;
    if (n >= field::kTitle1 && n <= field::kTitle3) {
      key = EditTitle(c.title);
    } else {
      // After a refusal or a pick the text comes from `retry`, so the user corrects what was typed
      // instead of seeing the stored value again.
      std::string text = have_retry ? retry : FieldText(n, c);
      have_retry = false;
      key = InputFormField(n, text, hint);
      // FieldText gives the notes field an empty text, so the "Yes" mark has to be written again
      // after each visit.
      if (n == field::kNotes) ShowNotesMark(c);
      FieldOutcome out = FinishField(n, text, key, c);
      if (out.again) {
        have_retry = true;
        retry = out.retry;
        continue;
      }
      if (KeepsText(key) && !text.empty()) {
        // FieldText supplies the X whenever other authors exist, so leaving the field with Enter
        // or an arrow key opens their screen again. Turning the key into Enter makes the form go
        // on to the next field, even if F10 was pressed.
        if (n == field::kEtAl && text == "X") {
          EditOtherAuthors(kOtherFirstField, c);
          key = kEnterKey;
        } else if (n == field::kNotes) {
          key = kEnterKey;
        }
      }
    }
    // Runs after FinishField, so a value just typed in the current field counts as present. If
    // something is missing, the key becomes Enter and EndsForm below no longer ends the form.
    if (key == Extended(scan::kF10)) CheckRequiredFields(current, key, c.title, c.record);
    screen::Key move = key;
    int before = current;
    screen::NextField(move, current, kMainFirstField, kMainLastField);
    // Lines 2 and 3 of the title are edited with line 1: the move goes on.
    while (current != before && current > field::kTitle1 && current <= field::kTitle3)
      screen::NextField(move, current, kMainFirstField, kMainLastField);
    if (EndsForm(key)) {
      // Reset on each way out of the form, Esc included.
      c.record.back_link = 0;
      return key;
    }
  }
}

// Page and year texts are only tested and stay as typed, while the three coded kinds may have
// theirs replaced. The ending page uses kNoCheck, because its rule is in StoreField.
bool CheckField(uint8_t validation, std::string& text) {
  int16_t v = 0;
  switch (validation) {
    case kPageCheck:
      if (catalog::TextToInteger16(text, &v) && v > 0) return true;
      screen::ShowMessage(14, "Please enter a page number  between 1 and 32768");
      return false;
    case kYearCheck:
      if (catalog::TextToInteger16(text, &v) && v >= 1 && v <= 2099) return true;
      screen::ShowMessage(14, "Please enter a year  between 1 and 2100");
      return false;
    case kAuthorCheck:
      return LookUpOrAddCode(CodeTableKind::kAuthors, text);
    case kJournalCheck:
      return LookUpOrAddCode(CodeTableKind::kJournals, text);
    case kKeyCheck:
      return LookUpOrAddCode(CodeTableKind::kKeys, text);
    default:
      return true;
  }
}

bool LookUpOrAddCode(CodeTableKind table, std::string& text) {
  catalog::CodeTable t = catalog::DatabaseCodeTable(table);
  int16_t code = 0;
  // A known code is accepted with the text left as typed, since StoreField converts it later.
  if (catalog::TextToInteger16(text, &code) && catalog::FindCodeRecord(*t.codes, code) != 0) return true;
  // A number that is no code is looked up as a name too: an entry named by
  // it must be found, not added a second time under the same name key.
  if (table == CodeTableKind::kJournals && text.size() > static_cast<size_t>(kJournalLookupMax))
    text.resize(kJournalLookupMax);
  // An empty key skips the search, as there is nothing to find an entry by. The user is still
  // asked about adding the name, and the addition is then refused below.
  std::string name_key = catalog::NameKey(text).str();
  catalog::CodeEntry found;
  if (!name_key.empty() && catalog::FindByName(t, text, &found)) {
    text = Decimal(found.code);
    return true;
  }
  std::string_view word = catalog::CodeTableWord(table);
  std::string question = text + " is not in the " + std::string(word) + " indices.  " + "Do you want to add it? (Y/N)";
  // Any answer but "Y" refuses the field, and FinishField hands the text back for another edit.
  if (screen::AskYesNo(question, 14, 54) != "Y") return false;
  if (name_key.empty()) {
    screen::ShowMessage(14, "A name without letters or digits  cannot be added.");
    return false;
  }
  int16_t new_code = catalog::FreeCode(*t.data, *t.codes);
  if (new_code == catalog::kNoCode) {
    screen::ShowMessage(14,
                        "The " + std::string(word) + " table has no free code up to 32767.  " + "Nothing was added.");
    return false;
  }
  catalog::CodeEntry entry;
  entry.status = catalog::kStatusActive;
  entry.code = new_code;
  entry.name = text;
  // The full name is asked for before AddCodeEntry, so giving up with Esc leaves the table
  // unchanged.
  if (table == CodeTableKind::kJournals && !AskJournalFullName(&entry.full_name)) return true;
  catalog::AddCodeEntry(t, entry);
  text = Decimal(new_code);
  return true;
}

// Call it for coded fields only, because TableOfField has no answer for the others. *name is
// written only when an entry was picked.
bool PickByFragment(int field_number, std::string* name) {
  CodeTableKind table = TableOfField(field_number);
  std::string fragment;
  if (shell::AskFragment(fragment) == kEscKey) return false;
  if (shell::PickCode(table, catalog::kStatusActive, fragment) == 0) return false;
  *name = catalog::LoadCodeEntry(table, shell::PickList().picked.data()).name;
  WriteAtField(field_number, screen::Attr().normal, *name);
  return true;
}

void EditOtherAuthors(int start, WorkingCitation& c) {
  // The copies are taken before the names are loaded below, so Esc brings back the texts as well
  // as the codes exactly as they were on entry.
  catalog::OtherAuthors saved_codes = c.others;
  std::array<std::string, catalog::kOtherAuthorSlots> saved_texts;
  for (int k = 0; k < catalog::kOtherAuthorSlots; ++k)
    saved_texts[static_cast<size_t>(k)] = c.texts[static_cast<size_t>(form_text::kOtherAuthor1 + k)];

  int normal = screen::Attr().normal;
  screen::OpenWindow(1, 1, 25, platform::Columns(), normal, normal, screen::kNoFrame);
  DrawFields(kOtherFirstField, kOtherLastField);
  for (int k = 0; k < catalog::kOtherAuthorSlots; ++k) {
    int16_t code = c.others.codes[static_cast<size_t>(k)];
    // Empty slots are skipped. A code without an author entry brings a message, but the code
    // itself stays in its slot.
    if (code <= 0) continue;
    std::string name;
    std::string& text = c.texts[static_cast<size_t>(form_text::kOtherAuthor1 + k)];
    if (NameOfCode(CodeTableKind::kAuthors, code, &name)) {
      text = name;
      WriteAtField(kOtherFirstField + k, normal, name);
    } else {
      screen::ShowMessage(14, "Find error for More Author");
    }
  }
  ShowDatabaseInUse();
  screen::ShowHintLine(kOtherAuthorsHint);

  int current = start;
  bool have_retry = false;
  std::string retry;
  screen::Key key;
  do {
    int n = current;
    std::string text = have_retry ? retry : FieldText(n, c);
    have_retry = false;
    key = InputOtherAuthorField(n, text);
    FieldOutcome out = FinishField(n, text, key, c);
    if (out.again) {
      have_retry = true;
      retry = out.retry;
      continue;
    }
    screen::NextField(key, current, kOtherFirstField, kOtherLastField);
  } while (key != Extended(scan::kF10) && key != kEscKey);

  if (key == kEscKey) {
    c.others = saved_codes;
    for (int k = 0; k < catalog::kOtherAuthorSlots; ++k)
      c.texts[static_cast<size_t>(form_text::kOtherAuthor1 + k)] = saved_texts[static_cast<size_t>(k)];
  } else {
    // The codes are kept packed with their names, so that slot 1 is filled
    // whenever any slot is.
    int to = 0;
    // `to` never runs ahead of k, so packing in place cannot overwrite a slot that is still to be
    // read. Codes 0, 5, 0, 9 become 5, 9, and the loop after this one clears the slots left over
    // at the end.
    for (int k = 0; k < catalog::kOtherAuthorSlots; ++k) {
      if (c.others.codes[static_cast<size_t>(k)] == 0) continue;
      c.others.codes[static_cast<size_t>(to)] = c.others.codes[static_cast<size_t>(k)];
      c.texts[static_cast<size_t>(form_text::kOtherAuthor1 + to)] =
          c.texts[static_cast<size_t>(form_text::kOtherAuthor1 + k)];
      ++to;
    }
    for (int k = to; k < catalog::kOtherAuthorSlots; ++k) {
      c.others.codes[static_cast<size_t>(k)] = 0;
      c.texts[static_cast<size_t>(form_text::kOtherAuthor1 + k)].clear();
    }
  }
  screen::CloseWindow();
}

screen::Key EditTitle(catalog::TitleLines& title) {
  screen::ShowCursor();
  screen::FillBox(kHelpTop, 1, kHelpRows, platform::Columns(), screen::Attr().normal, ' ');
  screen::ShowHelpLines(Help(Form()[field::kTitle1].help));
  screen::Key key = EditTextArea(kTitleTop, kTitleRows);
  // A filled area ends the editor by itself: what was typed is kept as after
  // Enter, since the character that filled it is no command.
  if (key == kAreaFilled) key = kEnterKey;
  if (key == kEscKey) {
    // The area was blanked but the title stands as it was: show it again.
    WriteTitleRows(title);
  } else if (key != Extended(scan::kPgUp) && key != Extended(scan::kPgDn)) {
    // PgUp and PgDn skip this step, so after them the title keeps its former lines and what was
    // typed is not taken over.
    TextBuffer buffer;
    ReadTextArea(buffer, false, kTitleTop, kTitleRows);
    int used = 0;  // positions up to the last character that is not trailing blank
    while (used < kTitleRows * kTextAreaColumns && buffer[static_cast<size_t>(used)] != kTextEnd) ++used;
    for (int i = 0; i < kTitleRows; ++i) {
      int from = i * kTextAreaColumns;
      int to = std::min(used, from + kTextAreaColumns);
      std::string line;
      for (int p = from; p < to; ++p) line.push_back(static_cast<char>(buffer[static_cast<size_t>(p)]));
      title.lines[static_cast<size_t>(i)] = line;
    }
  }
  screen::HideCursor();
  return key;
}

void CheckRequiredFields(int& current, screen::Key& key, const catalog::TitleLines& title,
                         const catalog::CitationRecord& record) {
  struct Rule {
    bool missing;
    std::string_view message;
    int target;
  };
  const Rule rules[] = {
      {title.lines[0].empty(), "Please enter a title", field::kTitle1},
      {record.author1 == 0, "Please enter at least the first author", field::kAuthor1},
      {record.journal == 0, "Please enter the journal source.", field::kJournal},
      {record.volume.empty(), "Please enter the volume number.", field::kVolume},
      {record.first_page == 0, "Please enter at least the first page", field::kFirstPage},
      {record.year == 0, "Please enter the year of publication.", field::kYear},
  };
  for (const Rule& r : rules) {
    if (!r.missing) continue;
    screen::ShowMessage(14, r.message);
    key = kEnterKey;
    // One field short of the target, because the caller then moves on with Enter. A missing
    // journal (field 9) sets 8, and a missing title sets 0, which is valid only until that move.
    current = r.target - 1;
    return;
  }
}

void ShowCitation(WorkingCitation& c, bool cut_buffer_filled) {
  int normal = screen::Attr().normal;
  int highlight = screen::Attr().highlight;
  // Clears the other authors' texts too. They are not filled again here; EditOtherAuthors loads
  // them from the codes when its screen opens.
  for (std::string& t : c.texts) t.clear();
  screen::FillBox(kTitleTop, 1, kTitleRows, platform::Columns(), normal, ' ');
  // Labels and placeholders go first, because drawing them later would cover the values written
  // below.
  DrawFields(kMainFirstField, kMainLastField);
  ShowDatabaseInUse();
  if (cut_buffer_filled) ShowCutBufferMark();
  for (int i = 0; i < kTitleRows; ++i)
    screen::WriteAt(kTitleTop + i, 1, normal, c.title.lines[static_cast<size_t>(i)].view());

  const catalog::CitationRecord& r = c.record;
  auto show_code = [&](CodeTableKind table, int16_t code, int text_index, int field_number) {
    std::string name;
    // A code without an entry shows nothing and leaves its text empty. The record keeps that code
    // until the user passes the field with Enter on the empty text, which makes FinishField clear
    // it.
    if (code > 0 && NameOfCode(table, code, &name)) {
      c.texts[static_cast<size_t>(text_index)] = name;
      WriteAtField(field_number, normal, name);
    }
  };
  show_code(CodeTableKind::kAuthors, r.author1, form_text::kAuthor1, field::kAuthor1);
  show_code(CodeTableKind::kAuthors, r.author2, form_text::kAuthor2, field::kAuthor2);
  // The mark goes by the record's other_authors, whereas FieldText looks at the codes in c.others,
  // so both must be loaded for the display and the edit to agree.
  if (r.other_authors != 0) WriteAtField(field::kEtAl, highlight, "X");
  show_code(CodeTableKind::kJournals, r.journal, form_text::kJournal, field::kJournal);
  if (r.sentinel) WriteAtField(field::kSentinel, normal, std::string(1, static_cast<char>(kSentinelMark)));
  ShowNotesMark(c);
  if (!r.volume.empty()) WriteAtField(field::kVolume, normal, r.volume.view());
  if (r.first_page > 0) WriteAtField(field::kFirstPage, normal, Decimal(r.first_page));
  if (r.last_page > 0) WriteAtField(field::kLastPage, normal, Decimal(r.last_page));
  if (r.year > 0) WriteAtField(field::kYear, normal, Decimal(r.year));
  for (int k = 0; k < catalog::kKeywordSlots; ++k)
    show_code(CodeTableKind::kKeys, r.keywords[static_cast<size_t>(k)], form_text::kKey1 + k, field::kKey1 + k);
}

}  // namespace citations
