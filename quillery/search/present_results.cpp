#include "quillery/search/present_results.h"

#include "core/platform/machine.h"
#include "core/query/result_list.h"
#include "core/screen/attributes.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/store/error_report.h"
#include "quillery/search/browse_results.h"
#include "quillery/search/format_generator.h"
#include "quillery/search/run_search.h"

namespace search {

namespace {

// Run-time error address of a Search.Bib that cannot be opened.
constexpr uint32_t kSearchBibAddress = store::TrapAddress(7, 1);
constexpr int kAccessDenied = 5;

}  // namespace

void ChooseOutputFormat(OutputChoice& output) { ChooseFormat(&output.format); }

void OpenSearchBibFor(OutputChoice& output) {
  output.file = OpenSearchBib();
  if (!output.file || !output.file->ok()) {
    output.file.reset();
    store::RuntimeError(kAccessDenied, kSearchBibAddress);
  }
}

screen::ScreenEnd PresentResults(const SearchFormTable& form, SearchCriteria& criteria, const MatchList& matches,
                                 bool found, int& key, OutputChoice& output) {
  key = kNoKey;
  if (!found) {
    screen::ShowMessage(12, kNoMatchesMessage);
    return screen::ScreenEnd::kBack;
  }
  screen::ScreenEnd end = screen::ScreenEnd::kBack;
  int normal = screen::Attr().normal;
  screen::WriteCentred(16, 40, 40, normal, "Sorting . . . ");
  screen::WriteAt(17, 1, normal, ".");
  ResultList results;
  if (!OrderMatches(criteria, matches, results, true)) screen::ShowMessage(14, kIncompleteListMessage);
  if (criteria.to_printer || criteria.to_file) {
    CitationOutput out;
    out.numbered = criteria.numbered;
    out.next_number = criteria.next_number;
    out.printer = criteria.to_printer ? &output.printer : nullptr;
    out.file = criteria.to_file && output.file ? output.file.get() : nullptr;
    std::vector<int32_t> records;
    records.reserve(results.nodes.size());
    for (const ResultNode& node : results.nodes) records.push_back(node.record);
    OutputPresentation(out, output.format, records);
    criteria.next_number = out.next_number;
    if (output.file) output.file->Close();
    output.file.reset();
  } else {
    end = BrowseResults(form, results);
  }
  FreeResultList(results);
  return end;
}

}  // namespace search
