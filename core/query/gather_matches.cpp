#include "core/query/gather_matches.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/journal_index.h"
#include "core/catalog/keys.h"
#include "core/catalog/word_index.h"
#include "core/platform/le_bytes.h"
#include "core/query/record_reader.h"
#include "core/store/error_report.h"
#include "core/store/index_file.h"

namespace search {

namespace {

// A scan asks ahead for the memory of the record this many after the one it
// tests.
constexpr int32_t kScanAhead = 8;

// A chain longer than the file has records runs in a circle.
[[noreturn]] void ChainDamaged(const store::DataFile& file, int32_t n) {
  store::NameScope scope("GetRec");
  store::Fail(store::kErrFileDamaged, file.name, n);
}

void ScanCitations(const SearchCriteria& c, RecordReader& reader, MatchList& matches, bool& ok, SearchEvents& ev) {
  const size_t length = static_cast<size_t>(catalog::Db().files.cit.record_length);
  const bool sentinel_only = c.sentinel_only;
  const bool journal_given = c.journal_given;
  const int16_t journal = c.journal;
  // The matches of a block, appended together after it (as many AppendMatch
  // calls); the records handled are told a block at a time, up to the one
  // that found the reserve short, or to the end.
  std::vector<int32_t> found;
  reader.ScanBlocks([&](int32_t first, const uint8_t* bytes, int32_t records) {
    found.resize(static_cast<size_t>(records));
    int32_t* out = found.data();
    size_t count = 0;
    for (int32_t i = 0; i < records; ++i) {
      const uint8_t* r = bytes + static_cast<size_t>(i) * length;
      if (i + kScanAhead < records) __builtin_prefetch(r + kScanAhead * length + catalog::citation_offset::kSentinel);
      // Only the fields the criteria test are decoded.
      if (!catalog::IsMainCitationRecord(r)) continue;
      if (sentinel_only && r[catalog::citation_offset::kSentinel] == 0) continue;
      if (journal_given && platform::le::GetI16(r + catalog::citation_offset::kJournal) != journal) continue;
      out[count++] = first + i;
    }
    size_t appended = AppendMatches(matches, out, count, ok);
    int32_t last = appended < count ? out[appended] : first + records - 1;
    ev.RecordRangeHandled(first, last);
    return ok;
  });
}

// The citations of one journal through the journal index, in record order
// as a scan finds them; only the sentinel mark is left to test.
void GatherJournal(const SearchCriteria& c, RecordReader& reader, store::IndexFile& index, MatchList& matches, bool& ok,
                   SearchEvents& ev) {
  const std::string code_key = catalog::CodeKey(c.journal).str();
  store::ResetIndexPosition(index);
  int32_t record = 0;
  std::string key = code_key;
  if (!store::FindKey(index, record, key)) return;
  std::vector<int32_t> run{record};
  store::NextKeysEqual(index, code_key, run);
  for (int32_t n : run)
    if (n < 1 || n >= reader.count()) ChainDamaged(index.data, n);
  if (!c.sentinel_only) {
    size_t appended = AppendMatches(matches, run.data(), run.size(), ok);
    // The record that found the reserve short was handled too.
    ev.RecordsHandled(run.data(), appended < run.size() ? appended + 1 : appended);
    return;
  }
  for (int32_t n : run) {
    if (!ok) break;
    ev.RecordHandled(n);
    if (reader.Head(n).sentinel != 0) AppendMatch(matches, n, ok);
  }
}

void GatherSubjects(const SearchCriteria& c, RecordReader& reader, MatchList& list, bool& ok, SearchEvents& ev) {
  store::DataFile& cit = catalog::Db().files.cit;
  for (int32_t r : c.subject_heads.first_citations) {
    if (!ok) break;
    ev.RecordHandled(r);
    int32_t link = reader.NextCitation(r);
    if (!AppendMatch(list, r, ok)) break;
    int32_t steps = 0;
    while (link > 0 && ok) {
      if (++steps >= reader.count()) ChainDamaged(cit, link);
      int32_t next = link;
      if (!AppendMatch(list, next, ok)) break;
      ev.RecordHandled(next);
      link = reader.NextCitation(next);
    }
  }
}

void GatherCode(catalog::CodeTableKind table, int16_t code, MatchList& gathered, bool& ok, SearchEvents& ev) {
  store::IndexFile& index =
      table == catalog::CodeTableKind::kAuthors ? catalog::Db().files.cax : catalog::Db().files.ckx;
  const std::string code_key = catalog::CodeKey(code).str();
  store::ResetIndexPosition(index);
  int32_t record = 0;
  std::string key = code_key;
  if (!store::FindKey(index, record, key)) {
    ev.CodeNeverUsed(table);
    return;
  }
  ev.RecordHandled(record);
  if (!AppendMatch(gathered, record, ok)) return;
  std::vector<int32_t> run;
  store::NextKeysEqual(index, code_key, run);
  size_t appended = AppendMatches(gathered, run.data(), run.size(), ok);
  ev.RecordsHandled(run.data(), appended);
}

void ApplyCode(catalog::CodeTableKind table, int16_t code, MatchList& current, bool& applied, bool& ok,
               SearchEvents& ev) {
  MatchList gathered;
  GatherCode(table, code, gathered, ok, ev);
  if (!applied) {
    current.records.swap(gathered.records);
    applied = true;
  } else {
    Intersect(current, gathered);
  }
}

// The citations with the words: the starting list when no other criterion
// started one (in record order, as a scan of the citation file finds them),
// otherwise one more narrowing.
void ApplyWords(const SearchCriteria& c, MatchList& current, bool& applied, bool& ok, SearchEvents& ev) {
  std::vector<int32_t> found;
  std::string error;
  auto building = [&](int32_t done, int32_t total) { ev.WordIndexBuilding(done, total); };
  if (!catalog::FindCitationsByWords(c.words, false, building, found, error)) {
    ev.WordsFailed(error);
    found.clear();
  }
  if (!applied) {
    for (int32_t n : found) {
      ev.RecordHandled(n);
      if (!AppendMatch(current, n, ok)) break;
    }
    applied = true;
    return;
  }
  FilterMatches(current, [&](int32_t n) {
    ev.RecordHandled(n);
    return std::binary_search(found.begin(), found.end(), n);
  });
}

void IndexSearch(const SearchCriteria& c, RecordReader& reader, MatchList& current, bool& ok, SearchEvents& ev) {
  bool applied = false;
  if (c.by_subject) {
    GatherSubjects(c, reader, current, ok, ev);
    applied = true;
  }
  if (c.author1_given) ApplyCode(catalog::CodeTableKind::kAuthors, c.author1, current, applied, ok, ev);
  if (c.author2_given) ApplyCode(catalog::CodeTableKind::kAuthors, c.author2, current, applied, ok, ev);
  if (c.keys_given) {
    // Every filled key slot narrows the list, also one after an empty slot.
    for (int16_t code : c.keys) {
      if (code > 0) ApplyCode(catalog::CodeTableKind::kKeys, code, current, applied, ok, ev);
    }
  }
  if (c.words_given) ApplyWords(c, current, applied, ok, ev);
  if (c.sentinel_only || c.journal_given) {
    FilterMatches(current, [&](int32_t n) {
      ev.RecordHandled(n);
      CitationHead h = reader.Head(n);
      if (c.sentinel_only && h.sentinel == 0) return false;
      if (c.journal_given && h.journal != c.journal) return false;
      return true;
    });
  }
}

}  // namespace

bool CollectMatches(const SearchCriteria& criteria, MatchList& matches, SearchEvents* events) {
  bool ok = true;
  SearchEvents none;  // stands in when the caller listens to nothing
  SearchEvents& ev = events ? *events : none;
  RecordReader reader(catalog::Db().files.cit);
  store::IndexFile& journals = catalog::Db().files.cjx;
  if (UsesScan(criteria) && criteria.journal_given && criteria.journal > 0 && catalog::JournalIndexOpen(&journals)) {
    GatherJournal(criteria, reader, journals, matches, ok, ev);
  } else if (UsesScan(criteria)) {
    ScanCitations(criteria, reader, matches, ok, ev);
  } else {
    IndexSearch(criteria, reader, matches, ok, ev);
  }
  return ok;
}

}  // namespace search
