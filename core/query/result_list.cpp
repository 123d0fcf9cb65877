#include "core/query/result_list.h"

#include <algorithm>
#include <cstring>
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
  struct Walk {
    const std::vector<bool>* wanted;
    std::vector<std::pair<int16_t, int32_t>> found;  // code, record
  } walk{&wanted, {}};
  store::VisitEntries(
      code_index,
      [](void* context, int32_t n, const uint8_t* key, size_t length) {
        Walk& w = *static_cast<Walk*>(context);
        // A key that is not a code's holds none (kNoCode).
        int16_t code =
            catalog::CodeOfKey(catalog::IndexKey(std::string_view(reinterpret_cast<const char*>(key), length)));
        if (code > 0 && (*w.wanted)[static_cast<size_t>(code)]) w.found.emplace_back(code, n);
        return true;
      },
      &walk);
  for (const auto& [code, n] : walk.found) {
    Record r;
    r.Load(reader.Read(n));
    keys.by_code[code] = NameKeyOf(r);
  }
  keys.complete = true;
}

// The code or year of the head that a sort field takes its part from.
int16_t FieldValue(int16_t field, const CitationHead& h) {
  switch (field) {
    case kSortByAuthor1:
      return h.author1;
    case kSortByAuthor2:
      return h.author2;
    case kSortByJournal:
      return h.journal;
    case kSortByYear:
      return h.year;
    default:
      return 0;
  }
}

// The part of a field for a code or year, not yet padded (a view of the name
// keys, or of `year`); *missing when the code is not in its table.
std::string_view FieldPart(int16_t field, int16_t value, SortNames& names, std::string& year, bool* missing) {
  *missing = false;
  switch (field) {
    case kSortByAuthor1:
    case kSortByAuthor2:
    case kSortByJournal: {
      const bool journal = field == kSortByJournal;
      if (value <= 0) return {};
      NameKeys& keys = journal ? names.journals : names.authors;
      auto it = keys.by_code.find(value);
      if (it == keys.by_code.end() && !keys.complete) {
        it = keys.by_code
                 .emplace(value,
                          LookUpNameKey(journal ? catalog::CodeTableKind::kJournals : catalog::CodeTableKind::kAuthors,
                                        value))
                 .first;
      }
      if (it == keys.by_code.end() || !it->second) {
        *missing = true;
        return {};
      }
      return *it->second;
    }
    case kSortByYear:
      year = std::to_string(value);
      return year;
    default:
      return {};
  }
}

// The width blanks pad a field's part to when a later part follows (0: none).
int FieldWidth(int16_t field) {
  switch (field) {
    case kSortByAuthor1:
    case kSortByAuthor2:
      return kAuthorPartWidth;
    case kSortByJournal:
      return kJournalPartWidth;
    case kSortByYear:
      return kYearPartWidth;
    default:
      return 0;
  }
}

// The sort fields up to the last one chosen: those a key is made of.
int SortFieldsUsed(const SearchCriteria& criteria) {
  int used = 0;
  for (int i = 0; i < kSortFieldCount; ++i)
    if (criteria.sort_fields[static_cast<size_t>(i)] != kNoSortField) used = i + 1;
  return used;
}

// Reading a whole code index costs about as much as looking up one code in
// every kWholeIndexShare of its entries.
constexpr int32_t kWholeIndexShare = 24;

// Reads the name keys of the codes the heads name: through the whole code
// index of the table when they name many of its codes, otherwise code by code.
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
  if (codes * kWholeIndexShare > entries) {
    LoadNameKeys<Record>(code_index, data, wanted, keys);
    return;
  }
  // Otherwise each code is looked up, in ascending order: the index holds
  // them in that order, so codes near each other are found on the leaf
  // read last.
  RecordReader reader(data);
  for (int32_t code = 1; code < static_cast<int32_t>(wanted.size()); ++code) {
    if (!wanted[static_cast<size_t>(code)]) continue;
    int32_t n = catalog::FindCodeRecord(code_index, static_cast<int16_t>(code));
    if (n == 0) {
      keys.by_code[static_cast<int16_t>(code)] = std::nullopt;
      continue;
    }
    Record r;
    r.Load(reader.Read(n));
    keys.by_code[static_cast<int16_t>(code)] = NameKeyOf(r);
  }
  keys.complete = true;
}

}  // namespace

