#include "core/query/result_list.h"

#include <algorithm>
#include <type_traits>

#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/store/index_file.h"

namespace search {

namespace {

template <typename Record>
std::string NameKeyOf(const Record& r) {
  if constexpr (std::is_same_v<Record, catalog::JournalRecord>) {
    return catalog::NameKey(r.abbreviation.view()).str();
  } else {
    return catalog::NameKey(r.name.view()).str();
  }
}

// The name key of the entry with the code, or nullopt when the code index
// does not hold it.
std::optional<std::string> LookUpNameKey(catalog::CodeTableKind kind, int16_t code) {
  catalog::CodeEntry entry;
  if (!catalog::FindByCode(catalog::DatabaseCodeTable(kind), code, &entry)) return std::nullopt;
  return catalog::NameKey(entry.name).str();
}

// Walks the whole code index and reads the records of the codes wanted (a
// code the walk does not meet is not in the index).
template <typename Record>
void LoadNameKeys(store::IndexFile& code_index, store::DataFile& data, const std::vector<bool>& wanted,
                  NameKeys& keys) {
  RecordReader reader(data);
  store::ResetIndexPosition(code_index);
  std::vector<std::pair<int32_t, std::string>> entries;
  constexpr size_t kChunk = 4096;
  for (bool more = true; more;) {
    entries.clear();
    more = store::NextEntries(code_index, kChunk, entries);
    for (const auto& [n, key] : entries) {
      if (key.size() != static_cast<size_t>(catalog::kCodeKeyLength)) continue;
      int16_t code = catalog::CodeOfKey(catalog::IndexKey(key));
      if (code <= 0 || !wanted[static_cast<size_t>(code)]) continue;
      Record r;
      r.Load(reader.Read(n));
      keys.by_code[code] = NameKeyOf(r);
    }
  }
  keys.complete = true;
}

// The sort part of the author or journal with the code: its name key, empty
// (and reported) when the code index does not hold it.
std::string NamePart(catalog::CodeTableKind kind, int16_t code, NameKeys& keys, SearchEvents* events) {
  if (code <= 0) return {};
  auto it = keys.by_code.find(code);
  if (it == keys.by_code.end() && !keys.complete) it = keys.by_code.emplace(code, LookUpNameKey(kind, code)).first;
  if (it == keys.by_code.end() || !it->second) {
    if (events) events->SortNameMissing(kind == catalog::CodeTableKind::kJournals);
    return {};
  }
  return *it->second;
}

// Reading a whole code index costs about as much as looking up one code in
// every kWholeIndexShare of its entries.
constexpr int32_t kWholeIndexShare = 16;

// Reads the whole code index of a table when the heads name many of its codes.
template <typename Record>
void PrepareNames(const std::vector<CitationHead>& heads, bool journal, bool author1, bool author2, NameKeys& keys,
                  store::IndexFile& code_index, store::DataFile& data) {
  std::vector<bool> wanted(32768, false);
  int32_t codes = 0;
  auto want = [&](int16_t code) {
    if (code > 0 && !wanted[static_cast<size_t>(code)]) {
      wanted[static_cast<size_t>(code)] = true;
      ++codes;
    }
  };
  for (const CitationHead& h : heads) {
    if (journal) want(h.journal);
    if (author1) want(h.author1);
    if (author2) want(h.author2);
  }
  int32_t entries = store::RecordCount(data);
  if (codes * kWholeIndexShare > entries) LoadNameKeys<Record>(code_index, data, wanted, keys);
}

}  // namespace

std::string BuildSortKey(const SearchCriteria& criteria, const CitationHead& record, SortNames& names,
                         SearchEvents* events) {
  std::string key;
  if (!criteria.sorted) {
    key.push_back('1');
  } else {
    int last = -1;
    for (int i = 0; i < kSortFieldCount; ++i) {
      if (criteria.sort_fields[static_cast<size_t>(i)] != kNoSortField) last = i;
    }
    for (int i = 0; i <= last; ++i) {
      std::string part;
      int width = 0;
      switch (criteria.sort_fields[static_cast<size_t>(i)]) {
        case kSortByAuthor1:
          part = NamePart(catalog::CodeTableKind::kAuthors, record.author1, names.authors, events);
          width = kAuthorPartWidth;
          break;
        case kSortByAuthor2:
          part = NamePart(catalog::CodeTableKind::kAuthors, record.author2, names.authors, events);
          width = kAuthorPartWidth;
          break;
        case kSortByJournal:
          part = NamePart(catalog::CodeTableKind::kJournals, record.journal, names.journals, events);
          width = kJournalPartWidth;
          break;
        case kSortByYear:
          part = std::to_string(record.year);
          width = kYearPartWidth;
          break;
        default:
          break;
      }
      if (i < last && static_cast<int>(part.size()) < width) part.resize(static_cast<size_t>(width), ' ');
      key += part;
    }
  }
  if (static_cast<int>(key.size()) < kSortKeyMin) key.resize(kSortKeyMin, ' ');
  if (static_cast<int>(key.size()) > kSortKeyMax) key.resize(kSortKeyMax);
  return key;
}

bool SortMatches(const SearchCriteria& criteria, const MatchList& matches, ResultList& results, SearchEvents* events) {
  bool ok = true;
  SortNames names;
  if (!criteria.sorted) {
    // Every key is the same: the order is the reverse of the match order.
    const std::string key = BuildSortKey(criteria, CitationHead{}, names, events);
    std::vector<ResultNode> made;
    made.reserve(matches.records.size());
    for (int32_t n : matches.records) {
      if (!TakeNode(kResultNodeBytes, ok)) break;
      made.push_back(ResultNode{n, key});
      if (events) events->MatchOrdered(made.size() - 1);
    }
    std::reverse(made.begin(), made.end());
    results.nodes = std::move(made);
    return ok;
  }
  RecordReader reader(catalog::Db().files.cit);
  std::vector<CitationHead> heads;
  heads.reserve(matches.records.size());
  // Records far apart in the file: their memory is asked for a few ahead.
  constexpr size_t kAhead = 16;
  const std::vector<int32_t>& records = matches.records;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!TakeNode(kResultNodeBytes, ok)) break;
    if (i + kAhead < records.size()) reader.PrefetchSortFields(records[i + kAhead]);
    heads.push_back(reader.SortFields(records[i]));
  }
  {
    bool a1 = false, a2 = false, journal = false;
    for (int16_t f : criteria.sort_fields) {
      a1 |= f == kSortByAuthor1;
      a2 |= f == kSortByAuthor2;
      journal |= f == kSortByJournal;
    }
    catalog::FileGroups& f = catalog::Db().files;
    if (a1 || a2) PrepareNames<catalog::AuthorRecord>(heads, false, a1, a2, names.authors, f.acx, f.au);
    if (journal) PrepareNames<catalog::JournalRecord>(heads, true, false, false, names.journals, f.jcx, f.jnl);
  }
  std::vector<ResultNode> made;
  made.reserve(heads.size());
  for (size_t i = 0; i < heads.size(); ++i) {
    made.push_back(ResultNode{matches.records[i], BuildSortKey(criteria, heads[i], names, events)});
    if (events) events->MatchOrdered(i);
  }
  // Inserting each entry in front of the first key not smaller than its own
  // gives ascending keys with equal keys newest first: the reverse of the
  // match order, stably sorted.
  std::reverse(made.begin(), made.end());
  // The keys are sorted through a list of positions, each with the first
  // eight bytes of its key as one number, so that most comparisons look at
  // one number and no key is moved until the order is known.
  struct Position {
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<Position> order(made.size());
  for (size_t i = 0; i < made.size(); ++i) {
    uint64_t prefix = 0;
    const std::string& k = made[i].key;
    for (size_t b = 0; b < 8; ++b) prefix = (prefix << 8) | (b < k.size() ? static_cast<uint8_t>(k[b]) : 0u);
    order[i] = Position{prefix, static_cast<uint32_t>(i)};
  }
  std::stable_sort(order.begin(), order.end(), [&](const Position& a, const Position& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return made[a.index].key < made[b.index].key;
  });
  results.nodes.clear();
  results.nodes.reserve(made.size());
  for (const Position& p : order) results.nodes.push_back(std::move(made[p.index]));
  return ok;
}

void FreeResultList(ResultList& results) {
  GiveNodes(static_cast<long>(results.nodes.size()), kResultNodeBytes);
  results.nodes.clear();
  results.nodes.shrink_to_fit();
}

}  // namespace search
