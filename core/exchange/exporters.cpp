/*
 * Renders citations as text, JSON Lines, BibTeX, RIS, CSL-JSON or MEDLINE. MakeExporter picks the
 * writer, and its Add appends one finished record to the caller's string, passing field values
 * through the helpers that escape or flatten them for that format. The CSL-JSON writer needs Begin
 * before the first Add and End after the last, since they write the brackets of its array. The
 * BibTeX and CSL-JSON writers carry state from one Add to the next (keys handed out, comma
 * needed), so each export needs a new exporter, and the order of the Add calls decides the keys.
 */
#include "core/exchange/exporters.h"

#include <cstdint>
#include <cstdio>

#include "core/catalog/word_index.h"
#include "core/platform/code_page.h"

namespace exchange {

namespace {

// Counts bytes, not characters, and includes the six-byte tag head or indent.
constexpr int kMedlineWidth = 88;
// As long as the "TAG - " head, so that one text width serves the first line and the continuation
// lines alike.
constexpr std::string_view kMedlineIndent = "      ";

// Decodes the UTF-8 sequence at s[i], advancing i; a byte that begins no
// valid sequence gives U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  char32_t cp = 0;
  size_t n = platform::Utf8SequenceAt(s, i, &cp);
  // Advancing by at least one byte, even on a bad one, is what makes the callers' loops end: they
  // have no increment of their own.
  i += n == 0 ? 1 : n;
  return n == 0 ? 0xFFFD : cp;
}

// The ASCII letters a key can take from a name: accented Latin letters lose
// their accents, other characters are dropped.
std::string AsciiLetters(std::string_view utf8) {
  // One entry for each of the 64 code points, so the index is cp - 0xC0: U+00E9 gives 41, an 'e'.
  // An entry that is changed must stay a single character, or the later ones shift.
  static constexpr std::string_view kLatin1 =  // U+00C0 .. U+00FF
      "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = NextCodePoint(utf8, i);
    char c = 0;
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'))
      c = static_cast<char>(cp);
    else if (cp >= 0xC0 && cp <= 0xFF)
      c = kLatin1[cp - 0xC0];
    // The table can hold only one letter per code point, so sharp s is written here as two and its
    // table entry serves just to keep the positions.
    if (cp == 0xDF) {
      out += "ss";
      continue;
    }
    // Tested again because the table also holds a '/', which must not get into a key.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out.push_back(c);
  }
  return out;
}

// The page range with the format's own dash: 100 and 110 with "--" give "100--110", while 100 and
// 100, or a last page of 0, give "100". Without a first page the result is empty, even if there is
// a last page.
std::string Pages(const ExportCitation& c, std::string_view dash) {
  if (c.first_page <= 0) return {};
  std::string p = std::to_string(c.first_page);
  if (c.last_page > 0 && c.last_page != c.first_page) p += std::string(dash) + std::to_string(c.last_page);
  return p;
}

// Turns line ends and tabs into blanks, one for one, so CR LF becomes two blanks. The formats
// built on lines or tabs need this, as a stray line end in a value would start a new line or
// record.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
  return out;
}

// ---- text ----

class TextExporter : public Exporter {
 public:
  void Add(const ExportCitation& c, std::string& out) override {
    out += std::to_string(c.record);
    out += '\t';
    // A first author or a journal without a name is shown as such, never as
    // the next author or a blank.
    if (!c.unnamed_authors.empty() && c.unnamed_authors[0].first == 0)
      out += UnnamedCodeText(catalog::CodeTableKind::kAuthors, c.unnamed_authors[0].second);
    else if (!c.authors.empty())
      out += OneLine(c.authors[0].stored);
    out += '\t';
    // An unknown year leaves its column empty but keeps the tab, so the later columns stay in
    // place.
    if (c.year > 0) out += std::to_string(c.year);
    out += '\t';
    out += OneLine(c.title);
    out += '\t';
    // A journal code without a name takes precedence over the journal text.
    out += c.unnamed_journal > 0 ? UnnamedCodeText(catalog::CodeTableKind::kJournals, c.unnamed_journal)
                                 : OneLine(c.journal);
    out += '\n';
  }
};

// ---- json lines ----

