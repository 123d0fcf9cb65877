// The table of the Extended Search screens: 57 form fields numbered from 1.
//
//   fields   screen
//   1 - 12   the criteria form: Subject, Sentinel Article, Author 1 and 2,
//            Journal, Keys 1 to 3, and the Sort, Number, File and Printer toggles
//   13 - 16  the sort-order screen's selection items (Author 1, Author 2,
//            Journal, Year)
//   17 - 20  the four slots on row 16 that show the chosen sort order
//   21 - 39  the citation as the result browser shows it
//   40 - 57  other authors 1 to 18 on the Other Authors screen
//   58       the criteria form's Words field (on row 17, between the keys
//            and the toggles), reached with F3 from any criteria field
//
// Character-set numbers: 1 the general text set, 5 the toggle set "Xx ", 6
// the words set (the general set with the double quote and the letters above
// 127).
// Validation kinds: 0 none, 1 the author table, 2 the journal table, 3 the
// key table. The help-text number picks the help lines of a criteria field.
#pragma once

#include <array>
#include <string_view>

#include "core/screen/fields.h"

namespace search {

inline constexpr int kSearchFormSize = 58;

// Field numbers.
inline constexpr int kSubjectField = 1;
inline constexpr int kSentinelField = 2;
inline constexpr int kAuthor1Field = 3;
inline constexpr int kAuthor2Field = 4;
inline constexpr int kJournalField = 5;
inline constexpr int kFirstKeyField = 6;
inline constexpr int kLastKeyField = 8;
inline constexpr int kSortField = 9;
inline constexpr int kNumberField = 10;
inline constexpr int kFileField = 11;
inline constexpr int kPrinterField = 12;
inline constexpr int kFirstCriteriaField = 1;
inline constexpr int kLastCriteriaField = 12;
inline constexpr int kFirstSortItem = 13;
inline constexpr int kLastSortItem = 16;
inline constexpr int kFirstSortSlot = 17;
inline constexpr int kFirstDisplayField = 21;
inline constexpr int kLastDisplayField = 39;
inline constexpr int kFirstTitleField = 21;
inline constexpr int kFirstAuthorField = 24;
inline constexpr int kSecondAuthorField = 25;
inline constexpr int kEtAlField = 26;
inline constexpr int kNotesField = 27;
inline constexpr int kJournalDisplayField = 28;
inline constexpr int kSentinelDisplayField = 29;
inline constexpr int kVolumeField = 30;
inline constexpr int kFirstPageField = 31;
inline constexpr int kLastPageField = 32;
inline constexpr int kYearField = 33;
inline constexpr int kFirstKeyDisplayField = 34;
inline constexpr int kFirstOtherAuthorField = 40;
inline constexpr int kLastOtherAuthorField = 57;
inline constexpr int kWordsField = 58;

// Character sets.
inline constexpr uint8_t kTextCharset = 1;
inline constexpr uint8_t kToggleCharset = 5;
inline constexpr uint8_t kWordsCharset = 6;
inline constexpr std::string_view kToggleCharacters = "Xx ";

// Validation kinds.
inline constexpr uint8_t kNoTable = 0;
inline constexpr uint8_t kAuthorTable = 1;
inline constexpr uint8_t kJournalTable = 2;
inline constexpr uint8_t kKeyTable = 3;

using SearchFormTable = std::array<screen::FieldDescriptor, kSearchFormSize>;

// Builds the table.
SearchFormTable BuildSearchForm();

// Field n (1 to 57) of the table.
inline const screen::FieldDescriptor& FormField(const SearchFormTable& form, int n) { return form[n - 1]; }

// The allowed characters of a field's character-set number.
std::string_view AllowedCharacters(const screen::FieldDescriptor& field);

// The help lines of a field's help-text number.
screen::HelpLines FieldHelp(const screen::FieldDescriptor& field);

bool IsToggleField(int n);

// The criteria form's walk over fields 1 to 12 (Up or Left go back, Down,
// Right or Enter go on, both wrapping; other keys stay). From the Words
// field, which F3 reaches, back goes to the last key field and on to Sort.
void NextCriteriaField(screen::Key key, int& field);

}  // namespace search