std::string BuildSortKey(const SearchCriteria& criteria, const CitationHead& record, SortNames& names,
                         SearchEvents* events) {
  std::string key;
  if (!criteria.sorted) {
    key.push_back('1');
  } else {
    const int last = SortFieldsUsed(criteria) - 1;
    for (int i = 0; i <= last; ++i) {
      const int16_t field = criteria.sort_fields[static_cast<size_t>(i)];
      std::string year;
      bool missing = false;
      std::string part(FieldPart(field, FieldValue(field, record), names, year, &missing));
      if (missing && events) events->SortNameMissing(field == kSortByJournal);
      const int width = FieldWidth(field);
      if (i < last && static_cast<int>(part.size()) < width) part.resize(static_cast<size_t>(width), ' ');
      key += part;
    }
  }
  if (static_cast<int>(key.size()) < kSortKeyMin) key.resize(kSortKeyMin, ' ');
  if (static_cast<int>(key.size()) > kSortKeyMax) key.resize(kSortKeyMax);
  return key;
}

namespace {

// One field of the sort key: where its part comes from and how wide it is.
struct KeyField {
  int16_t field = kNoSortField;
  int width = 0;  // blanks pad the part to this (0: no padding)
};

// The ranks of one field's parts over the values the heads hold: equal parts
// have equal ranks, and ranks ascend as the parts do.
struct FieldRanks {
  int32_t low = 0;             // the least value held
  std::vector<uint32_t> slot;  // by value - low: rank * 2, + 1 when the code is not in its table
  int bits = 0;                // bits the largest rank needs
  uint32_t Rank(int16_t value) const { return slot[static_cast<size_t>(value - low)] >> 1; }
  bool Missing(int16_t value) const { return (slot[static_cast<size_t>(value - low)] & 1) != 0; }
};

// Ranks the parts of the field; false when a part is wider than the field's
// width (the keys are then compared whole).
bool RankField(const KeyField& f, bool last, int prefix, const std::vector<CitationHead>& heads, SortNames& names,
               FieldRanks& out) {
  int32_t low = INT16_MAX, high = INT16_MIN;
  for (const CitationHead& h : heads) {
    int32_t v = FieldValue(f.field, h);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  if (heads.empty()) low = high = 0;
  constexpr uint32_t kUnseen = UINT32_MAX;
  out.low = low;
  out.slot.assign(static_cast<size_t>(high - low + 1), kUnseen);
  // The distinct parts, each with the first eight bytes of it as one number,
  // so that most comparisons of the sort look at one number.
  struct Part {
    uint64_t prefix;
    int16_t value;
    uint8_t length;
    char text[kSortKeyMin];
    std::string_view view() const { return {text, length}; }
  };
  std::vector<Part> parts;
  std::string year;
  for (const CitationHead& h : heads) {
    int16_t v = FieldValue(f.field, h);
    uint32_t& slot = out.slot[static_cast<size_t>(v - low)];
    if (slot != kUnseen) continue;
    bool missing = false;
    std::string_view text = FieldPart(f.field, v, names, year, &missing);
    slot = missing ? 1 : 0;
    size_t length = text.size();
    if (!last) {
      if (static_cast<int>(length) > f.width) return false;
      length = static_cast<size_t>(f.width);
    } else {
      // The last part ends the key: padded to the key's least length, and
      // no key reaches the greatest.
      if (prefix + static_cast<int>(length) > kSortKeyMax) return false;
      if (prefix + static_cast<int>(length) < kSortKeyMin) length = static_cast<size_t>(kSortKeyMin - prefix);
    }
    if (length > static_cast<size_t>(kSortKeyMin)) return false;
    Part part{0, v, static_cast<uint8_t>(length), {}};
    std::memset(part.text, ' ', length);
    if (!text.empty()) std::memcpy(part.text, text.data(), text.size());
    for (size_t b = 0; b < 8; ++b)
      part.prefix = (part.prefix << 8) | (b < length ? static_cast<uint8_t>(part.text[b]) : 0u);
    parts.push_back(part);
  }
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.view() < b.view();
  });
  uint32_t r = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && parts[i].view() != parts[i - 1].view()) ++r;
    out.slot[static_cast<size_t>(parts[i].value - low)] |= r << 1;
  }
  while ((r >> out.bits) != 0) ++out.bits;
  return true;
}