class JsonObject {
 public:
  // Writes straight into the caller's string, which must outlive the object. The opening brace
  // comes at once, but the closing one only with Close, which has to be called by hand.
  explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
  // The value must already be JSON, since it is appended as it stands; only the name is quoted
  // here.
  void Raw(std::string_view name, std::string_view value) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += JsonString(name);
    out_ += ':';
    out_ += value;
  }
  void Text(std::string_view name, std::string_view value) {
    if (!value.empty()) Raw(name, JsonString(value));
  }
  // Zero and negative values count as unknown and are left out. A number that must appear
  // regardless goes through Raw, as the record number does.
  void Number(std::string_view name, int value) {
    if (value > 0) Raw(name, std::to_string(value));
  }
  void Close() { out_ += '}'; }

 private:
  std::string& out_;
  bool first_ = true;
};

std::string JsonArray(const std::vector<std::string>& items) {
  std::string a = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) a += ',';
    a += JsonString(items[i]);
  }
  return a + "]";
}

class JsonLinesExporter : public Exporter {
 public:
  void Add(const ExportCitation& c, std::string& out) override {
    JsonObject o(out);
    o.Raw("record", std::to_string(c.record));
    o.Text("subject", c.subject);
    std::string authors = "[";
    for (size_t i = 0; i < c.authors.size(); ++i) {
      const ExportName& a = c.authors[i];
      if (i) authors += ',';
      // The inner object builds its text in the authors string, not in out, where the outer object
      // is still open. The finished array is then handed over with Raw.
      JsonObject n(authors);
      n.Text("name", a.stored);
      if (a.literal) {
        n.Text("literal", a.family);
      } else {
        n.Text("family", a.family);
        n.Text("given", a.given);
      }
      n.Close();
    }
    authors += ']';
    o.Raw("authors", authors);
    o.Text("title", c.title);
    o.Text("journal", c.journal);
    o.Text("journal_full", c.journal_full);
    o.Text("volume", c.volume);
    o.Text("issue", c.issue);
    o.Number("first_page", c.first_page);
    o.Number("last_page", c.last_page);
    o.Number("year", c.year);
    o.Raw("sentinel", c.sentinel ? "true" : "false");
    if (!c.keywords.empty()) o.Raw("keywords", JsonArray(c.keywords));
    o.Text("notes", c.notes);
    o.Text("doi", c.doi);
    o.Text("pmid", c.pmid);
    o.Text("abstract", c.abstract);
    o.Close();
    out += '\n';
  }
};

// ---- bibtex ----

std::string BibName(const ExportName& n) {
  // The braces make BibTeX take a group's name as one unit; otherwise a comma or an "and" inside
  // it would be read as a break between name parts or authors.
  if (n.literal) return "{" + LatexEscape(n.family) + "}";
  std::string s = LatexEscape(n.family);
  if (!n.given.empty()) s += ", " + LatexEscape(n.given);
  return s;
}

class BibtexExporter : public Exporter {
 public:
  void Add(const ExportCitation& c, std::string& out) override {
    out += "@article{" + keys_.Next(c) + ",\n";
    if (!c.authors.empty()) {
      std::string names;
      for (const ExportName& n : c.authors) {
        if (!names.empty()) names += " and ";
        names += BibName(n);
      }
      Field(out, "author", names);
    }
    // With the braces added by Field the title stands in two pairs; the inner one keeps
    // bibliography styles from changing its capitals.
    if (!c.title.empty()) Field(out, "title", "{" + LatexEscape(c.title) + "}");
    // The full name is preferred and the abbreviation stands in for it. The short form gets a
    // field of its own only when both are known, so it isn't given twice.
    std::string journal = c.journal_full.empty() ? c.journal : c.journal_full;
    if (!journal.empty()) Field(out, "journal", LatexEscape(journal));
    if (!c.journal.empty() && !c.journal_full.empty()) Field(out, "shortjournal", LatexEscape(c.journal));
    if (c.year > 0) Field(out, "year", std::to_string(c.year));
    if (!c.volume.empty()) Field(out, "volume", LatexEscape(c.volume));
    if (!c.issue.empty()) Field(out, "number", LatexEscape(c.issue));
    std::string pages = Pages(c, "--");
    if (!pages.empty()) Field(out, "pages", pages);
    if (!c.doi.empty()) Field(out, "doi", LatexEscape(c.doi));
    if (!c.pmid.empty()) {
      Field(out, "pmid", LatexEscape(c.pmid));
      Field(out, "eprint", LatexEscape(c.pmid));
      Field(out, "eprinttype", "pubmed");
    }
    if (!c.abstract.empty()) Field(out, "abstract", LatexEscape(OneLine(c.abstract)));
    if (!c.keywords.empty()) {
      std::string k;
      for (const std::string& w : c.keywords) k += (k.empty() ? "" : ", ") + LatexEscape(w);
      Field(out, "keywords", k);
    }
    if (!c.notes.empty()) Field(out, "note", LatexEscape(OneLine(c.notes)));
    out += "}\n\n";
  }

