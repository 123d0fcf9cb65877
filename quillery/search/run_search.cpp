#include "quillery/search/run_search.h"

#include <algorithm>
#include <string>

#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/catalog/word_index.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/store/error_report.h"
#include "core/store/index_file.h"
#include "quillery/search/record_reader.h"

namespace search {

namespace {

constexpr int kProgressRow = 12;
constexpr int kProgressCol = 29;
constexpr std::string_view kProgressLabel = "Scanning Record: ";
constexpr int kProgressWidth = 5;
constexpr int kWordBuildRow = 14;

enum class CodeTable { kAuthors, kKeys };

// The progress line: "Scanning Record: " and the number of every record
// handled. What is on the screen matters only when it can be seen: when the
// terminal is refreshed (at a capped rate, checked every kPresentEvery
// records), when a message box waits for a key and when the search ends. So
// the number is written at those moments, and before a shorter number
// follows a longer one (the cells beyond the fifth keep the longer one's
// digits, as when every number is written); the screen then shows exactly
// what writing every number would show. Only cells that change are written.
class Progress {
 public:
  ~Progress() { Flush(); }

  void Show(int32_t n) {
    if (pending_ && Width(n) < Width(pending_value_)) Write(pending_value_);
    pending_value_ = n;
    pending_ = true;
    if (++since_present_ >= kPresentEvery) {
      since_present_ = 0;
      Flush();
      platform::PresentThrottled();
    }
  }

  void Flush() {
    if (pending_) Write(pending_value_);
    pending_ = false;
  }

 private:
  static constexpr int kPresentEvery = 256;

  static int Width(int32_t n) {
    if (n >= 0 && n < 100000) return kProgressWidth;
    int width = n < 0 ? 2 : 1;
    for (int64_t v = n < 0 ? -static_cast<int64_t>(n) : n; v >= 10; v /= 10) ++width;
    return width < kProgressWidth ? kProgressWidth : width;
  }

  void Write(int32_t n) {
    int normal = screen::Attr().normal;
    if (!label_shown_) {
      screen::WriteAt(kProgressRow, kProgressCol, normal,
                      std::string(kProgressLabel) + std::string(kProgressWidth, ' '));
      label_shown_ = true;
      std::fill(shown_, shown_ + kProgressWidth, ' ');
      shown_length_ = kProgressWidth;
    }
    // n right-aligned in kProgressWidth characters (more when it is longer).
    char reversed[12];
    int r = 0;
    uint32_t v = n < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(n)) : static_cast<uint32_t>(n);
    do {
      reversed[r++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
    if (n < 0) reversed[r++] = '-';
    char digits[12];
    int len = 0;
    for (int pad = kProgressWidth - r; pad > 0; --pad) digits[len++] = ' ';
    while (r > 0) digits[len++] = reversed[--r];
    const int col = kProgressCol + static_cast<int>(kProgressLabel.size());
    for (int i = 0; i < len; ++i) {
      if (i >= shown_length_ || shown_[i] != digits[i]) {
        platform::PutCell(kProgressRow, col + i, static_cast<uint8_t>(digits[i]), static_cast<uint8_t>(normal));
        shown_[i] = digits[i];
      }
    }
    if (len > shown_length_) shown_length_ = len;
  }

  bool label_shown_ = false;
  char shown_[12] = {};
  int shown_length_ = 0;
  bool pending_ = false;
  int32_t pending_value_ = 0;
  int since_present_ = 0;
};

// A chain longer than the file has records runs in a circle.
[[noreturn]] void ChainDamaged(const store::DataFile& file, int32_t n) {
  store::NameScope scope("GetRec");
  store::Fail(store::kErrFileDamaged, file.name, n);
}

void ScanCitations(const SearchCriteria& c, RecordReader& reader, MatchList& matches, bool& ok, Progress& progress) {
  reader.Scan([&](int32_t n, const uint8_t* bytes) {
    progress.Show(n);
    // Only the fields the criteria test are decoded.
    if (!catalog::IsMainCitationRecord(bytes)) return true;
    bool match = true;
    if (c.sentinel_only && bytes[catalog::citation_offset::kSentinel] == 0) match = false;
    if (c.journal_given && platform::le::GetI16(bytes + catalog::citation_offset::kJournal) != c.journal) {
      match = false;
    }
    if (match) AppendMatch(matches, n, ok);
    return ok;
  });
}

void GatherSubjects(const SearchCriteria& c, RecordReader& reader, MatchList& list, bool& ok, Progress& progress) {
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
    progress.Flush();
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

// The progress of building the word index, for a database that has none yet
// or whose files changed behind its back.
void ShowWordIndexBuild(int32_t done, int32_t total) {
  int normal = screen::Attr().normal;
  std::string line = "Building the word index: " + std::to_string(done) + " of " + std::to_string(total);
  screen::WriteCentred(kWordBuildRow, 40, 40, normal, line);
  platform::PresentThrottled();
}

// The citations with the words: the starting list when no other criterion
// started one, otherwise one more narrowing. The list starts in record
// order, as a scan of the citation file finds them.
void ApplyWords(const SearchCriteria& c, MatchList& current, bool& applied, bool& ok, Progress& progress) {
  std::vector<int32_t> found;
  std::string error;
  bool building = !catalog::WordIndexInStep();
  bool done = catalog::FindCitationsByWords(c.words, false, ShowWordIndexBuild, found, error);
  if (building) screen::FillBox(kWordBuildRow, 1, 1, platform::Columns(), screen::Attr().normal, ' ');
  if (!done) {
    progress.Flush();
    screen::ShowMessage(14, error);
    found.clear();
  }
  if (!applied) {
    for (int32_t n : found) {
      progress.Show(n);
      if (!AppendMatch(current, n, ok)) break;
    }
    applied = true;
    return;
  }
  FilterMatches(current, [&](int32_t n) {
    progress.Show(n);
    return std::binary_search(found.begin(), found.end(), n);
  });
}

void IndexSearch(const SearchCriteria& c, RecordReader& reader, MatchList& current, bool& ok, Progress& progress) {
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
  if (c.words_given) ApplyWords(c, current, applied, ok, progress);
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
  RecordReader reader(catalog::Db().files.cit);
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
