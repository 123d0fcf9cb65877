/*
 * Compares side store rows with the main records in two passes. The first separates rows that
 * agree with their record from stale ones and looks for shared identifiers among those that agree.
 * The second, with mend, gives stale rows to records without a row, which are known only once the
 * first pass has seen every row.
 */
#include "core/catalog/side_store_check.h"

#include <filesystem>
#include <set>

#include "core/catalog/side_store.h"

namespace catalog {

SideStoreReport CheckSideStore(const std::string& path, const std::map<int32_t, CitationRecord>& mains, bool mend) {
  SideStoreReport report;
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return report;
  report.present = true;
  const std::string label = std::filesystem::path(path).filename().string();
  std::string error;
  std::unique_ptr<SideStore> store = SideStore::OpenPath(path, false, &error);
  if (!store) {
    report.problems.push_back(label + ": " + error);
    return report;
  }
  std::vector<SideRow> rows = store->Rows();
  std::map<std::string, int64_t> pmids, dois;
  std::set<int32_t> matched;
  std::vector<SideRow*> stale;
  for (SideRow& row : rows) {
    const std::string name =
        label + " row " + std::to_string(row.id) + (row.pmid.empty() ? "" : " (PMID " + row.pmid + ")");
    if (!row.stale) {
      auto main = mains.find(row.record);
      if (main == mains.end() || CitationFingerprint(main->second) != row.fingerprint) {
        report.notices.push_back(name + ": no longer agrees with citation record " + std::to_string(row.record) +
                                 "; kept as stale");
        // A row flagged here joins the second pass, so one run can flag it and match it elsewhere;
        // without mend, skipping it avoids a second notice.
        if (mend && store->MarkStale(row.id)) row.stale = true;
        if (!mend) continue;
      } else {
        matched.insert(row.record);
        if (!row.pmid.empty()) {
          // The first id stays in the map: if rows 3, 7 and 9 share a PMID, 7 and 9 are each
          // reported against row 3.
          auto [it, fresh] = pmids.emplace(row.pmid, row.id);
          if (!fresh) report.problems.push_back(name + ": the PMID of row " + std::to_string(it->second) + " as well");
        }
        if (!row.doi_key.empty()) {
          auto [it, fresh] = dois.emplace(row.doi_key, row.id);
          if (!fresh) report.problems.push_back(name + ": the DOI of row " + std::to_string(it->second) + " as well");
        }
        continue;
      }
    }
    stale.push_back(&row);
  }
  for (SideRow* row : stale) {
    if (!mend) {
      report.notices.push_back(label + " row " + std::to_string(row->id) + ": stale, kept");
      continue;
    }
    for (const auto& [n, main] : mains) {
      // The lowest free record that agrees wins: with 12 taken and 40 and 55 agreeing, the row
      // goes to 40.
      if (matched.count(n) != 0 || main.title.str() != row->first_line || main.year != row->year) continue;
      if (store->MatchAgain(row->id, n, main)) {
        matched.insert(n);
        report.notices.push_back(label + " row " + std::to_string(row->id) + ": matched again to citation record " +
                                 std::to_string(n));
      }
      break;
    }
  }
  return report;
}

}  // namespace catalog