 private:
  // The value goes in unescaped, because names and titles arrive with braces that have to survive.
  // Callers escape the text first.
  static void Field(std::string& out, std::string_view name, std::string_view value) {
    out += "  ";
    out += name;
    out += " = {";
    out += value;
    out += "},\n";
  }
  CitationKeys keys_;
};

// ---- ris ----

class RisExporter : public Exporter {
 public:
  void Add(const ExportCitation& c, std::string& out) override {
    // A type other than a journal article is kept with the RIS tags as read.
    std::string_view type = "JOUR";
    // The first TY among the kept fields wins. It is looked up ahead of the rest because a RIS
    // record has to open with its type.
    for (const auto& [tag, value] : c.ris_fields) {
      if (tag == "TY") {
        type = value;
        break;
      }
    }
    Line(out, "TY", type);
    // A person always has a comma (a family name alone too), so a name
    // without one is a group's.
    for (const ExportName& n : c.authors)
      Line(out, "AU", n.literal || !n.given.empty() ? FamilyCommaGiven(n) : n.family + ",");
    Line(out, "TI", c.title);
    Line(out, "JO", c.journal);
    Line(out, "JF", c.journal_full);
    if (c.year > 0) Line(out, "PY", std::to_string(c.year));
    Line(out, "VL", c.volume);
    Line(out, "IS", c.issue);
    // The pages are written apart, not through Pages, so a last page is kept even when the first
    // is unknown.
    if (c.first_page > 0) Line(out, "SP", std::to_string(c.first_page));
    if (c.last_page > 0) Line(out, "EP", std::to_string(c.last_page));
    Line(out, "DO", c.doi);
    Line(out, "AN", c.pmid);
    Line(out, "AB", c.abstract);
    for (const std::string& k : c.keywords) Line(out, "KW", k);
    Line(out, "N1", c.notes);
    // TY is skipped here because it already stands at the head of the record.
    for (const auto& [tag, value] : c.ris_fields)
      if (tag != "TY") Line(out, tag, value);
    // Written directly, since Line drops a tag without a value and the record would then have no
    // end.
    out += "ER  - \r\n\r\n";
  }

 private:
  static void Line(std::string& out, std::string_view tag, std::string_view value) {
    if (value.empty()) return;
    out += tag;
    out += "  - ";
    out += OneLine(value);
    out += "\r\n";
  }
};

// ---- csl-json ----

class CslJsonExporter : public Exporter {
 public:
  void Begin(std::string& out) override { out += "["; }
  void Add(const ExportCitation& c, std::string& out) override {
    // The separator goes before each item, so no comma is left after the last. Two items give "[",
    // a line end, the first item, ",", a line end and the second item.
    out += first_ ? "\n" : ",\n";
    first_ = false;
    JsonObject o(out);
    // CitationKeys counts in the order of the calls, so the ids match the BibTeX keys only if both
    // exports get the same citations in the same order.
    o.Text("id", keys_.Next(c));
    o.Text("type", "article-journal");
    o.Text("title", c.title);
    if (!c.authors.empty()) {
      std::string a = "[";
      for (size_t i = 0; i < c.authors.size(); ++i) {
        if (i) a += ',';
        JsonObject n(a);
        if (c.authors[i].literal) {
          n.Text("literal", c.authors[i].family);
        } else {
          n.Text("family", c.authors[i].family);
          n.Text("given", c.authors[i].given);
        }
        n.Close();
      }
      o.Raw("author", a + "]");
    }
    o.Text("container-title", c.journal_full.empty() ? c.journal : c.journal_full);
    o.Text("container-title-short", c.journal);
    // CSL wants a list of dates, each a list of parts, hence the double brackets: 1990 gives
    // {"date-parts":[[1990]]}.
    if (c.year > 0) o.Raw("issued", "{\"date-parts\":[[" + std::to_string(c.year) + "]]}");
    o.Text("volume", c.volume);
    o.Text("issue", c.issue);
    o.Text("page", Pages(c, "-"));
    o.Text("DOI", c.doi);
    o.Text("PMID", c.pmid);
    o.Text("abstract", c.abstract);
    if (!c.keywords.empty()) {
      std::string k;
      for (const std::string& w : c.keywords) k += (k.empty() ? "" : ", ") + w;
      o.Text("keyword", k);
    }
    o.Text("note", c.notes);
    o.Close();
  }
  // If nothing was added, the array closes on the same line, as "[]".
  void End(std::string& out) override { out += first_ ? "]\n" : "\n]\n"; }

