/*
 * Runs one interactive tool for whichever code table a CodeTableVariant describes, so the three
 * public functions differ only in the table they pass to RunTool. The menu loop there shares one
 * ToolState with the functions that change entries: its record buffer is the working copy that
 * RunForm edits, Lookup fills and DrawEntryFields paints. An entry reaches the data file only when
 * a function calls PutRec or AddCodeRecord. The name index is checked for duplicates before such a
 * write and follows a change of name, while a status change leaves both indexes alone. The
 * ScreenEnd a function returns decides whether the menu comes back.
 */
#include "quillutil/code_tables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "core/catalog/word_index.h"
#include "core/platform/dos_names.h"
#include "core/platform/keyboard.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/keys.h"
#include "core/screen/menu.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/code_pick_list.h"
#include "core/store/change_log.h"
#include "quillutil/code_table_list.h"
#include "quillutil/code_table_variants.h"

namespace quillutil {

namespace {

namespace scan = screen::scan;

constexpr std::string_view kFormHint = "<Esc> to exit  F1 Main Menu  F2 Help  F10 Execute";
constexpr std::string_view kNoMatch = "There is no match for this entry";
constexpr std::string_view kCodeNotInUse = "This code is not in use";
constexpr std::string_view kNoCodeLeft = "There is no free code left in this table";
constexpr std::string_view kJournalStartKey = "1";
constexpr int kMessageRow = 14;
constexpr int kFieldMessageRow = 10;
// Both values serve as the status stored in an entry and as the filter given to the pick list.
constexpr int kActive = 1;
constexpr int kInactive = 0;

// kF10 also stands for a pick from the F2 list; ToolState::picked tells the two apart.
enum class FormEnd { kF1, kF10, kEsc };

// F1 in a tool's form ends the tool for the utilities menu.
screen::ScreenEnd EndOf(FormEnd end) {
  return end == FormEnd::kF1 ? screen::ScreenEnd::kToMenu : screen::ScreenEnd::kBack;
}

// The state of a running tool.
struct ToolState {
  const CodeTableVariant& v;
  std::array<uint8_t, shell::kPickedRecordLength> record{};  // the record being shown
  int32_t number = 0;                                        // its record number
  // RunForm clears this on entry, so it speaks only of the latest run of the form.
  bool picked = false;                                       // the entry was taken from the pick list
};

void ClearRecord(ToolState& st) {
  st.record.fill(0);
  st.number = 0;
}

// Decodes a copy, so a changed Entry counts only after SetShown has encoded it back into the
// record.
Entry Shown(const ToolState& st) { return catalog::LoadCodeEntry(st.v.kind, st.record.data()); }
void SetShown(ToolState& st, const Entry& e) { catalog::StoreCodeEntry(st.v.kind, e, st.record.data()); }

// Has to follow AddCodeRecord, which is called here with CodeFlush::kByCaller.
void Flush(const CodeTableVariant& v) {
  store::FlushFile(DataOf(v));
  store::FlushIndex(CodesOf(v));
  store::FlushIndex(NamesOf(v));
}

// The code field and the entry fields: labels, and the record's values (a
// placeholder where a value is empty).
void DrawEntryFields(const ToolState& st) {
  int normal = screen::Attr().normal;
  Entry e = Shown(st);
  // Runs up to entry_fields inclusive because field 0 is the code: with entry_fields 2, fields 0,
  // 1 and 2 are drawn.
  for (int i = 0; i <= st.v.entry_fields; ++i) {
    const screen::FieldDescriptor& d = st.v.fields[static_cast<size_t>(i)].field;
    screen::DrawField(d);
    std::string text = FieldText(e, st.v.fields[static_cast<size_t>(i)].role);
    if (text.empty()) continue;
    // The placeholder is wiped first, as a text shorter than the field would leave its tail
    // showing.
    screen::FillBox(d.input_row, d.input_col, 1, d.input_width, normal, ' ');
    screen::WriteAt(d.input_row, d.input_col, normal, text.substr(0, d.input_width));
  }
}

// The first entry field without a text, 0 when all have one.
int EmptyEntryField(const ToolState& st) {
  // Starts at field 1, past the code, which leaves 0 free to mean that nothing is missing.
  Entry e = Shown(st);
  for (int i = 1; i <= st.v.entry_fields; ++i)
    if (FieldText(e, st.v.fields[static_cast<size_t>(i)].role).empty()) return i;
  return 0;
}

// Returns a capital whatever the case typed, so callers compare with 'Y' alone: 'y' (121) becomes
// 121 - 97 + 65 = 89. Other keys, Esc included, beep and the wait goes on.
char AskYesOrNo() {
  for (;;) {
    platform::KeyEvent k = platform::ReadKey();
    if (!k.extended) {
      char c = static_cast<char>(k.ch);
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c == 'Y' || c == 'N') return c;
    }
    screen::Beep();
  }
}

// F2: the pick list of the table's entries of the status; a picked entry is
// loaded and shown.
bool Lookup(ToolState& st, int status) {
  // A false return, on Esc in the fragment window or a 0 from the list, leaves the record, its
  // number and the picked flag as they were.
  const CodeTableVariant& v = st.v;
  std::string fragment(kJournalStartKey);
  if (!v.fragment_prompt.empty()) {
    if (shell::AskFragment(fragment, v.fragment_prompt) == screen::kEscKey) return false;
  }
  int32_t n = shell::PickCode(v.kind, status, fragment, DataOf(v), NamesOf(v));
  if (n == 0) return false;
  std::copy(shell::PickList().picked.begin(), shell::PickList().picked.end(), st.record.begin());
  st.number = n;
  st.picked = true;
  DrawEntryFields(st);
  return true;
}

// Up, Down and Enter move between the entry fields.
screen::Key MoveKey(screen::Key key) {
  // Other keys become an empty key, so NextField is given only the three that move.
  bool moves =
      key == screen::ExtendedKey(scan::kUp) || key == screen::ExtendedKey(scan::kDown) || key == screen::kEnterKey;
  return moves ? key : screen::Key();
}

// The form over the entry fields. The lookup opens with F2 when allowed and
// lists entries of pick_status; a picked entry ends the form as F10 does.
// With complete set, F10 does not end the form while an entry field is empty.
FormEnd RunForm(ToolState& st, bool lookup_allowed, int pick_status, bool complete) {
  // Each pass edits one field: its text comes from the record, and is stored back before the key
  // is acted on. Field 0, the code, is never offered for editing.
  const CodeTableVariant& v = st.v;
  st.picked = false;
  int current = 1;
  FormEnd end = FormEnd::kEsc;
  for (;;) {
    const FormField& f = v.fields[static_cast<size_t>(current)];
    Entry e = Shown(st);
    std::string text = FieldText(e, f.role);
    screen::Key key = screen::InputField(text, f.field, kFormHint, f.help, screen::kGeneralText);
    bool f1 = key == screen::ExtendedKey(scan::kF1);
    bool f10 = key == screen::ExtendedKey(scan::kF10);
    bool esc = key == screen::kEscKey;
    bool enter = key == screen::kEnterKey;
    bool up = key == screen::ExtendedKey(scan::kUp);
    bool down = key == screen::ExtendedKey(scan::kDown);
    // F1 files like F10 in the add function, so it keeps the text as F10 does.
    if ((f1 || f10 || enter || up || down) && !text.empty()) {
      // F2 and Esc are not among these keys, so text typed just before them is dropped. An empty
      // text is not stored either: clearing a field and pressing Up or F1 leaves the former text
      // in the record.
      SetFieldText(e, f, text);
      SetShown(st, e);
    }
    if (text.empty() && (f10 || enter || down)) {
      screen::ShowMessage(kFieldMessageRow, "Please enter " + std::string(f.word) + " before going to the next field");
      continue;
    }
    // F10 can be pressed in the first field before a later one has been visited, so all entry
    // fields are checked and the form jumps to the first gap.
    if (f10 && complete) {
      if (int missing = EmptyEntryField(st); missing != 0) {
        current = missing;
        const FormField& m = v.fields[static_cast<size_t>(missing)];
        screen::ShowMessage(kFieldMessageRow,
                            "Please enter " + std::string(m.word) + " before going to the next field");
        continue;
      }
    }
    // A pick turns into F10 after the completeness test above, so it ends the form even when the
    // picked entry has an empty field.
    if (key == screen::ExtendedKey(scan::kF2) && lookup_allowed && Lookup(st, pick_status)) f10 = true;
    if (f1 || f10 || esc) {
      end = f1 ? FormEnd::kF1 : f10 ? FormEnd::kF10 : FormEnd::kEsc;
      break;
    }
    screen::NextField(MoveKey(key), current, 1, v.entry_fields);
  }
  if (st.picked) {
    std::copy(shell::PickList().picked.begin(), shell::PickList().picked.end(), st.record.begin());
  }
  // Callers write this buffer to the data file as it is, and other values here would keep the
  // record from counting as in use.
  std::fill(st.record.begin(), st.record.begin() + 4, 0);
  return end;
}

int16_t FreeCode(const CodeTableVariant& v) { return catalog::FreeCode(DataOf(v), CodesOf(v)); }

// Compares name keys, so two different names that give the same key count as duplicates. Status
// plays no part: an inactive entry still blocks its name.
bool NameInUse(const CodeTableVariant& v, const std::string& name_key) {
  int32_t found = 0;
  std::string key = name_key;
  return store::FindKey(NamesOf(v), found, key);
}

// Adds entries one after another until F1 or Esc. The outer loop sets up a blank record with a new
// code; the inner one repeats the form, keeping what was typed, until the name is acceptable.
screen::ScreenEnd AddEntries(ToolState& st) {
  const CodeTableVariant& v = st.v;
  for (;;) {
    ClearRecord(st);
    WriteToolScreen(v, v.add_title);
    // Asked for again in each round, because the add before it has used up its code.
    int16_t code = FreeCode(v);
    if (code == catalog::kNoCode) {
      DrawEntryFields(st);
      screen::ShowMessage(kMessageRow, kNoCodeLeft);
      return screen::ScreenEnd::kBack;
    }
    Entry preset;
    preset.code = code;
    SetShown(st, preset);
    DrawEntryFields(st);
    FormEnd end;
    for (;;) {
      end = RunForm(st, true, kActive, true);
      if (end == FormEnd::kEsc) {
        return screen::ScreenEnd::kBack;
      }
      // An entry shown from the pick list keeps the new entry's code.
      Entry e = Shown(st);
      e.code = code;
      e.status = catalog::kStatusActive;
      SetShown(st, e);
      DrawEntryFields(st);
      // F1 is not held back by the completeness test in RunForm, so a half-filled entry is
      // abandoned here instead of being filed.
      if (end == FormEnd::kF1 && EmptyEntryField(st) != 0) {
        return screen::ScreenEnd::kToMenu;
      }
      // An entry taken from the pick list fails this test until its name is altered, as its own
      // key is in the index. After the message F10 goes back to the form, while F1 leaves without
      // adding.
      if (NameInUse(v, catalog::NameKey(e.name).str())) {
        screen::ShowMessage(kMessageRow, v.duplicate_on_add);
        if (end == FormEnd::kF1) {
          return screen::ScreenEnd::kToMenu;
        }
        continue;
      }
      break;
    }
    catalog::AddedCode added =
        catalog::AddCodeRecord(catalog::DatabaseCodeTable(v.kind), st.record.data(), catalog::CodeFlush::kByCaller);
    // A key that could not be added only brings a message; the flush and the next round still
    // follow.
    if (!added.name_key_added) screen::ShowMessage(kMessageRow, v.add_name_error);
    if (!added.code_key_added) screen::ShowMessage(kMessageRow, v.add_code_error);
    Flush(v);
    if (end == FormEnd::kF1) return screen::ScreenEnd::kToMenu;
  }
}

// Edit step 2: the entry to edit, picked with F2 or found from a typed name;
// 0 when the function is to start again, -1 when it ends (*end tells how).
int32_t ChooseEntryToEdit(ToolState& st, FormEnd* end) {
  const CodeTableVariant& v = st.v;
  for (;;) {
    *end = RunForm(st, true, kActive, false);
    // Tested before the end key, since a pick also ends the form with kF10.
    if (st.picked) return st.number;
    if (*end != FormEnd::kF10) return -1;
    std::string key = catalog::NameKey(Shown(st).name).str();
    // The search works on a copy, so the pick list below starts from the key as typed.
    std::string probe = key;
    int32_t found = 0;
    if (!store::SearchKey(NamesOf(v), found, probe)) {
      screen::ShowMessage(kMessageRow, kNoMatch);
      ClearRecord(st);
      DrawEntryFields(st);
      continue;
    }
    // The search only tells whether the list is worth opening; the entry itself is chosen there. A
    // 0 from the list makes EditEntries start again.
    int32_t n = shell::PickCode(v.kind, kActive, key, DataOf(v), NamesOf(v));
    return n;
  }
}

// Uses the form twice: ChooseEntryToEdit finds the record number, then the second form edits the
// record read from the file. After a save the function starts again with a blank form.
screen::ScreenEnd EditEntries(ToolState& st) {
  const CodeTableVariant& v = st.v;
  for (;;) {
    ClearRecord(st);
    WriteToolScreen(v, v.edit_title);
    DrawEntryFields(st);
    FormEnd chosen = FormEnd::kEsc;
    int32_t n = ChooseEntryToEdit(st, &chosen);
    if (n < 0) return EndOf(chosen);
    if (n == 0) continue;
    // Reading the stored record replaces the name typed as a search text, which must not become
    // part of the edit.
    st.record.fill(0);
    store::GetRec(DataOf(v), n, st.record.data());
    st.number = n;
    DrawEntryFields(st);
    Entry old = Shown(st);
    // Kept from before the edit, because this is the key the index holds and the one to delete
    // after a rename.
    std::string old_key = catalog::NameKey(old.name).str();
    FormEnd end;
    for (;;) {
      // The form clears the picked flag, so the entry as typed is what is saved
      // and the pick list stays closed while it is typed.
      end = RunForm(st, false, kActive, true);
      if (end != FormEnd::kF10) break;
      Entry e = Shown(st);
      std::string new_key = catalog::NameKey(e.name).str();
      // An unchanged key would be found as the entry's own and refused, so only a new key is
      // looked up.
      if (new_key != old_key && NameInUse(v, new_key)) {
        screen::ShowMessage(kMessageRow, v.duplicate_on_edit);
        continue;
      }
      store::PutRec(DataOf(v), n, st.record.data());
      // The code index needs no change, as the form does not edit the code. The old key goes
      // before the new one is added, so an entry whose two keys are equal still ends up with one.
      if (e.name != old.name) {
        int32_t r = n;
        std::string gone = old_key;
        store::DeleteKey(NamesOf(v), r, gone);
        r = n;
        store::AddKey(NamesOf(v), r, new_key);
      }
      break;
    }
    Flush(v);
    if (end != FormEnd::kF10) return EndOf(end);
    // Every citation of the entry is found by its new words.
    catalog::WordIndexNameChanged(v.kind, Shown(st).code);
  }
}

// Deactivate (target 0) or reactivate (target 1) entries.
screen::ScreenEnd ChangeStatus(ToolState& st, int target) {
  const CodeTableVariant& v = st.v;
  int normal = screen::Attr().normal;
  for (;;) {
    ClearRecord(st);
    WriteToolScreen(v, target == kInactive ? v.deactivate_title : v.reactivate_title);
    DrawEntryFields(st);
    int32_t found = 0;
    for (;;) {
      // Lists the entries that can change: active ones for target 0, inactive ones for target 1.
      FormEnd end = RunForm(st, true, target == kInactive ? kActive : kInactive, false);
      if (end != FormEnd::kF10) return EndOf(end);
      // The record's code decides which entry is meant. A pick fills it in; typing a name does
      // not.
      std::string key = catalog::CodeKey(Shown(st).code).str();
      if (store::FindKey(CodesOf(v), found, key)) break;
      screen::ShowMessage(kMessageRow, kCodeNotInUse);
    }
    st.record.fill(0);
    // The stored record replaces the form's, so text typed there is not written along with the new
    // status.
    store::GetRec(DataOf(v), found, st.record.data());
    st.number = found;
    DrawEntryFields(st);
    screen::OpenWindow(16, 24, 3, 32, normal, normal, screen::kDoubleFrame);
    screen::WriteCentred(17, 40, 40, normal,
                         target == kInactive ? "Deactivate this entry ? (Y/N)" : "Reactivate this entry ? (Y/N)");
    char answer = AskYesOrNo();
    screen::CloseWindow();
    if (answer == 'Y') {
      Entry e = Shown(st);
      e.status = static_cast<uint8_t>(target);
      SetShown(st, e);
      // Index keys are made from the name and the code, so the entry stays findable under both.
      store::PutRec(DataOf(v), found, st.record.data());
    }
    Flush(v);
  }
}

void RebuildIndexFiles(ToolState& st) {
  const CodeTableVariant& v = st.v;
  const catalog::DatabaseListRecord& db = catalog::Db().in_use;
  int normal = screen::Attr().normal;
  std::string code_name = catalog::DatabaseFileName(db, v.code_index);
  std::string name_name = catalog::DatabaseFileName(db, v.name_index);
  if (catalog::FileExists(name_name)) {
    screen::OpenWindow(8, 15, 8, 44, normal, normal, screen::kDoubleFrame);
    screen::Beep();
    screen::WriteCentred(9, 16, 58, screen::Attr().highlight, "*******     WARNING     *******");
    screen::WriteCentred(11, 16, 58, normal, "This will destroy the existing index files");
    screen::WriteCentred(13, 16, 58, normal, "Do you wish to continue ?   ");
    char answer = AskYesOrNo();
    screen::CloseWindow();
    // Nothing has been closed or created yet, so a refusal keeps the indexes as they are.
    if (answer != 'Y') return;
  }
  // The rebuild is one change: the old indexes stay until it is whole.
  store::ChangeScope change;
  store::IndexFile& codes = CodesOf(v);
  store::IndexFile& names = NamesOf(v);
  // MakeIndex creates the files anew under the same names, so open ones are closed first.
  if (codes.data.file.is_open()) store::CloseIndex(codes);
  if (names.data.file.is_open()) store::CloseIndex(names);
  store::MakeIndex(codes, code_name, catalog::kCodeKeyLength, 0);
  store::MakeIndex(names, name_name, v.name_key_length, 0);

  screen::OpenWindow(8, 15, 8, 44, normal, normal, screen::kDoubleFrame);
  screen::WriteCentred(10, 16, 58, normal, v.rebuild_title);
  std::array<uint8_t, shell::kPickedRecordLength> buf{};
  // With a record count of 5, records 1 to 4 are read. Records not in use are skipped, but status
  // is not looked at, so inactive entries get their keys too.
  for (int32_t n = 1; n < store::RecordCount(DataOf(v)); ++n) {
    buf.fill(0);
    store::GetRec(DataOf(v), n, buf.data());
    if (!catalog::IsRecordInUse(buf.data())) continue;
    Entry e = catalog::LoadCodeEntry(v.kind, buf.data());
    screen::WriteCentred(13, 16, 58, normal, std::string(25, ' '));
    screen::WriteCentred(13, 16, 58, normal, e.name);
    // AddKey gets a copy of the record number, set afresh for each index, which keeps the loop
    // counter out of its reach.
    int32_t r = n;
    std::string name_key = catalog::NameKey(e.name).str();
    // A refused key is reported and the loop goes on, so the remaining entries are still indexed.
    if (!store::AddKey(names, r, name_key)) screen::ShowMessage(kFieldMessageRow, v.rebuild_name_error);
    r = n;
    std::string code_key = catalog::CodeKey(e.code).str();
    if (!store::AddKey(codes, r, code_key)) screen::ShowMessage(kFieldMessageRow, v.rebuild_code_error);
  }
  screen::CloseWindow();
}

screen::MenuRecord ToolMenu(const CodeTableVariant& v) {
  screen::MenuRecord m;
  m.item_count = 7;
  m.width = 26;
  // Letters go by position, 'A' for item 1 to 'Q' for item 7, so this string must stay in step
  // with the items and item_count. The capital in "reBuild" marks its letter, as R belongs to item
  // 5.
  constexpr std::string_view kHot = "AELDRBQ";
  for (size_t i = 0; i < 5; ++i) m.items[i] = v.menu_items[i];
  m.items[5] = "reBuild Index Files";
  m.items[6] = "Quit, Return to Main Menu ";
  for (size_t i = 0; i < kHot.size(); ++i) m.hot_letters[i] = static_cast<uint8_t>(kHot[i]);
  m.title1 = v.menu_title;
  m.title2 = "  ";
  m.hint = "Use arrow keys or enter number or first letter of selection";
  m.key_hint = "<Esc> to abort  F1 Main Menu";
  return m;
}

void RunTool(const CodeTableVariant& v) {
  const screen::Attributes& a = screen::Attr();
  if (!catalog::UseDbExists()) {
    screen::ShowMessage(12, std::string("Please select a database with  ") + "the 'Pick Database' menu option");
    return;
  }
  catalog::ReadDatabaseInUse();
  ToolState st{v};
  const screen::MenuRecord menu = ToolMenu(v);
  screen::ScreenEnd end = screen::ScreenEnd::kBack;
  while (end != screen::ScreenEnd::kToMenu) {
    screen::FillBox(1, 1, 25, 80, a.normal, ' ');
    screen::HideCursor();
    screen::WriteAt(24, 1, a.normal, "Using: " + catalog::Db().in_use.name.str());
    screen::Key key = screen::RunMenu(menu);
    if (key.extended) {
      // Other extended keys just redraw the menu.
      if (key == screen::ExtendedKey(scan::kF1)) end = screen::ScreenEnd::kToMenu;
      continue;
    }
    switch (key.code) {
      case '1':
        end = AddEntries(st);
        break;
      case '2':
        end = EditEntries(st);
        break;
      case '3':
        end = ListEntries(v);
        break;
      case '4':
        end = ChangeStatus(st, kInactive);
        break;
      case '5':
        end = ChangeStatus(st, kActive);
        break;
      case '6':
        // Does not touch end, which is still kBack, so the menu returns.
        RebuildIndexFiles(st);
        break;
      default:
        end = screen::ScreenEnd::kToMenu;  // "7" and Esc: back to the utilities menu
        break;
    }
    // Runs after each numbered choice, and is what flushes the new indexes after a rebuild, which
    // does no flush of its own.
    Flush(v);
  }
}

}  // namespace

void AuthorUtilities() { RunTool(AuthorVariant()); }
void JournalUtilities() { RunTool(JournalVariant()); }
void KeywordUtilities() { RunTool(KeyVariant()); }

}  // namespace quillutil
