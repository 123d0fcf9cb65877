#include "quillery/search/run_search.h"

#include <algorithm>
#include <string>

#include "core/platform/machine.h"
#include "core/query/gather_matches.h"
#include "core/screen/attributes.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"

namespace search {

namespace {

constexpr int kProgressRow = 12;
constexpr int kProgressCol = 29;
constexpr std::string_view kProgressLabel = "Scanning Record: ";
constexpr int kProgressWidth = 5;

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

  // Show(n) for n = first to last in order, in a few steps: in a rising run
  // of record numbers no number is shorter than the one before it, so only
  // the numbers at the moments the terminal is refreshed are written.
  void ShowRange(int32_t first, int32_t last) {
    if (first > last) return;
    Show(first);
    if (first < 0) {
      for (int32_t n = first + 1; n <= last; ++n) Show(n);
      return;
    }
    int64_t left = static_cast<int64_t>(last) - first;
    int32_t n = first;
    while (left > 0) {
      int32_t step = static_cast<int32_t>(std::min<int64_t>(left, kPresentEvery - since_present_));
      n += step;
      left -= step;
      pending_value_ = n;
      pending_ = true;
      since_present_ += step;
      if (since_present_ >= kPresentEvery) {
        since_present_ = 0;
        Flush();
        platform::PresentThrottled();
      }
    }
  }

  // Show(n) for each of the numbers in order. In a rising run (each number
  // at least the one before it, none negative) no number is shorter than the
  // one before it: of the run only its first and the numbers at the moments
  // the terminal is refreshed are written.
  void ShowList(const int32_t* numbers, size_t count) {
    size_t i = 0;
    while (i < count) {
      Show(numbers[i]);
      // Show calls before the one that refreshes the terminal.
      const size_t end = std::min(count, i + static_cast<size_t>(kPresentEvery - since_present_));
      size_t j = i + 1;
      if (numbers[i] >= 0)
        while (j < end && numbers[j] >= numbers[j - 1]) ++j;
      if (j > i + 1) {
        pending_value_ = numbers[j - 1];
        since_present_ += static_cast<int>(j - 1 - i);
      }
      i = j;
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

// The screen's side of a search: the progress line, the message about a
// code never used in a citation, the sort-key lookup messages and the dots
// of the ordering stage.
class ScreenEvents : public SearchEvents {
 public:
  explicit ScreenEvents(bool show_dots) : show_dots_(show_dots) {}

  void RecordHandled(int32_t n) override { progress_.Show(n); }
  void RecordsHandled(const int32_t* numbers, size_t count) override { progress_.ShowList(numbers, count); }
  void RecordRangeHandled(int32_t first, int32_t last) override { progress_.ShowRange(first, last); }

  void CodeNeverUsed(catalog::CodeTableKind table) override {
    progress_.Flush();
    std::string text = "That ";
    text += table == catalog::CodeTableKind::kAuthors ? "author" : "keyword";
    text += " has never been  used in a citation.";
    screen::ShowMessage(14, text);
  }

  void WordIndexBuilding(int32_t done, int32_t total) override {
    int normal = screen::Attr().normal;
    std::string line = "Building the word index: " + std::to_string(done) + " of " + std::to_string(total);
    screen::WriteCentred(kWordBuildRow, 40, 40, normal, line);
    building_shown_ = true;
    platform::PresentThrottled();
  }

  void WordsFailed(const std::string& message) override {
    progress_.Flush();
    ClearBuildLine();
    screen::ShowMessage(14, message);
  }

  // The build line goes once the index is built.
  void ClearBuildLine() {
    if (building_shown_) screen::FillBox(kWordBuildRow, 1, 1, platform::Columns(), screen::Attr().normal, ' ');
    building_shown_ = false;
  }

  void SortNameMissing(bool journal) override {
    screen::ShowMessage(
        14, journal ? "Unable to locate journal code in AddInOrder" : "Unable to locate author code in AddInOrder");
  }

  void MatchOrdered(size_t i) override {
    if (!show_dots_) return;
    if (dot_col_ <= platform::Columns()) {
      platform::PutCell(kDotsRow, dot_col_++, '.', static_cast<uint8_t>(screen::Attr().normal));
    }
    if (i % 256 == 0) platform::PresentThrottled();
  }

 private:
  static constexpr int kDotsRow = 17;
  static constexpr int kWordBuildRow = 14;
  Progress progress_;
  bool show_dots_;
  bool building_shown_ = false;
  int dot_col_ = 2;  // the first dot, at column 1, comes with the "Sorting" line
};

}  // namespace

void ShowProgress(int32_t n) {
  Progress p;
  p.Show(n);
}

bool GatherMatches(const SearchCriteria& criteria, MatchList& matches) {
  ScreenEvents events(false);
  bool ok = CollectMatches(criteria, matches, &events);
  events.ClearBuildLine();
  return ok;
}

bool OrderMatches(const SearchCriteria& criteria, const MatchList& matches, ResultList& results, bool show_dots) {
  ScreenEvents events(show_dots);
  return SortMatches(criteria, matches, results, &events);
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
