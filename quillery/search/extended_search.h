// The Extended Search (main menu choice 4): the criteria form and its loop.
//
// ExtendedSearch checks that a database is in use, then runs the criteria
// form again and again: the user fills criteria (names and codes are looked
// up in the code tables, F2 lists a table from a name fragment), and F10 runs
// the subject selection, the sort-order screen and the starting-number prompt
// as the toggles ask, then the search, the choice of a format for printer or
// file output, and the presentation of the results. Esc clears a filled form
// and leaves an empty one; F1 goes back to the main menu.
//
// Requires: the screen layer set up, the page stack allocated while a
// database is in use.
#pragma once

#include <string>

#include "core/query/search_criteria.h"
#include "quillery/search/search_form.h"

namespace search {

// Main menu choice 4.
void ExtendedSearch();

// One run of the criteria form over a cleared SearchCriteria and FieldTexts;
// returns F10, F1 or Esc. `empty` tells whether no criterion was accepted.
screen::Key CriteriaForm(const SearchFormTable& form, SearchCriteria& criteria, FieldTexts& texts, bool& empty);

// The sort-order screen; returns F10, F1 or Esc.
screen::Key SortOrderScreen(const SearchFormTable& form, SearchCriteria& criteria);

// Asks for the starting number of numbered output.
void AskStartingNumber(SearchCriteria& criteria);

// Lookup of a text field's text in its table (kAuthorTable, kJournalTable,
// kKeyTable): a text that is a whole number is a code, any other text a name.
// On success sets code and the stored name.
bool LookUpCode(int table, const std::string& text, int16_t& code, std::string& name);

}  // namespace search
