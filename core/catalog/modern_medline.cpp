/*
 * Turns the text of a tagged citation export into one ModernCitation per record. The path is
 * SplitModernRecords on the whole text, ModernFields on the lines of one record, then
 * ParseModernRecord on those fields; no state is kept between calls. Splitting works on the raw
 * bytes, ModernFields decodes them to UTF-8 line by line, and ParseModernRecord gathers the UTF-8
 * side data before it derives the code page 437 fields. Widths are counted in bytes, so a text is
 * cut only after its conversion to the code page.
 */
#include "core/catalog/modern_medline.h"

#include <algorithm>

#include "core/catalog/text_convert.h"
#include "core/catalog/title_wrap.h"

namespace catalog {

namespace {

constexpr size_t kTagMax = 4;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The cast keeps bytes above 127 from comparing as negative and being trimmed as blanks. The
// result is a view into the caller's text and lives no longer than it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

// A decimal number of digits only, from 1 to 32767.
bool PlainPage(std::string_view s, int16_t* value) {
  // Five digits at most keep v within 99999, so the sum below cannot overflow. *value is written
  // only on success, which lets callers preset 0 and ignore the result.
  if (s.empty() || s.size() > 5) return false;
  int32_t v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 32767) return false;
  *value = static_cast<int16_t>(v);
  return true;
}

// Trailing blanks go after the cut, so a cut that lands behind a blank leaves none: "Smith J" cut
// to 6 gives "Smith".
std::string Cut(std::string s, size_t width) {
  if (s.size() > width) s.resize(width);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// "10.1016/j.x [doi]" gives "10.1016/j.x" for the kind "doi".
bool TaggedId(std::string_view value, std::string_view kind, std::string* id) {
  std::string suffix = "[" + std::string(kind) + "]";
  value = Trim(value);
  // A value no longer than the suffix holds no id; testing the size first also keeps the
  // subtraction from wrapping below zero.
  if (value.size() <= suffix.size() || value.substr(value.size() - suffix.size()) != suffix) return false;
  *id = std::string(Trim(value.substr(0, value.size() - suffix.size())));
  return !id->empty();
}

// An empty piece adds nothing, not even the blank, and the first piece gets no blank before it.
void Join(std::string* to, std::string_view more) {
  if (more.empty()) return;
  if (!to->empty()) *to += ' ';
  *to += more;
}

}  // namespace

// "TI  - Text" gives the tag "TI" and value start 6. The first character must be a letter, so
// "10-15" is no tag line. value_start may be null and is left alone when the line has no tag; the
// returned tag is a view into the line.
std::string_view ModernTag(std::string_view line, size_t* value_start) {
  size_t i = 0;
  while (i < line.size() && i < kTagMax && ((line[i] >= 'A' && line[i] <= 'Z') || (i > 0 && IsDigit(line[i])))) ++i;
  if (i == 0) return {};
  size_t tag_end = i;
  while (i < line.size() && i < kTagMax && line[i] == ' ') ++i;
  // Tag and padding together take at most four characters, so a hyphen further along the line does
  // not make it a tag line.
  if (i >= line.size() || line[i] != '-') return {};
  ++i;
  if (i < line.size() && line[i] == ' ') ++i;
  if (value_start) *value_start = i;
  return line.substr(0, tag_end);
}

bool IsModernRecordStart(std::string_view line) {
  std::string_view tag = ModernTag(line, nullptr);
  return tag == "PMID" || tag == "PMC";
}

std::vector<ModernField> ModernFields(const std::vector<std::string>& raw_lines) {
  std::vector<ModernField> fields;
  for (const std::string& raw : raw_lines) {
    std::string line = DecodeInputText(raw);
    // Skipping blank lines also ensures that line[0] exists below.
    if (IsBlankLine(line)) continue;
    size_t value_start = 0;
    std::string_view tag = IsBlank(line[0]) ? std::string_view() : ModernTag(line, &value_start);
    if (!tag.empty()) {
      // The tag and value are copied because both are views into line, which is gone after this
      // pass.
      fields.push_back(ModernField{std::string(tag), std::string(Trim(std::string_view(line).substr(value_start)))});
    } else if (!fields.empty()) {
      // A continuation line (or a stray line inside a record): part of the field before it.
      Join(&fields.back().value, Trim(line));
    }
  }
  return fields;
}

std::vector<std::vector<std::string>> SplitModernRecords(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> current;
  bool has_pmid = false;
  auto finish = [&] {
    // A block that opens with another tag is dropped whole. The clear that follows empties current
    // in both cases, also after the move.
    if (!current.empty() && IsModernRecordStart(current.front())) records.push_back(std::move(current));
    current.clear();
    has_pmid = false;
  };
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    std::string line(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) {
      at = text.size();
    } else {
      at = end + 1;
      // CR LF counts as one line end; taken as two it would give a blank line after every line and
      // end the record there.
      if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
    if (IsBlankLine(line)) {
      finish();
      continue;
    }
    bool pmid = ModernTag(line, nullptr) == "PMID";
    // Only a second PMID splits. In a record that opens with PMC, has_pmid is still false at its
    // PMID line, so both stay together.
    if (pmid && has_pmid) finish();
    has_pmid = has_pmid || pmid;
    current.push_back(std::move(line));
  }
  // The last record may have no blank line after it.
  finish();
  return records;
}

void FixedPages(std::string_view pages, int16_t* first, int16_t* last) {
  *first = 0;
  *last = 0;
  // The first part of "9-13; quiz 13" or "E174, discussion E174".
  std::string_view main = Trim(pages.substr(0, pages.find_first_of(";,")));
  // For "1199-205", from is "1199" and to is "205"; the missing leading "1" is put back and last
  // becomes 1205. For "S12-S15" the first part is no plain number, so both pages stay 0.
  size_t dash = main.find('-');
  if (dash == std::string_view::npos) {
    PlainPage(main, first);
    return;
  }
  std::string_view from = Trim(main.substr(0, dash));
  std::string to(Trim(main.substr(dash + 1)));
  if (!PlainPage(from, first)) return;
  // An abbreviated last page takes the leading digits of the first.
  if (to.size() < from.size() && std::all_of(to.begin(), to.end(), IsDigit))
    to = std::string(from.substr(0, from.size() - to.size())) + to;
  PlainPage(to, last);
}

// "2012 Jun 5" gives 2012, "Jun 2012" gives 0.
int16_t YearOfDate(std::string_view date) {
  date = Trim(date);
  int16_t year = 0;
  if (date.size() >= 4 && PlainPage(date.substr(0, 4), &year)) return year;
  return 0;
}

std::string ModernRecordName(const ModernCitation& c) {
  if (!c.side.pmid.empty()) return "PMID " + c.side.pmid;
  if (!c.side.pmcid.empty()) return "PMC " + c.side.pmcid;
  return "a record without PMID";
}

// Single-valued fields keep their first non-empty value, texts are joined and lists grow in field
// order. A rejected record returns with accepted false and its reason, the side data filled but
// the fixed fields still empty.
ModernCitation ParseModernRecord(const std::vector<ModernField>& fields) {
  ModernCitation c;
  SideRecord& s = c.side;
  std::string book_title;
  std::string pii;
  std::string notes;
  bool author_open = false;  // the last author came from FAU and waits for its AU
  for (const ModernField& f : fields) {
    const std::string& v = f.value;
    const std::string& t = f.tag;
    if (t == "PMID") {
      if (s.pmid.empty()) s.pmid = v;
    } else if (t == "PMC") {
      if (s.pmcid.empty()) s.pmcid = v;
    } else if (t == "TI") {
      Join(&s.title, v);
    } else if (t == "BTI") {
      Join(&book_title, v);
    } else if (t == "FAU") {
      if (v.empty()) continue;
      s.authors.push_back(SideAuthor{"", v, "", false});
      author_open = true;
    } else if (t == "AU") {
      if (v.empty()) continue;
      // FAU followed by AU makes one author with both forms. An AU with no FAU waiting starts an
      // author of its own. back() is valid here because author_open is set only after a push.
      if (author_open && s.authors.back().short_name.empty()) {
        s.authors.back().short_name = v;
      } else {
        s.authors.push_back(SideAuthor{v, "", "", false});
      }
      author_open = false;
    } else if (t == "CN") {
      if (v.empty()) continue;
      // A group has one name, stored as both forms. Closing author_open keeps a later AU from
      // being merged into a person before the group.
      s.authors.push_back(SideAuthor{v, v, "", true});
      author_open = false;
    } else if (t == "AUID") {
      std::string_view id = Trim(v);
      if (id.rfind("ORCID:", 0) == 0) id = Trim(id.substr(6));
      // The identifier belongs to the author read last, so it depends on the order of the fields;
      // one that comes before any author is dropped.
      if (!s.authors.empty() && s.authors.back().orcid.empty()) s.authors.back().orcid = std::string(id);
    } else if (t == "TA") {
      if (s.journal_abbreviation.empty()) s.journal_abbreviation = v;
    } else if (t == "JT") {
      if (s.journal_title.empty()) s.journal_title = v;
    } else if (t == "IS") {
      // "1234-5678 (Print)" is stored as "1234-5678"; without a parenthesis the whole value is
      // taken.
      if (s.issn.empty()) s.issn = std::string(Trim(std::string_view(v).substr(0, v.find('('))));
    } else if (t == "VI") {
      if (s.volume.empty()) s.volume = v;
    } else if (t == "IP") {
      if (s.issue.empty()) s.issue = v;
    } else if (t == "PG") {
      if (s.pages.empty()) s.pages = v;
    } else if (t == "LID" || t == "AID") {
      std::string id;
      if (s.doi.empty() && TaggedId(v, "doi", &id)) s.doi = id;
      if (pii.empty() && TaggedId(v, "pii", &id)) pii = id;
    } else if (t == "DP") {
      if (s.date.empty()) s.date = v;
    } else if (t == "AB") {
      Join(&s.abstract_text, v);
    } else if (t == "MH") {
      if (!v.empty()) s.mesh.push_back(v);
    } else if (t == "OT") {
      if (!v.empty()) s.keywords.push_back(v);
    } else if (t == "PT") {
      if (!v.empty()) s.publication_types.push_back(v);
    } else if (t == "GN") {
      Join(&notes, v);
    } else if (t == "LA") {
      if (!v.empty()) {
        if (!s.language.empty()) s.language += "; ";
        s.language += v;
      }
    }
  }
  // The book title has to step in before the title test below, or a book without TI would be
  // rejected.
  if (s.title.empty()) s.title = book_title;
  c.pmid = s.pmid;

  // An article number: the pagination itself when it is one token that is not
  // a page number (e5350, 321ra5), else the publisher's item id when there is
  // no pagination at all.
  std::string_view pages = Trim(s.pages);
  int16_t ignored = 0;
  // "40000" also becomes an article number: it is one token but above the largest page number.
  // "S12-S15" has a hyphen, so it gives neither page numbers nor an article number.
  if (!pages.empty() && pages.find_first_of(" -;,") == std::string_view::npos && !PlainPage(pages, &ignored))
    s.article_number = std::string(pages);
  else if (pages.empty())
    s.article_number = pii;

  if (s.title.empty()) {
    c.reason = "no title";
    return c;
  }
  std::vector<std::string> names;
  for (const SideAuthor& a : s.authors) {
    std::string name = Utf8ToCp437(a.short_name.empty() ? a.full_name : a.short_name);
    name = Cut(name, kAuthorNameMax);
    // A name that ends up empty is left out, so positions in author_names need not match those in
    // side.authors.
    if (!name.empty()) names.push_back(name);
  }
  // The test is on the converted names, not on side.authors, so the fixed fields have at least one
  // author in an accepted record.
  if (names.empty()) {
    c.reason = "no author";
    return c;
  }
  c.author_names = std::move(names);
  c.title = WrapTitle(Utf8ToCp437(s.title));
  // Abbreviation and full title stand in for each other, so both are empty only when the record
  // gives neither.
  c.journal_abbreviation = Cut(Utf8ToCp437(s.journal_abbreviation.empty() ? s.journal_title : s.journal_abbreviation),
                               kJournalAbbreviationWidth);
  c.journal_full_name =
      Cut(Utf8ToCp437(s.journal_title.empty() ? s.journal_abbreviation : s.journal_title), kJournalFullNameWidth);
  std::string volume = s.volume;
  // Volume "123" with issue "4 Pt 2" gives "123(4 Pt 2)", 11 characters, which the width of 10
  // cuts to "123(4 Pt 2". The side data keeps volume and issue apart and uncut.
  if (!s.issue.empty()) volume += "(" + s.issue + ")";
  c.volume = Cut(Utf8ToCp437(volume), kVolumeWidth);
  FixedPages(s.pages, &c.first_page, &c.last_page);
  c.year = YearOfDate(s.date);
  // The notes are not cut here; Notes::SetText takes no more than its 400 bytes.
  c.notes = Utf8ToCp437(notes);
  c.accepted = true;
  return c;
}

}  // namespace catalog
