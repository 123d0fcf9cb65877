// The presentation of a search's matches: the ordering stage, then either
// the output of every citation to the printer and Search.Bib through the
// chosen format, or the result browser.
//
// The output choice is made before the search (the format) and right after it
// (Search.Bib is opened, appending to an existing file); it lives until the
// presentation ends and closes the file with it.
//
// Requires: the database in use open, the page stack allocated.
#pragma once

#include <memory>

#include "core/exchange/citation_output.h"
#include "core/exchange/format_definition.h"
#include "core/exchange/text_sink.h"
#include "core/query/match_list.h"
#include "core/query/search_criteria.h"
#include "quillery/search/search_form.h"

namespace search {

inline constexpr std::string_view kNoMatchesMessage = "There are no matches for  these search criteria";

struct OutputChoice {
  FormatDefinition format;
  int export_choice = -1;              // one of kExportEntries chosen in the picker: no format, no Search.Bib
  std::unique_ptr<FileTextSink> file;  // Search.Bib while file output is chosen
  PrinterTextSink printer;
};

// Lets the user choose the format (ends the program when there is none).
void ChooseOutputFormat(OutputChoice& output);
// Opens Search.Bib for appending; a failure to open it is reported as a
// run-time error and the citations then go to the printer only.
void OpenSearchBibFor(OutputChoice& output);

// Shows the no-match message when found is false; otherwise orders the
// matches and writes them out (printer or file output chosen) or browses
// them. key becomes kNoKey. With an export chosen in the picker, the ordered
// citations go to Export.bib, Export.ris or Export.json in the current
// directory (made anew) instead, and a message box names the file. kToMenu after F1 while browsing.
screen::ScreenEnd PresentResults(const SearchFormTable& form, SearchCriteria& criteria, const MatchList& matches,
                                 bool found, int& key, OutputChoice& output);

}  // namespace search
