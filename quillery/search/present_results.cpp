/*
 * Takes the matches of a search from ordering to their destination: an export file, the printer
 * and Search.Bib, or the browser. The caller fills an OutputChoice beforehand, and its export
 * index is tested first, ahead of the printer and file flags in the criteria. Ordering builds a
 * result list that each of these routes reads, and the list is released once the route is done.
 */
#include "quillery/search/present_results.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/side_store.h"
#include "core/catalog/word_index.h"
#include "core/exchange/export_citation.h"
#include "core/exchange/exporters.h"
#include "core/platform/dos_names.h"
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
// Reported for any failure to open Search.Bib, whatever the actual cause.
constexpr int kAccessDenied = 5;

struct ExportFile {
  const char* name;
  exchange::ExportFormat format;
};
// Indexed as kExportEntries.
constexpr ExportFile kExportFiles[] = {{"Export.bib", exchange::ExportFormat::kBibtex},
                                       {"Export.ris", exchange::ExportFormat::kRis},
                                       {"Export.json", exchange::ExportFormat::kCslJson}};

// Writes the citations in the chosen export format; false when the file
// could not be written whole.
bool WriteExport(const std::vector<int32_t>& records, const ExportFile& file) {
  std::string host;
  if (!platform::ResolveDosName(file.name, &host)) return false;
  // Declared before the loader, which works through the side pointer, so it is destroyed after the
  // loader.
  std::unique_ptr<catalog::SideStore> owned_side;
  catalog::SideStore* side = catalog::ExistingDatabaseSideStore(&owned_side);
  // Binary mode keeps the exporter's line ends as they are; "w" empties an existing file.
  std::FILE* out = std::fopen(host.c_str(), "wb");
  if (!out) return false;
  std::unique_ptr<exchange::Exporter> exporter = exchange::MakeExporter(file.format);
  exchange::ExportLoader loader(side);
  std::string text;
  bool ok = true;
  // Once a write fails ok stays false and nothing more is written, but the text is still cleared,
  // so the buffer does not grow over the remaining records.
  auto flush = [&] {
    ok = ok && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    text.clear();
  };
  exporter->Begin(text);
  for (int32_t n : records) {
    exporter->Add(loader.Load(n), text);
    // Writes in pieces of just over 65,536 bytes instead of holding the whole export in memory.
    if (text.size() > (1u << 16)) flush();
    platform::PresentThrottled();
  }
  exporter->End(text);
  flush();
  // Closing writes out what stdio still buffers, so a full disk may show up only here. The file is
  // closed even after a failed write.
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

}  // namespace

void ChooseOutputFormat(OutputChoice& output) { ChooseFormat(&output.format, &output.export_choice); }

void OpenSearchBibFor(OutputChoice& output) {
  output.file = OpenSearchBib();
  if (!output.file || !output.file->ok()) {
    // An empty pointer is how PresentResults learns that there is no file to write to.
    output.file.reset();
    store::RuntimeError(kAccessDenied, kSearchBibAddress);
  }
}

screen::ScreenEnd PresentResults(const SearchFormTable& form, SearchCriteria& criteria, const MatchList& matches,
                                 bool found, int& key, OutputChoice& output) {
  // Set before the first return, so the caller gets kNoKey on the no-match path too.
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
  // A false result still leaves a usable shorter list, which is presented after the message.
  if (!OrderMatches(criteria, matches, results, true)) screen::ShowMessage(14, kIncompleteListMessage);
  if (output.export_choice >= 0) {
    std::vector<int32_t> records;
    records.reserve(results.nodes.size());
    for (const ResultNode& node : results.nodes) records.push_back(node.record);
    const ExportFile& file = kExportFiles[output.export_choice];
    if (WriteExport(records, file))
      screen::ShowMessage(12, std::string("The citations were written to ") + file.name);
    else
      screen::ShowMessage(12, std::string("The file ") + file.name + " could not be written");
  } else if (criteria.to_printer || criteria.to_file) {
    CitationOutput out;
    out.numbered = criteria.numbered;
    // The running number goes in here and is copied back after the output, so a later presentation
    // with the same criteria carries on from it.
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
  // Shared by the three routes; it returns the nodes that OrderMatches took from the budget.
  FreeResultList(results);
  return end;
}

}  // namespace search
