#include "quillery/search/run_search.h"

#include <string>

#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/store/error_report.h"
#include "core/store/index_file.h"
#include "quillery/search/citation_reader.h"

namespace search {

namespace {

constexpr int kProgressRow = 12;
constexpr int kProgressCol = 29;
constexpr std::string_view kProgressLabel = "Scanning Record: ";
constexpr int kProgressWidth = 5;

enum class CodeTable { kAuthors, kKeys };

// The progress line: its label is written once per search (every write of it
// would put the same characters there), the number for every record.
struct Progress {
  bool label_shown = false;

  void Show(int32_t n) {
    int normal = screen::Attr().normal;
    if (!label_shown) {
      screen::WriteAt(kProgressRow, kProgressCol, normal,
                      std::string(kProgressLabel) + std::string(kProgressWidth, ' '));
      label_shown = true;
    }
    char digits[16];
    int len = std::snprintf(digits, sizeof digits, "%*d", kProgressWidth, static_cast<int>(n));
    screen::WriteAt(kProgressRow, kProgressCol + static_cast<int>(kProgressLabel.size()), normal,
                    std::string_view(digits, static_cast<size_t>(len)));
    platform::PresentThrottled();
  }
};

// A chain longer than the file has records runs in a circle.
[[noreturn]] void ChainDamaged(const store::DataFile& file, int32_t n) {
  store::NameScope scope("GetRec");
  store::Fail(store::kErrFileDamaged, file.name, n);
}

void ScanCitations(const SearchCriteria& c, CitationReader& reader, MatchList& matches, bool& ok, Progress& progress) {
  reader.Scan([&](int32_t n, const uint8_t* bytes) {
    progress.Show(n);
    CitationHead h = DecodeHead(bytes);
    if (!h.main) return true;
    bool match = true;
    if (c.sentinel_only && h.sentinel == 0) match = false;
    if (c.journal_given && h.journal != c.journal) match = false;
    if (match) AppendMatch(matches, n, ok);
    return ok;
  });
}

void GatherSubjects(const SearchCriteria& c, CitationReader& reader, MatchList& list, bool& ok, Progress& progress) {
  store::DataFile& cit = catalog::Db().files.cit;
  for (int32_t r : c.subject_heads.first_citations) {
    if (!ok) break;
    progress.Show(r);
    CitationHead h = reader.Head(r);
    if (!AppendMatch(list, r, ok)) break;
    int32_t steps = 0;
    while (h.next_citation > 0 && ok) {
      if (++steps >= reader.count()) ChainDamaged(cit, h.next_citation);
      int32_t next = h.next_citation;
      if (!AppendMatch(list, next, ok)) break;
      progress.Show(next);
      h = reader.Head(next);
    }
  }
}

void ShowNeverUsed(CodeTable table) {
  std::string text = "That ";
  text += table == CodeTable::kAuthors ? "author" : "keyword";
  text += " has never been  used in a citation.";
  screen::ShowMessage(14, text);
}

void GatherCode(CodeTable table, int16_t code, MatchList& gathered, bool& ok, Progress& progress) {
  store::IndexFile& index = table == CodeTable::kAuthors ? catalog::Db().files.cax : catalog::Db().files.ckx;
  const std::string code_key = catalog::CodeKey(code).str();
  store::ResetIndexPosition(index);
  int32_t record = 0;
  std::string key = code_key;
  if (!store::FindKey(index, record, key)) {
    ShowNeverUsed(table);
    return;
  }
  progress.Show(record);
  if (!AppendMatch(gathered, record, ok)) return;
  while (ok) {
    if (!store::NextKey(index, record, key) || key != code_key) break;
    if (!AppendMatch(gathered, record, ok)) break;
    progress.Show(record);
  }
}

void ApplyCode(CodeTable table, int16_t code, MatchList& current, bool& applied, bool& ok, Progress& progress) {
  MatchList gathered;
  GatherCode(table, code, gathered, ok, progress);
  if (!applied) {
    current.records.swap(gathered.records);
    applied = true;
  } else {
    Intersect(current, gathered);
  }
}

void IndexSearch(const SearchCriteria& c, CitationReader& reader, MatchList& current, bool& ok, Progress& progress) {
  bool applied = false;
  if (c.by_subject) {
    GatherSubjects(c, reader, current, ok, progress);
    applied = true;
  }
  if (c.author1_given) ApplyCode(CodeTable::kAuthors, c.author1, current, applied, ok, progress);
  if (c.author2_given) ApplyCode(CodeTable::kAuthors, c.author2, current, applied, ok, progress);
  if (c.keys_given) {
    // Every filled key slot narrows the list, also one after an empty slot.
    for (int16_t code : c.keys) {
      if (code > 0) ApplyCode(CodeTable::kKeys, code, current, applied, ok, progress);
    }
  }
  if (c.sentinel_only || c.journal_given) {
    FilterMatches(current, [&](int32_t n) {
      progress.Show(n);
      CitationHead h = reader.Head(n);
      if (c.sentinel_only && h.sentinel == 0) return false;
      if (c.journal_given && h.journal != c.journal) return false;
      return true;
    });
  }
}

}  // namespace

void ShowProgress(int32_t n) {
  Progress p;
  p.Show(n);
}

bool GatherMatches(const SearchCriteria& criteria, MatchList& matches) {
  bool ok = true;
  Progress progress;
  CitationReader reader(catalog::Db().files.cit);
  if (UsesScan(criteria)) {
    ScanCitations(criteria, reader, matches, ok, progress);
  } else {
    IndexSearch(criteria, reader, matches, ok, progress);
  }
  return ok;
}

void RunSearch(const SearchCriteria& criteria, MatchList& matches, bool& found, int& key) {
  int normal = screen::Attr().normal;
  screen::FillBox(1, 1, platform::Rows(), platform::Columns(), normal, ' ');
  screen::WriteCentred(2, 40, 40, normal, "Quillery Extended Search");
  bool ok = GatherMatches(criteria, matches);
  if (!ok) screen::ShowMessage(14, kTooManyMatchesMessage);
  found = !matches.records.empty();
  key = kNoKey;
}

}  // namespace search
