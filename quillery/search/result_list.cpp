/*
 * Turns the matches of a search into a list ordered by a text key built for each citation.
 * Ordering reads each citation's head, joins the chosen sort fields into one string and sorts on
 * plain string comparison. Author and journal names are looked up by code and cached in SortNames
 * for the length of one ordering. Each node is charged to a budget when it is made, and freeing
 * the list gives the charge back.
 */
#include "quillery/search/result_list.h"

#include <algorithm>
#include <type_traits>

#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/windows.h"
#include "core/store/index_file.h"

namespace search {

namespace {

constexpr int kDotsRow = 17;

// The name key of the entry with the code, or nullopt when the code index
// does not hold it.
template <typename Record>
std::optional<std::string> LookUpNameKey(store::IndexFile& code_index, store::DataFile& data, int16_t code) {
  int32_t n = 0;
  std::string key = catalog::CodeKey(code).str();
  // The code index yields the record number n, which the read from the data file below needs.
  if (!store::FindKey(code_index, n, key)) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(data.record_length));
  store::GetRec(data, n, bytes.data());
  Record r;
  r.Load(bytes.data());
  // Journals sort by their abbreviation, not by a full name.
  if constexpr (std::is_same_v<Record, catalog::JournalRecord>) {
    return catalog::NameKey(r.abbreviation.view()).str();
  } else {
    return catalog::NameKey(r.name.view()).str();
  }
}

// A code of 0 or less means no author and gives an empty part without a message. A failed lookup
// is cached as nullopt, so the index is not searched again for that code, though the message
// appears at each use.
std::string AuthorPart(int16_t code, SortNames& names) {
  if (code <= 0) return {};
  auto it = names.authors.find(code);
  if (it == names.authors.end()) {
    catalog::FileGroups& f = catalog::Db().files;
    it = names.authors.emplace(code, LookUpNameKey<catalog::AuthorRecord>(f.acx, f.au, code)).first;
  }
  if (!it->second) {
    screen::ShowMessage(14, "Unable to locate author code in AddInOrder");
    return {};
  }
  return *it->second;
}

std::string JournalPart(int16_t code, SortNames& names) {
  if (code <= 0) return {};
  auto it = names.journals.find(code);
  if (it == names.journals.end()) {
    catalog::FileGroups& f = catalog::Db().files;
    it = names.journals.emplace(code, LookUpNameKey<catalog::JournalRecord>(f.jcx, f.jnl, code)).first;
  }
  if (!it->second) {
    screen::ShowMessage(14, "Unable to locate journal code in AddInOrder");
    return {};
  }
  return *it->second;
}

}  // namespace

std::string BuildSortKey(const SearchCriteria& criteria, const CitationHead& record, SortNames& names) {
  std::string key;
  if (!criteria.sorted) {
    // All keys are equal when no sorting is asked for, so the order comes only from the reversal
    // in OrderMatches.
    key.push_back('1');
  } else {
    // Finds the last field in use; unset fields before it add nothing to the key.
    int last = -1;
    for (int i = 0; i < kSortFieldCount; ++i) {
      if (criteria.sort_fields[static_cast<size_t>(i)] != kNoSortField) last = i;
    }
    for (int i = 0; i <= last; ++i) {
      std::string part;
      int width = 0;
      switch (criteria.sort_fields[static_cast<size_t>(i)]) {
        case kSortByAuthor1:
          part = AuthorPart(record.author1, names);
          width = kAuthorPartWidth;
          break;
        case kSortByAuthor2:
          part = AuthorPart(record.author2, names);
          width = kAuthorPartWidth;
          break;
        case kSortByJournal:
          part = JournalPart(record.journal, names);
          width = kJournalPartWidth;
          break;
        case kSortByYear:
          part = std::to_string(record.year);
          width = kYearPartWidth;
          break;
        default:
          break;
      }
      // Padding lines up the next field, so a short name cannot run into it; the last part needs
      // none. With a width of 6, "1987" becomes "1987" and two spaces.
      if (i < last && static_cast<int>(part.size()) < width) part.resize(static_cast<size_t>(width), ' ');
      key += part;
    }
  }
  if (static_cast<int>(key.size()) < kSortKeyMin) key.resize(kSortKeyMin, ' ');
  // Keys that differ only beyond the maximum become equal and fall back on the reversed match
  // order.
  if (static_cast<int>(key.size()) > kSortKeyMax) key.resize(kSortKeyMax);
  return key;
}

bool OrderMatches(const SearchCriteria& criteria, const MatchList& matches, ResultList& results, bool show_dots) {
  bool ok = true;
  SortNames names;
  CitationReader reader(catalog::Db().files.cit);
  std::vector<ResultNode> made;
  made.reserve(matches.records.size());
  int normal = screen::Attr().normal;
  int col = 2;  // the first dot, at column 1, comes with the "Sorting" line
  for (int32_t n : matches.records) {
    // The budget is charged before the node is made; when it runs out, the nodes made so far are
    // still sorted and handed over.
    if (!TakeNode(kResultNodeBytes, ok)) break;
    CitationHead head = reader.Head(n);
    made.push_back(ResultNode{n, BuildSortKey(criteria, head, names)});
    // Dots stop at the right edge of the screen, while the ordering goes on.
    if (show_dots && col <= platform::Columns()) platform::PutCell(kDotsRow, col++, '.', static_cast<uint8_t>(normal));
    if (show_dots) platform::PresentThrottled();
  }
  // Inserting each entry in front of the first key not smaller than its own
  // gives ascending keys with equal keys newest first: the reverse of the
  // match order, stably sorted.
  std::reverse(made.begin(), made.end());
  // Records 4, 7, 9 with keys B, A, B are reversed to 9, 7, 4 and end as 7, 9, 4. An unstable sort
  // could swap 9 and 4.
  std::stable_sort(made.begin(), made.end(), [](const ResultNode& a, const ResultNode& b) { return a.key < b.key; });
  results.nodes = std::move(made);
  return ok;
}

void FreeResultList(ResultList& results) {
  // Must run before the list is cleared, since the count comes from its size. A second call finds
  // an empty list and gives back nothing.
  GiveNodes(static_cast<long>(results.nodes.size()), kResultNodeBytes);
  results.nodes.clear();
  results.nodes.shrink_to_fit();
}

}  // namespace search