 private:
  bool first_ = true;
  CitationKeys keys_;
};

// ---- medline ----

// Appends "TAG - value", wrapped at kMedlineWidth under a six-blank indent.
void MedlineField(std::string& out, std::string_view tag, std::string_view value) {
  std::string v = OneLine(value);
  if (v.empty()) return;
  std::string head(tag);
  head.resize(4, ' ');
  head += "- ";
  // The head is always six bytes, which leaves 82 for the text of each line.
  size_t width = kMedlineWidth - head.size();
  std::string_view rest = v;
  bool first = true;
  while (!rest.empty()) {
    out += first ? head : std::string(kMedlineIndent);
    first = false;
    if (rest.size() <= width) {
      out += rest;
      out += '\n';
      break;
    }
    // The search includes position 82, because a blank there is dropped and the 82 bytes before it
    // still fit. Cutting only at blanks also means that no UTF-8 sequence is split.
    size_t cut = rest.find_last_of(' ', width);
    // A word longer than the width is not broken: the line runs on to the next blank, or to the
    // end of the value if there is none.
    if (cut == std::string_view::npos || cut == 0) cut = rest.find(' ');
    if (cut == std::string_view::npos) {
      out += rest;
      out += '\n';
      break;
    }
    out += rest.substr(0, cut);
    out += '\n';
    rest = rest.substr(cut + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
}

class MedlineExporter : public Exporter {
 public:
  void Add(const ExportCitation& c, std::string& out) override {
    // A record is read as this layout by its PMID line, so a citation
    // without a PMID gets the line too, empty.
    if (c.pmid.empty())
      out += "PMID- \n";
    else
      MedlineField(out, "PMID", c.pmid);
    MedlineField(out, "TI", c.title);
    MedlineField(out, "AB", c.abstract);
    for (const ExportName& n : c.authors) {
      if (n.literal) {
        MedlineField(out, "CN", n.family);
        continue;
      }
      if (n.full) MedlineField(out, "FAU", n.family + ", " + n.given);
      // The name as stored is preferred; the family name stands in when there is none.
      MedlineField(out, "AU", n.stored.empty() ? n.family : n.stored);
    }
    MedlineField(out, "TA", c.journal);
    MedlineField(out, "JT", c.journal_full);
    MedlineField(out, "VI", c.volume);
    MedlineField(out, "IP", c.issue);
    MedlineField(out, "PG", Pages(c, "-"));
    if (c.year > 0) MedlineField(out, "DP", std::to_string(c.year));
    for (const std::string& k : c.keywords) MedlineField(out, "OT", k);
    MedlineField(out, "GN", c.notes);
    if (!c.doi.empty()) {
      MedlineField(out, "LID", c.doi + " [doi]");
      MedlineField(out, "AID", c.doi + " [doi]");
    }
    // MedlineField pads or cuts a tag to four characters, so a longer one would come out as a
    // different tag and is passed over.
    for (const auto& [tag, value] : c.extra)
      if (tag.size() >= 2 && tag.size() <= 4) MedlineField(out, tag, value);
    // "J Appl Ecol. 1990;12(3):100-110.", each missing part left out with its mark.
    std::string so = c.journal;
    // The mark belongs to the part after it and is dropped while the line is still empty, so a
    // citation without a journal starts "1990;12(3)" and not with a mark.
    auto add = [&so](std::string_view mark, const std::string& part) {
      if (part.empty()) return;
      if (!so.empty()) so += mark;
      so += part;
    };
    add(". ", c.year > 0 ? std::to_string(c.year) : std::string());
    add(";", c.volume);
    // The issue follows the volume directly, as in "12(3)". Without a volume it has to bring the
    // semicolon itself, as in "1990;(3)".
    add(c.volume.empty() ? ";" : "", c.issue.empty() ? std::string() : "(" + c.issue + ")");
    add(":", Pages(c, "-"));
    if (!so.empty()) MedlineField(out, "SO", so + ".");
    out += '\n';
  }
};

}  // namespace

bool ExportFormatOfName(std::string_view name, ExportFormat* format) {
  static constexpr std::pair<std::string_view, ExportFormat> kNames[] = {
      {"text", ExportFormat::kText}, {"json", ExportFormat::kJson},       {"bibtex", ExportFormat::kBibtex},
      {"ris", ExportFormat::kRis},   {"csljson", ExportFormat::kCslJson}, {"medline", ExportFormat::kMedline},
  };
  // Names are compared exactly, capitals included, and *format is left untouched when none
  // matches.
  for (const auto& [n, f] : kNames) {
    if (n == name) {
      *format = f;
      return true;
    }
  }
  return false;
}

std::unique_ptr<Exporter> MakeExporter(ExportFormat format) {
  switch (format) {
    case ExportFormat::kText:
      return std::make_unique<TextExporter>();
    case ExportFormat::kJson:
      return std::make_unique<JsonLinesExporter>();
    case ExportFormat::kBibtex:
      return std::make_unique<BibtexExporter>();
    case ExportFormat::kRis:
      return std::make_unique<RisExporter>();
    case ExportFormat::kCslJson:
      return std::make_unique<CslJsonExporter>();
    case ExportFormat::kMedline:
      return std::make_unique<MedlineExporter>();
  }
  // Reached only with a value that is none of the enumerators.
  return nullptr;
}

std::string CitationKeys::Next(const ExportCitation& c) {
  // Every letter with a Latin form (Ł, ę, ø ...) spelled in ASCII first.
  std::string base = c.authors.empty() ? std::string() : AsciiLetters(catalog::FoldWords(c.authors[0].family));
  // Covers a citation without authors as well as a name that leaves no ASCII letters. With no year
  // either, the first such key is "Anonnda".
  if (base.empty()) base = "Anon";
  base += c.year > 0 ? std::to_string(c.year) : std::string("nd");
  // A base not seen before starts at 0, so the first key already gets an "a" and needs no change
  // when a second citation shares its base.
  int n = used_[base]++;
  // a .. z, then aa, ab, ...
  std::string suffix;
  // Builds the letters from the last to the first. The - 1 is there because no letter stands for
  // zero: 25 gives "z", 26 gives 'a' and then 0, so "aa", and 27 gives "ab".
  do {
    suffix.insert(suffix.begin(), static_cast<char>('a' + n % 26));
    n = n / 26 - 1;
  } while (n >= 0);
  return base + suffix;
}

std::string JsonString(std::string_view s) {
  bool plain = true;  // printable ASCII without quote or backslash
  for (char ch : s)
    if (static_cast<uint8_t>(ch) < 32 || static_cast<uint8_t>(ch) > 126 || ch == '"' || ch == '\\') plain = false;
  // The common case is copied whole, without decoding.
  if (plain) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    out += s;
    out += '"';
    return out;
  }
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    // The start is kept so that the original bytes can be copied. It also tells a genuine U+FFFD,
    // three bytes long, from a bad byte, which decodes to the same value but advances by one.
    size_t at = i;
    char32_t cp = NextCodePoint(s, i);
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (cp < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
          out += buf;
        } else if (cp == 0xFFFD && !(i - at == 3 && s.substr(at, 3) == "\xEF\xBF\xBD")) {
          out += "\xEF\xBF\xBD";  // a bad byte becomes the replacement character
        } else {
          out.append(s.substr(at, i - at));
        }
    }
  }
  return out + "\"";
}

std::string LatexEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // A single pass over the input, so the backslashes and braces added here are not escaped in
  // turn. Bytes of UTF-8 sequences match no case and pass through unchanged.
  for (char ch : s) {
    switch (ch) {
      case '&':
      case '%':
      case '$':
      case '#':
      case '_':
      case '{':
      case '}':
        out += '\\';
        out += ch;
        break;
      case '~':
        // The empty braces end the command name, so that a letter following in the text is not
        // taken as part of it.
        out += "\\textasciitilde{}";
        break;
      case '^':
        out += "\\textasciicircum{}";
        break;
      case '\\':
        out += "\\textbackslash{}";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

}  // namespace exchange
