/*
 * Turns one joined record text into a citation, or into a result that tells why there is none. It
 * first checks that the author, title and source tags stand in order, then resolves the authors,
 * wraps the title and takes the source field apart from its right end, each step erasing what it
 * used so that the next finds its own part last. The steps share that shrinking source text and
 * one result, so their order is fixed and a parser object serves one record. A result with none of
 * its three outcome flags set means a skipped record.
 */
#include "core/exchange/import_parser.h"

#include <algorithm>

namespace medline {

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr size_t kTagLength = 6;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Position of the tag with the two-letter name at or after from; kNone when absent.
size_t FindTag(std::string_view text, std::string_view name, size_t from) {
  std::string pattern = std::string(name) + "  -";
  // A hit that fails the tag test, such as one in the middle of a word, is passed over and the
  // search resumes one character later.
  for (size_t at = text.find(pattern, from); at != kNone; at = text.find(pattern, at + 1)) {
    if (IsFieldTagAt(text, at)) return at;
  }
  return kNone;
}

// Bytes up to 32 count as blank. The cast protects bytes above 127, which would be negative in a
// signed char and be trimmed as well.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// A decimal integer from 0 to 32767, digits only.
bool ParseInt16(std::string_view s, int16_t* value) {
  if (s.empty()) return false;
  int32_t v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
    // Tested after each digit, so v never passes 327679 and cannot overflow, however long the text
    // is.
    if (v > 32767) return false;
  }
  *value = static_cast<int16_t>(v);
  return true;
}

// Scans back from position from down to position 1 for a character that
// matches; -1 when the scan would have to move below position 1.
template <typename Match>
int ScanBack(const std::string& s, int from, Match match) {
  // A start below 1, which a source of two characters or fewer gives, runs no step and ends like
  // an absent character.
  for (int i = std::min(from, static_cast<int>(s.size()) - 1); i >= 1; --i) {
    if (match(s[i])) return i;
  }
  return -1;
}

std::string Line(std::string_view text, int64_t line) { return std::string(text) + std::to_string(line); }

// Holds a view of the text and a reference to the resolver, so both must outlive it.
class RecordParser {
 public:
  RecordParser(std::string_view text, int64_t line, const ResolveCodeFn& resolve)
      : text_(text), line_(line), resolve_(resolve) {}

  ParseResult Run() {
    if (text_.find("UI  -") == kNone) return result_;
    if (text_.find("Eds") != kNone || (!text_.empty() && text_[0] == '*')) return result_;
    size_t first_author = FindTag(text_, "AU", 0);
    size_t title = FindTag(text_, "TI", 0);
    if (first_author == kNone) return Fail(Line("Format error missing Author Line ", line_));
    if (title == kNone) return Fail(Line("Format error missing Title Line ", line_));
    if (title < first_author) return Fail(Line("Format error Title before Author Line ", line_));
    size_t source = FindTag(text_, "SO", title + kTagLength);
    if (source == kNone) return Fail(Line("Format error missing Source Line ", line_));

    if (!TakeAuthors(first_author + kTagLength)) return result_;
    result_.record.sentinel = 0;
    TakeTitle(title + kTagLength);
    size_t source_end = std::min(NextFieldTag(text_, source + kTagLength), text_.size());
    source_ = std::string(text_.substr(source + kTagLength, source_end - source - kTagLength));
    // Example: "J Test Med 1998 Jan 1;33(2):101-9 ". Pages take 101 and 109, volume takes "33(2)",
    // the date step leaves "J Test Med 1998 ", the year step takes 1998, and "J Test Med " remains
    // for the journal.
    if (!TakePages() || !TakeVolume() || !TakeDate() || !TakeYear()) return result_;
    std::string_view journal = Trim(source_);
    journal = journal.substr(0, std::min<size_t>(journal.size(), kJournalAbbreviationMax));
    // A journal without a letter or digit gets no code, yet the record is accepted.
    if (HasNameKeyCharacters(journal)) {
      int16_t code = resolve_(catalog::CodeTableKind::kJournals, journal);
      if (code == 0) return TableFull(catalog::CodeTableKind::kJournals);
      result_.record.journal = code;
    }
    result_.record.back_link = 0;
    result_.accepted = true;
    return result_;
  }

 private:
  ParseResult Fail(std::string printer_line) {
    result_.format_error = true;
    result_.printer_line = std::move(printer_line);
    return result_;
  }

  ParseResult TableFull(catalog::CodeTableKind kind) {
    result_.table_full = true;
    result_.full_table = kind;
    return result_;
  }

  // Cuts out each author up to the next tag; false when the table is full.
  bool TakeAuthors(size_t cursor) {
    int filled = 0;
    for (bool last = false; !last;) {
      size_t next_author = FindTag(text_, "AU", cursor);
      size_t title = FindTag(text_, "TI", cursor);
      size_t next_tag = NextFieldTag(text_, cursor);
      size_t end;
      // kNone is the largest size_t, so a missing further author compares greater than the title
      // and ends the loop. The title is always found: Run has checked it, and the cursor only
      // passes authors that stand before it.
      if (next_author < title) {
        end = std::min(next_author, next_tag);
      } else {
        end = std::min(title, next_tag);
        last = true;
      }
      std::string_view name = text_.substr(cursor, end - cursor);
      // Jumps over any other field between two authors, so its text is never taken for a name.
      cursor = (last ? title : next_author) + kTagLength;
      // The cursor has already moved, so an author without a key or beyond the limit is simply
      // passed over; filled counts slots, not AU fields.
      if (!HasNameKeyCharacters(name) || filled == kMaxImportedAuthors) continue;
      int16_t code = resolve_(catalog::CodeTableKind::kAuthors, name);
      if (code == 0) {
        TableFull(catalog::CodeTableKind::kAuthors);
        return false;
      }
      catalog::SetAuthorCode(result_.record, result_.others, filled++, code);
    }
    return true;
  }

