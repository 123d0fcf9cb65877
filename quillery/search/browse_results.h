// The result browser: the matches of a search shown one citation at a time,
// read-only, in the order of the result list.
//
// PgDn and PgUp move through the list (its ends are reported and the position
// stays), F4 shows the authors beyond the second, F5 the comment, Esc and F1
// go back to the criteria form. Names come from the code tables; a code that
// is 0 or cannot be found shows nothing.
//
// Requires: the database in use open, the page stack allocated.
#pragma once

#include "core/query/result_list.h"
#include "quillery/search/search_form.h"

namespace search {

screen::ScreenEnd BrowseResults(const SearchFormTable& form, const ResultList& results);

}  // namespace search
