/*
 * Collects search criteria on a form, runs the search and presents the results, round after round
 * until the user leaves. CriteriaPass edits one field at a time and stores a text criterion only
 * once the code tables or the word parser have accepted it. On F10 it goes through the subject,
 * sort and numbering screens; ExtendedSearch then takes the filled criteria on to the output
 * choice, the search and the results. The shared `empty` flag decides both whether F10 may search
 * and whether Esc clears the form or leaves it.
 */
#include "quillery/search/extended_search.h"

#include <algorithm>
#include <memory>

#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/catalog/word_index.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/keys.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/code_pick_list.h"
#include "core/store/error_report.h"
#include "core/store/index_file.h"
#include "quillery/search/present_results.h"
#include "quillery/search/run_search.h"
#include "quillery/search/subject_selection.h"

namespace search {

namespace {

using screen::kEnterKey;
using screen::kEscKey;
namespace scan = screen::scan;

constexpr std::string_view kFormHint = "<Esc> Exit  F1 Menu  F2 Help  F10 Execute";
constexpr std::string_view kSortHint = "<Esc> Exit  F1 Main Menu  F7 Select Toggle  F10 Search";

void ClearScreen() { screen::FillBox(1, 1, platform::Rows(), platform::Columns(), screen::Attr().normal, ' '); }

// The code table a text field names (kAuthorTable, kJournalTable, kKeyTable).
catalog::CodeTableKind KindOf(int table) {
  switch (table) {
    case kAuthorTable:
      return catalog::CodeTableKind::kAuthors;
    case kJournalTable:
      return catalog::CodeTableKind::kJournals;
    default:
      return catalog::CodeTableKind::kKeys;
  }
}

// Writes a text field's value over its placeholder.
void ShowFieldText(const screen::FieldDescriptor& f, std::string_view text) {
  int normal = screen::Attr().normal;
  // The full width of underscores goes first, so a shorter text leaves nothing of a longer one
  // behind: a 3-letter name in a 10-wide field is followed by 7 underscores.
  screen::WriteAt(f.input_row, f.input_col, normal, std::string(f.input_width, '_'));
  screen::WriteAt(f.input_row, f.input_col, normal, text.substr(0, f.input_width));
}

// Returns a reference, so the same lookup serves to read a flag and to set it. A field without a
// case of its own gets the printer flag, so callers must have checked IsToggleField first.
bool& ToggleFlag(SearchCriteria& c, int field) {
  switch (field) {
    case kSubjectField:
      return c.by_subject;
    case kSentinelField:
      return c.sentinel_only;
    case kSortField:
      return c.sorted;
    case kNumberField:
      return c.numbered;
    case kFileField:
      return c.to_file;
    default:
      return c.to_printer;
  }
}

// Whether the field's criterion is set, and its text.
bool TextCriterion(const SearchCriteria& c, const FieldTexts& t, int field, std::string* text) {
  // The text is filled in for unset fields too; it means something only when the result is true.
  switch (field) {
    case kAuthor1Field:
      *text = t.author1.str();
      return c.author1_given;
    case kAuthor2Field:
      *text = t.author2.str();
      return c.author2_given;
    case kJournalField:
      *text = t.journal.str();
      return c.journal_given;
    case kWordsField:
      *text = t.words;
      return c.words_given;
    default: {
      size_t k = static_cast<size_t>(field - kFirstKeyField);
      *text = t.keys[k].str();
      // `keys_given` is shared by the key fields, so a field counts as set only when its own slot
      // holds a code above 0 as well.
      return c.keys_given && c.keys[k] > 0;
    }
  }
}

// Stores the code in the criteria for the search and again beside the name for the form, so code
// and name must come from the same table entry. The Words field has no code and no case here;
// AcceptWords stores it.
void SetTextCriterion(SearchCriteria& c, FieldTexts& t, int field, int16_t code, const std::string& name) {
  switch (field) {
    case kAuthor1Field:
      c.author1_given = true;
      c.author1 = code;
      t.author1 = name;
      t.author1_code = code;
      break;
    case kAuthor2Field:
      c.author2_given = true;
      c.author2 = code;
      t.author2 = name;
      t.author2_code = code;
      break;
    case kJournalField:
      c.journal_given = true;
      c.journal = code;
      t.journal = name;
      t.journal_code = code;
      break;
    default: {
      size_t k = static_cast<size_t>(field - kFirstKeyField);
      c.keys_given = true;
      c.keys[k] = code;
      t.keys[k] = name;
      t.key_codes[k] = code;
      break;
    }
  }
}

// F2 on a text field: the fragment prompt, then the table's active entries
// from it. True when an entry was picked.
bool HelpPick(int table, int16_t& code, std::string& name) {
  std::string fragment;
  // Esc at the prompt and an empty pick both return false before `code` and `name` are touched, so
  // the field keeps its criterion.
  if (shell::AskFragment(fragment) == kEscKey) return false;
  int32_t n = shell::PickCode(KindOf(table), catalog::kStatusActive, fragment);
  if (n == 0) return false;
  // The entry is decoded from the pick list's own buffer; `n` serves only to tell whether
  // something was picked.
  catalog::CodeEntry e = catalog::LoadCodeEntry(KindOf(table), shell::PickList().picked.data());
  code = e.code;
  name = e.name;
  return true;
}

// Accepts the words when the word query can be read; shows what is wrong
// otherwise.
bool AcceptWords(SearchCriteria& c, FieldTexts& t, const std::string& text) {
  std::string query = catalog::Cp437ToUtf8Words(text);
  std::string match;
  std::string error;
  // The parse is only a test here and `match` is dropped. What is kept is the converted query for
  // the search and the text as typed for the form, since the screen can't use the converted one.
  if (!catalog::ParseWords(query, match, error)) {
    screen::ShowMessage(14, error);
    return false;
  }
  c.words_given = true;
  c.words = query;
  t.words = text;
  return true;
}

// F2 on the Words field: how a word query is written.
void ShowWordHelp() {
  int normal = screen::Attr().normal;
  std::vector<std::string> lines = catalog::WordQueryHelp();
  // The 4 extra rows are the two frame lines and a blank row inside each: 6 lines give a height of
  // 10, so the window covers rows 5 to 14 and the text rows 7 to 12.
  int height = static_cast<int>(lines.size()) + 4;
  screen::OpenWindow(5, 8, height, 66, normal, normal, screen::kDoubleFrame);
  screen::FrameTitle(" Word Search ", 0, screen::kTopEdge);
  for (size_t i = 0; i < lines.size(); ++i) screen::WriteAt(7 + static_cast<int>(i), 10, normal, lines[i]);
  screen::WaitForEsc();
  screen::CloseWindow();
}

void DrawCriteriaForm(const SearchFormTable& form) {
  int normal = screen::Attr().normal;
  ClearScreen();
  for (int n = kFirstCriteriaField; n <= kLastCriteriaField; ++n) screen::DrawField(FormField(form, n));
  screen::DrawField(FormField(form, kWordsField));
  screen::WriteCentred(1, 40, 40, normal, "Quillery Database Search");
  screen::WriteAt(24, 1, normal, "Using: " + catalog::Db().in_use.name.str());
  screen::ShowHintLine(kFormHint);
}

enum class Outcome { kNone, kRestart, kReturn };

}  // namespace

bool LookUpCode(int table, const std::string& text, int16_t& code, std::string& name) {
  catalog::CodeTable t = catalog::DatabaseCodeTable(KindOf(table));
  int16_t number = 0;
  // A name made up of digits alone is therefore taken for a code and can't be found by typing it;
  // such an entry can still be picked with F2.
  int32_t n = catalog::TextToInteger16(text, &number) ? catalog::FindCodeRecord(*t.codes, number)
                                                      : catalog::FindNameRecord(t, text);
  // A miss leaves `code` and `name` as they were, and the message has been shown by the time the
  // caller sees false.
  if (n == 0) {
    screen::ShowMessage(14, "Can't find that key in the index files");
    return false;
  }
  // The stored name is returned even when a code was typed, so the form can replace the number
  // with the name.
  catalog::CodeEntry e = catalog::ReadCodeEntry(t, n);
  code = e.code;
  name = e.name;
  return true;
}

void AskStartingNumber(SearchCriteria& criteria) {
  std::string text;
  if (screen::OpenQuestion(20, "Enter the starting number:")) {
    screen::EditLine("1234567890", text, screen::Attr().normal, 22, 37, 4,
                     screen::kUpperCase | screen::kFinishWhenFull);
  }
  screen::CloseWindow();
  int16_t number = 0;
  // An empty or unreadable text sets the number to 0 instead of asking again.
  criteria.next_number = catalog::TextToInteger16(text, &number) ? number : 0;
}

screen::Key SortOrderScreen(const SearchFormTable& form, SearchCriteria& criteria) {
  const screen::Attributes& a = screen::Attr();
  ClearScreen();
  for (int n = kFirstSortItem; n <= kLastSortItem; ++n) screen::DrawField(FormField(form, n));
  screen::WriteCentred(1, 40, 40, a.normal, "Sort Criteria Input");
  screen::WriteAt(FormField(form, kFirstSortSlot).input_row, 1, a.normal, "Sort Order:");
  screen::ShowHintLine(kSortHint);
  // From here on the first `count` entries hold the chosen items' field numbers in the order they
  // were chosen, the rest hold kNoSortField, and `selected` marks the same items. Both F7 branches
  // must keep the three in step.
  criteria.sort_fields.fill(kNoSortField);
  bool selected[kSortFieldCount] = {false, false, false, false};
  int count = 0;
  int current = kFirstSortItem;
  // Blanks a slot before writing to it, so one that was emptied or got a shorter label shows no
  // remains. The entries are form field numbers, which is why the label can be taken straight from
  // the form.
  auto draw_slots = [&] {
    for (int i = 0; i < kSortFieldCount; ++i) {
      const screen::FieldDescriptor& slot = FormField(form, kFirstSortSlot + i);
      screen::WriteAt(slot.input_row, slot.input_col, a.normal, std::string(slot.input_width, ' '));
      int16_t field = criteria.sort_fields[static_cast<size_t>(i)];
      if (field != kNoSortField) {
        screen::WriteAt(slot.input_row, slot.input_col, a.normal, FormField(form, field).label.view());
      }
    }
  };
  for (;;) {
    const screen::FieldDescriptor& f = FormField(form, current);
    size_t item = static_cast<size_t>(current - kFirstSortItem);
    int width = f.label.size();
    // The item blinks while it is the current one; the editor has no room to
    // type into, it only reads the keys.
    screen::SetBoxAttribute(f.input_row, f.input_col, 1, width, a.highlight | 128);
    screen::FieldDescriptor keys_only = f;
    keys_only.input_width = 0;
    std::string value;
    screen::Key key = screen::InputField(value, keys_only, kSortHint, {"", "", ""}, "");
    // Ends the blinking before the key is handled, because an arrow key or Enter changes `current`
    // and the item left behind must show its chosen or plain look.
    screen::SetBoxAttribute(f.input_row, f.input_col, 1, width, selected[item] ? a.highlight : a.normal);
    if (key == screen::ExtendedKey(scan::kF7)) {
      if (!selected[item]) {
        selected[item] = true;
        criteria.sort_fields[static_cast<size_t>(count++)] = static_cast<int16_t>(current);
      } else {
        selected[item] = false;
        auto& s = criteria.sort_fields;
        auto it = std::find(s.begin(), s.end(), static_cast<int16_t>(current));
        // Closes the gap so that the order stays packed: from A, B, C, none, removing A gives B,
        // C, none, none. The search finds the entry because `selected` was set together with it.
        std::move(it + 1, s.end(), it);
        s.back() = kNoSortField;
        count--;
      }
      screen::SetBoxAttribute(f.input_row, f.input_col, 1, width, selected[item] ? a.highlight : a.normal);
      draw_slots();
      // Filling the last slot ends the screen at once, as if F10 had been pressed.
      if (count == kSortFieldCount) return screen::ExtendedKey(scan::kF10);
    } else if (key == screen::ExtendedKey(scan::kF1) || key == screen::ExtendedKey(scan::kF10)) {
      // F10 is accepted with nothing chosen as well; the sort fields are then all kNoSortField.
      return key;
    } else if (key == kEscKey) {
      return kEscKey;
    } else if (key == screen::ExtendedKey(scan::kUp) || key == screen::ExtendedKey(scan::kDown) ||
               key == screen::ExtendedKey(scan::kLeft) || key == screen::ExtendedKey(scan::kRight)) {
      screen::NextField(key, current, kFirstSortItem, kLastSortItem);
    } else if (key == kEnterKey) {
      screen::NextField(key, current, kFirstSortItem, kLastSortItem);
    }
  }
}

namespace {

// How one pass of the criteria form ended: a key to return, or Esc over a
// filled form, which clears it and starts the form again (no key has this
// code).
constexpr screen::Key kStartAgain{-1};

// Clears criteria and texts at the start, so a caller restarts the form simply by calling again.
// `empty` turns false with the first accepted criterion and stays false for the rest of the pass,
// even if a toggle is switched off again.
screen::Key CriteriaPass(const SearchFormTable& form, SearchCriteria& criteria, FieldTexts& texts, bool& empty) {
  ClearCriteria(criteria, texts);
  empty = true;
  DrawCriteriaForm(form);
  int current = kFirstCriteriaField;
  // A text the lookup refused is edited again as it was typed.
  bool retry = false;
  std::string text;
  for (;;) {
    const screen::FieldDescriptor& f = FormField(form, current);
    bool toggle = IsToggleField(current);
    if (!retry) {
      text.clear();
      if (toggle) {
        if (ToggleFlag(criteria, current)) text = "X";
      } else {
        // TextCriterion fills its string for an unset field too, so the text goes through `kept`
        // and reaches the editor only when the criterion is set.
        std::string kept;
        if (TextCriterion(criteria, texts, current, &kept)) text = kept;
      }
    }
    retry = false;
    screen::Key key = screen::InputField(text, f, kFormHint, FieldHelp(f), AllowedCharacters(f));
    // Only these keys take over what was typed. After F1, F2, F3 or Esc the stored criterion
    // stands and the typed text is dropped.
    bool accepting = key == screen::ExtendedKey(scan::kF10) || key == screen::ExtendedKey(scan::kUp) ||
                     key == screen::ExtendedKey(scan::kDown) || key == kEnterKey;
    if (accepting && !text.empty()) {
      if (toggle) {
        // Accepted text other than X switches the flag off. An empty text doesn't get this far and
        // leaves the flag alone.
        bool on = text == "X";
        ToggleFlag(criteria, current) = on;
        // Only these two toggles narrow the search. Sorting, numbering and the output toggles
        // shape the result, so a form with nothing else marked still counts as empty.
        if (on && (current == kSubjectField || current == kSentinelField)) empty = false;
      } else if (current == kWordsField) {
        if (!AcceptWords(criteria, texts, text)) {
          retry = true;
          continue;
        }
        ShowFieldText(f, text);
        empty = false;
      } else {
        int16_t code = 0;
        std::string name;
        // On a refusal `continue` also drops the key, so F10 can't start a search and an arrow
        // can't leave the field while its text is unresolved. Refused words are handled the same
        // way above.
        if (!LookUpCode(f.validation, text, code, name)) {
          retry = true;
          continue;
        }
        SetTextCriterion(criteria, texts, current, code, name);
        // Shows the stored name in place of the typed text: a typed 12 turns into the name of the
        // entry with code 12.
        ShowFieldText(f, name);
        empty = false;
      }
    } else if (!toggle && text.empty()) {
      // A cleared field keeps its criterion, and shows it again.
      std::string kept;
      if (TextCriterion(criteria, texts, current, &kept)) ShowFieldText(f, kept);
    }

    if (key == screen::ExtendedKey(scan::kF2)) {
      if (current == kWordsField) {
        ShowWordHelp();
        continue;
      }
      if (toggle) {
        screen::ShowMessage(14, "Sorry; there is no extra  help for this field");
        continue;
      }
      int16_t code = 0;
      std::string name;
      if (HelpPick(f.validation, code, name)) {
        // The picked entry is the criterion, whatever its name looks like.
        SetTextCriterion(criteria, texts, current, code, name);
        ShowFieldText(f, name);
        empty = false;
        // Moves on as Enter would, because the pick has already completed the field.
        NextCriteriaField(kEnterKey, current);
      }
    } else if (key == screen::ExtendedKey(scan::kF3)) {
      current = kWordsField;
    } else if (key == screen::ExtendedKey(scan::kF1)) {
      return screen::ExtendedKey(scan::kF1);
    } else if (key == kEscKey) {
      if (!empty) return kStartAgain;
      return kEscKey;
    } else if (key == screen::ExtendedKey(scan::kF10)) {
      // F1 in the subject selection is only remembered: the sort screen and the number prompt
      // still run if their toggles are set, and F1 is returned after them. F1 in the sort screen
      // returns directly.
      bool f1_from_subjects = false;
      if (criteria.by_subject) {
        screen::Key k = SelectSubjects(criteria.subject_heads);
        if (k == kEscKey) {
          if (!empty) return kStartAgain;
          return kEscKey;
        }
        f1_from_subjects = k == screen::ExtendedKey(scan::kF1);
      }
      if (criteria.sorted) {
        screen::Key k = SortOrderScreen(form, criteria);
        // Esc here counts as Esc on the form itself. With a criterion set, the form starts again
        // cleared; with only the sort toggle marked, `empty` is still true and the form is left.
        if (k == kEscKey) {
          if (!empty) return kStartAgain;
          return kEscKey;
        }
        if (k == screen::ExtendedKey(scan::kF1)) return k;
      }
      // Comes after the sort screen, so the number isn't asked for when the user has backed out
      // there.
      if (criteria.numbered) AskStartingNumber(criteria);
      if (f1_from_subjects) return screen::ExtendedKey(scan::kF1);
      return screen::ExtendedKey(scan::kF10);
    } else {
      NextCriteriaField(key, current);
    }
  }
}

}  // namespace

// Keeps kStartAgain from reaching the callers, who see only real keys. As each pass clears the
// criteria, nothing has to be reset here.
screen::Key CriteriaForm(const SearchFormTable& form, SearchCriteria& criteria, FieldTexts& texts, bool& empty) {
  for (;;) {
    screen::Key key = CriteriaPass(form, criteria, texts, empty);
    if (key != kStartAgain) return key;
  }
}

void ExtendedSearch() {
  if (!catalog::UseDbExists()) {
    screen::ShowMessage(12, "Please select a database with  the 'Pick Database' menu option");
    return;
  }
  SearchFormTable form = BuildSearchForm();
  catalog::ReadDatabaseInUse();
  SearchCriteria criteria;
  FieldTexts texts;
  for (;;) {
    ClearScreen();
    bool empty = true;
    screen::Key key;
    screen::ScreenEnd end = screen::ScreenEnd::kBack;
    // Holds the user in the form until there is something to search for or F1 or Esc is pressed.
    // F10 on an empty form brings the message and then a freshly cleared form, so output toggles
    // have to be marked again.
    for (;;) {
      key = CriteriaForm(form, criteria, texts, empty);
      if (!empty || key == screen::ExtendedKey(scan::kF1) || key == kEscKey) break;
      if (key == screen::ExtendedKey(scan::kF10)) {
        screen::Beep();
        screen::ShowMessage(12, "Please fill one or more search fields");
      }
    }
    if (key == screen::ExtendedKey(scan::kF10)) {
      OutputChoice output;
      // The format is asked for before the search runs, and only when printer or file output was
      // marked; otherwise `output` keeps its defaults.
      if (criteria.to_printer || criteria.to_file) ChooseOutputFormat(output);
      MatchList matches;
      bool found = false;
      int result_key = kNoKey;
      RunSearch(criteria, matches, found, result_key);
      if (criteria.to_file && output.export_choice < 0) OpenSearchBibFor(output);
      end = PresentResults(form, criteria, matches, found, result_key, output);
      // The subject list and the matches belong to one search. They are released only after
      // PresentResults, which is handed both, and before the form runs again.
      criteria.subject_heads.first_citations.clear();
      FreeMatchList(matches);
    }
    // `end` keeps kBack when no search ran, so the keys decide in that case. A kBack from the
    // results goes round to a new, cleared form.
    if (key == screen::ExtendedKey(scan::kF1) || key == kEscKey || end == screen::ScreenEnd::kToMenu) return;
  }
}

}  // namespace search