  void TakeTitle(size_t start) {
    std::string_view rest = text_.substr(start);
    size_t end;
    if (rest.find("MH  -") != kNone) {
      end = rest.find("MH");
    } else if (rest.find("LA  -") != kNone) {
      end = rest.find("LA");
    } else {
      // Run has found a source tag behind the title, so this search cannot fail.
      end = rest.find("SO");
    }
    size_t tag = NextFieldTag(text_, start);
    // Another field, say "PT  - ", may directly follow the title; without this bound its text
    // would run into the title.
    if (tag != kNone) end = std::min(end, tag - start);
    result_.title = WrapTitle(rest.substr(0, std::min(end, rest.size())));
  }

  // Index of the last character before the blank that joining leaves at the end. Each step erases
  // up to this index and keeps the blank, so the index is right again for the next step.
  int Last() const { return static_cast<int>(source_.size()) - 2; }

  bool TakePages() {
    int l = Last();
    int colon = ScanBack(source_, l, [](char c) { return c == ':'; });
    if (colon < 0) return Reject(Line("Format error in Pages Line ", line_));
    std::string pages = source_.substr(colon + 1, l - colon);
    source_.erase(colon, l - colon + 1);
    size_t dash = pages.find('-');
    if (dash == std::string::npos) {
      // With nothing between the colon and the closing blank the pages stay unset and the record
      // passes.
      if (pages.empty()) return true;
      std::string_view page = Trim(pages);
      if (!ParseInt16(page, &result_.record.first_page))
        return Reject(Line("Format error in First Page only Val Line ", line_) + "     " + std::string(page));
      return true;
    }
    std::string_view first_text = std::string_view(pages).substr(0, dash);
    std::string_view first = Trim(first_text);
    if (!first_text.empty() && !ParseInt16(first, &result_.record.first_page))
      return Reject(Line("Format error in Begin Pg Val Line ", line_));
    std::string last_text = pages.substr(dash + 1);
    // Completes a shortened last page from the first: "123-9" takes "12" and gives 129, and "123-"
    // gives 123. The text can therefore be empty below only when the first page is empty too.
    if (last_text.size() < first.size())
      last_text = std::string(first.substr(0, first.size() - last_text.size())) + last_text;
    if (last_text.empty()) return true;
    std::string_view last = Trim(last_text);
    if (!ParseInt16(last, &result_.record.last_page))
      return Reject(Line("Format error in End Page Val Line ", line_) + "     " + std::string(last));
    return true;
  }

  bool TakeVolume() {
    int l = Last();
    int semicolon = ScanBack(source_, l, [](char c) { return c == ';'; });
    if (semicolon < 0) return Reject(Line("Format error in volume", line_));
    result_.record.volume = Trim(std::string_view(source_).substr(semicolon + 1, l - semicolon));
    source_.erase(semicolon, l - semicolon + 1);
    return true;
  }

  // Removes the last word of the date unless it is the year itself.
  bool TakeDate() {
    int i = Last();
    // Kept for a date that is only a year. In "J Test 1998 " the first loop eats the year, the
    // second finds no digit before it, and the copy brings the text back. In "1998 Jan 1" the
    // first loop eats the day and the second stops at the 8.
    std::string copy = source_;
    for (;;) {
      if (i < 1) return Reject(Line("Format error in publication date, Line ", line_));
      if (source_[i] == ' ' || source_[i] == ';') break;
      source_.erase(i, 1);
      --i;
    }
    while (i >= 1 && !IsDigit(source_[i])) {
      source_.erase(i, 1);
      --i;
    }
    if (i < 1) source_ = std::move(copy);
    return true;
  }

  bool TakeYear() {
    int l = Last();
    int blank = ScanBack(source_, l, [](char c) { return c == ' '; });
    if (blank < 0) return Reject(Line("Format error looking for year Line ", line_));
    std::string_view year = std::string_view(source_).substr(blank + 1, l - blank);
    // An empty year is let through and leaves the field unset.
    if (!year.empty() && !ParseInt16(year, &result_.record.year))
      return Reject(Line("Format error in Year Valuation Line ", line_));
    source_.erase(blank, l - blank + 1);
    return true;
  }

  bool Reject(std::string printer_line) {
    Fail(std::move(printer_line));
    return false;
  }

  std::string_view text_;
  int64_t line_;
  const ResolveCodeFn& resolve_;
  std::string source_;
  ParseResult result_;
};

}  // namespace

ParseResult ParseImportRecord(const TextBuffer& record, int64_t record_line, const ResolveCodeFn& resolve) {
  return RecordParser(record.view(), record_line, resolve).Run();
}

std::string FormatErrorScreenText(int64_t record_line) { return Line("Format error in Line", record_line); }

// True means that the stream took the bytes; they may still be buffered, so a caller that relies
// on them must flush.
bool WriteProblemsLine(std::FILE* file, const TextBuffer& record) {
  if (!BufferWrite(file, record)) return false;
  return std::fwrite("\r\n", 1, 2, file) == 2;
}

}  // namespace medline