// Sorts (key, index) pairs by key, equal keys keeping their order: a radix
// sort over the `bits` low bits of the keys, eight at a time.
void RadixSort(std::vector<std::pair<uint64_t, uint32_t>>& items, int bits) {
  std::vector<std::pair<uint64_t, uint32_t>> other(items.size());
  for (int shift = 0; shift < bits; shift += 8) {
    size_t counts[257] = {};
    for (const auto& item : items) ++counts[((item.first >> shift) & 0xFF) + 1];
    for (int b = 0; b < 256; ++b) counts[b + 1] += counts[b];
    for (const auto& item : items) other[counts[(item.first >> shift) & 0xFF]++] = item;
    items.swap(other);
  }
}

}  // namespace

bool SortMatches(const SearchCriteria& criteria, const MatchList& matches, ResultList& results, SearchEvents* events) {
  bool ok = true;
  const std::vector<int32_t>& records = matches.records;
  if (!criteria.sorted) {
    // Every key is the same: the order is the reverse of the match order.
    size_t made = TakeNodes(records.size(), kResultNodeBytes, ok);
    if (events)
      for (size_t i = 0; i < made; ++i) events->MatchOrdered(i);
    results.nodes.resize(made);
    for (size_t i = 0; i < made; ++i) results.nodes[i].record = records[made - 1 - i];
    return ok;
  }
  SortNames names;
  RecordReader reader(catalog::Db().files.cit);
  const size_t made = TakeNodes(records.size(), kResultNodeBytes, ok);
  std::vector<CitationHead> heads;
  heads.reserve(made);
  // Records far apart in the file: their memory is asked for a few ahead.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < made; ++i) {
    if (i + kAhead < made) reader.PrefetchSortFields(records[i + kAhead]);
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
  // The fields up to the last one chosen, as BuildSortKey puts them together.
  std::vector<KeyField> fields(static_cast<size_t>(SortFieldsUsed(criteria)));
  int prefix = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    KeyField& k = fields[i];
    k.field = criteria.sort_fields[i];
    k.width = FieldWidth(k.field);
    if (i + 1 < fields.size()) prefix += k.width;
  }
  std::vector<FieldRanks> ranks(fields.size());
  bool ranked = true;
  int bits = 0;
  for (size_t i = 0; i < fields.size() && ranked; ++i) {
    ranked = RankField(fields[i], i + 1 == fields.size(), prefix, heads, names, ranks[i]);
    bits += ranks[i].bits;
  }
  // Inserting each entry in front of the first key not smaller than its own
  // gives ascending keys with equal keys newest first: the reverse of the
  // match order, stably sorted.
  std::vector<std::pair<uint64_t, uint32_t>> order(made);
  if (ranked && bits <= 64) {
    for (size_t i = 0; i < made; ++i) {
      uint64_t key = 0;
      for (size_t p = 0; p < fields.size(); ++p) {
        const int16_t value = FieldValue(fields[p].field, heads[i]);
        if (events && ranks[p].Missing(value)) events->SortNameMissing(fields[p].field == kSortByJournal);
        key = (key << ranks[p].bits) | ranks[p].Rank(value);
      }
      if (events) events->MatchOrdered(i);
      order[made - 1 - i] = {key, static_cast<uint32_t>(i)};
    }
    RadixSort(order, bits);
  } else {
    // Parts wider than their fields: the keys themselves are compared.
    std::vector<std::string> keys(made);
    for (size_t i = 0; i < made; ++i) {
      keys[i] = BuildSortKey(criteria, heads[i], names, events);
      if (events) events->MatchOrdered(i);
      order[made - 1 - i] = {0, static_cast<uint32_t>(i)};
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](const auto& a, const auto& b) { return keys[a.second] < keys[b.second]; });
  }
  results.nodes.resize(made);
  for (size_t i = 0; i < made; ++i) results.nodes[i].record = records[order[i].second];
  return ok;
}

void FreeResultList(ResultList& results) {
  GiveNodes(static_cast<long>(results.nodes.size()), kResultNodeBytes);
  results.nodes.clear();
  results.nodes.shrink_to_fit();
}

}  // namespace search
