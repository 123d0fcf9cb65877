// The citation form: its 37 fields, the field editor that walks them, the
// checks and code lookups behind the coded fields, the other-authors screen,
// the title's text area and the display of a stored citation.
//
// Fields 1 to 19 are the main screen (the title on rows 3 to 5, authors,
// journal, volume, pages, year, keys), fields 20 to 37 the other-authors
// screen. A coded field (author, journal, key) takes a name or a code; a name
// is turned into the code of its table entry through the name index, and a
// name not in the table is added on request. A new entry's code is the first
// code from the table's record count + 1 upward that the code index does not
// hold, and never above 32767: with none left the addition is refused with a
// message. A name without letters or digits has no name key and is never
// added. A text that is a number is taken as a code when the code index holds
// it, otherwise it is looked up as a name.
//
// The working citation is owned by the screen that opened the form; the form
// only edits it. Keys are screen::Key values.
//
// Requires: the database in use open (Db()), the page stack allocated, the
// screen and attributes set up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/catalog/citation_storage.h"
#include "core/catalog/code_table.h"
#include "core/catalog/record_layouts.h"
#include "core/screen/fields.h"
#include "core/screen/keys.h"

namespace citations {

inline constexpr int kFormFields = 37;
inline constexpr int kMainFirstField = 1;
inline constexpr int kMainLastField = 19;
inline constexpr int kOtherFirstField = 20;
inline constexpr int kOtherLastField = 37;
inline constexpr int kFormTextCount = 27;

// Field numbers of the main screen.
namespace field {
inline constexpr int kTitle1 = 1;
inline constexpr int kTitle3 = 3;
inline constexpr int kAuthor1 = 4;
inline constexpr int kAuthor2 = 5;
inline constexpr int kEtAl = 6;
inline constexpr int kNotes = 7;
inline constexpr int kSentinel = 8;
inline constexpr int kJournal = 9;
inline constexpr int kVolume = 10;
inline constexpr int kFirstPage = 11;
inline constexpr int kLastPage = 12;
inline constexpr int kYear = 13;
inline constexpr int kKey1 = 14;
inline constexpr int kKey6 = 19;
}  // namespace field

// FormTexts entries: the names shown in the coded fields.
namespace form_text {
inline constexpr int kAuthor1 = 0;
inline constexpr int kAuthor2 = 1;
inline constexpr int kOtherAuthor1 = 2;  // authors 3 to 20: 2 to 19
inline constexpr int kJournal = 20;
inline constexpr int kKey1 = 21;  // keys 1 to 6: 21 to 26
}  // namespace form_text

// Validation kinds of the fields.
enum Validation : uint8_t {
  kNoCheck = 0,
  kAuthorCheck = 1,
  kJournalCheck = 2,
  kKeyCheck = 3,
  kPageCheck = 4,
  kYearCheck = 5
};

// The form's table of fields; entry 0 is unused so that field n is entry n.
using CitationForm = std::array<screen::FieldDescriptor, kFormFields + 1>;

// The 37 fields with their labels, positions, sets, help, checks and flags.
CitationForm BuildCitationForm();
// The form built once for the run of the screens.
const CitationForm& Form();

// A citation while it is on the form.
// A citation while it is on the form: the citation and the texts its fields show.
struct WorkingCitation : catalog::Citation {
  std::array<std::string, kFormTextCount> texts;  // FormTexts

  // A blank citation: every byte of the record 0, no title, no other authors,
  // empty notes.
  void Clear();
};

inline constexpr screen::Key Extended(uint8_t scan) { return screen::ExtendedKey(scan); }

// The labels and placeholders of fields first..last (the title fields have
// no placeholder).
void DrawFields(int first, int last);
// "Using: " and the database name at row 24, column 1.
void ShowDatabaseInUse();
// "Cut Buffer" at row 24, column 71 in the highlight attribute.
void ShowCutBufferMark();

// Edits fields from `current` until a key ends the form (F1, F5 to F10, Esc,
// PgUp, PgDn) and returns it; `current` is the field the form stands on.
screen::Key EditCitationForm(int& current, WorkingCitation& c, std::string_view hint);

// Checks a field's text by its validation kind; a coded field's text becomes
// the decimal text of its code. Returns whether the text is accepted.
bool CheckField(uint8_t validation, std::string& text);

// Replaces a name or a code by the decimal text of its code, adding a missing
// name to its table when the user asks for it. Returns whether accepted.
bool LookUpOrAddCode(catalog::CodeTableKind table, std::string& text);

// The Help key of a coded field: the name-fragment prompt and the pick list of
// the field's table. Returns whether an entry was picked, and its name.
bool PickByFragment(int field_number, std::string* name);

// The other-authors screen, editing from field `start`.
void EditOtherAuthors(int start, WorkingCitation& c);

// Edits the three title lines as one text area on rows 3 to 5; returns the
// key that ended it.
screen::Key EditTitle(catalog::TitleLines& title);

// Tests the required fields in order; on the first one missing shows its
// message, makes the key Enter and sets `current` so that the next move lands
// on that field.
void CheckRequiredFields(int& current, screen::Key& key, const catalog::TitleLines& title,
                         const catalog::CitationRecord& record);

// Draws a stored citation on the main screen (labels, placeholders, title,
// names of its codes, marks) and fills its FormTexts.
void ShowCitation(WorkingCitation& c, bool cut_buffer_filled);

// The messages the form shows.
inline constexpr std::string_view kNoHelpHere = "Sorry, but there is no extra  help available here";

}  // namespace citations
