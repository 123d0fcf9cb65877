/*
 * Turns RIS text into citations in two stages. NextRisRecord pulls lines through the medline
 * input, decodes them and groups them into tag and value pairs; ParseRisRecord then sorts those
 * pairs into a side record and a fixed record in code page 437. The stages share only the
 * RisRecord, while the reader carries one line over between calls when a TY closes the record
 * before it. Author and journal names reach the fixed record only as codes from the caller's
 * resolver.
 */
#include "core/exchange/ris_import.h"

#include <cctype>

#include "core/catalog/keys.h"
#include "core/catalog/text_convert.h"

namespace exchange {

namespace {

// Exactly five characters are accepted so that a bare "ER  -" closes a record, while "ER  -x"
// counts as text. The second character may be a digit (T1, A1), the first may not.
bool IsTagLine(std::string_view line) {
  if (line.size() < 5) return false;
  auto tag_char = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  return line[0] >= 'A' && line[0] <= 'Z' && tag_char(line[1]) && line[2] == ' ' && line[3] == ' ' && line[4] == '-' &&
         (line.size() == 5 || line[5] == ' ');
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// A decimal 1 to 32767 at the start of the text, else 0.
int16_t LeadingNumber(std::string_view s) {
  // The limit is tested after each digit, so v can't overflow however long the digit run is:
  // "32768" gives 0, "123-30" gives 123, and "e45" gives 0 because no digit was consumed.
  long v = 0;
  size_t i = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    v = v * 10 + (s[i] - '0');
    if (v > 32767) return 0;
    ++i;
  }
  return i == 0 ? 0 : static_cast<int16_t>(v);
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Cp437(std::string_view utf8) { return catalog::Utf8ToCp437(utf8); }

}  // namespace

bool LooksLikeRis(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) <= ' ') ++i;
  std::string_view rest = bytes.substr(i);
  return rest.substr(0, 2) == "TY" && IsTagLine(rest.substr(0, rest.find_first_of("\r\n")));
}

std::vector<RisRecord> ReadRisRecords(std::string_view bytes) {
  medline::ImportInput input = medline::InputFromMemory(bytes);
  RisReader reader(&input);
  std::vector<RisRecord> records;
  RisRecord record;
  while (NextRisRecord(&reader, &record)) records.push_back(std::move(record));
  return records;
}

// Changes the caller's input, not a copy, so the input must outlive the reader and goes on
// treating byte 26 as text afterwards.
RisReader::RisReader(medline::ImportInput* from) : input(from) { input->dos_end = false; }

bool NextRisRecord(RisReader* reader, RisRecord* record) {
  *record = RisRecord{};
  bool open = false;
  std::string raw;
  for (;;) {
    // A held line is already decoded and counted; using it again without a read keeps line_number
    // at that TY, so first_line of the new record is right.
    if (reader->held) {
      reader->held = false;
    } else {
      // At the end of the input an unfinished record is still returned once; the next call has
      // nothing open and gives false.
      if (!medline::ReadWholeLine(reader->input, &raw)) return open;
      ++reader->line_number;
      // A byte-order mark opens the first line only. Line ends are ASCII
      // bytes, never part of a UTF-8 sequence, so each line decodes as it
      // would within the whole text.
      std::string_view bytes = raw;
      if (reader->line_number == 1 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
      reader->line = catalog::DecodeInputText(bytes);
    }
    std::string_view line = reader->line;
    if (IsTagLine(line)) {
      std::string tag(line.substr(0, 2));
      if (tag == "TY") {
        // A TY inside a record ends it; the TY opens the next one.
        if (open) {
          reader->held = true;
          return true;
        }
        record->first_line = reader->line_number;
        open = true;
      }
      if (!open) continue;
      if (tag == "ER") return true;
      // The TY line passes through here too and so becomes the first field. Values start at index
      // 6, after "TI  - "; a shorter line gives an empty value, which a following untagged line
      // can fill.
      record->fields.emplace_back(tag, line.size() > 6 ? Trim(line.substr(6)) : std::string());
    } else if (open && !record->fields.empty()) {
      std::string more = Trim(line);
      if (more.empty()) continue;
      std::string& value = record->fields.back().second;
      if (!value.empty()) value.push_back(' ');
      value += more;
    }
  }
}

// Takes the first letter of each part after the comma, where a blank, a full stop or a hyphen
// starts a new part: "Smith, Jean-Paul M." becomes "Smith JPM".
std::string ShortAuthorName(std::string_view full) {
  size_t comma = full.find(',');
  if (comma == std::string_view::npos) return Trim(full);
  std::string family = Trim(full.substr(0, comma));
  std::string initials;
  bool at_start = true;
  bool in_initial = false;  // within the bytes of a letter outside ASCII
  for (char c : full.substr(comma + 1)) {
    const auto u = static_cast<unsigned char>(c);
    // Tested first, so a multi-byte initial stays complete: in "Élodie" the byte C3 sets
    // in_initial, 89 is appended here, and the "l" clears the flag and is skipped.
    if (in_initial && (u & 0xC0) == 0x80) {
      initials.push_back(c);  // the rest of that letter's UTF-8 bytes
      continue;
    }
    in_initial = false;
    if (c == ' ' || c == '.' || c == '-') {
      at_start = true;
      continue;
    }
    if (at_start && std::isalpha(u)) {
      initials.push_back(static_cast<char>(std::toupper(u)));
    } else if (at_start) {
      initials.push_back(c);  // the first byte of a letter outside ASCII
      in_initial = u >= 0x80;
    }
    at_start = false;
  }
  return initials.empty() ? family : family + " " + initials;
}

RisCitation ParseRisRecord(const RisRecord& rec, const medline::ResolveCodeFn& resolve) {
  RisCitation out;
  catalog::SideRecord& side = out.side;
  std::string title, abbreviation, journal_name, start_page, end_page, year_text, notes;
  std::vector<std::string> authors;
  // Repeated tags follow three rules: the first title, journal name, abbreviation or date wins;
  // the last volume, issue, page or DOI wins; abstracts and notes are joined with a blank. Empty
  // values don't count, so an empty TI leaves room for a later T1.
  for (const auto& [tag, value] : rec.fields) {
    if (value.empty()) continue;
    if (tag == "AU" || tag == "A1") {
      authors.push_back(value);
    } else if (tag == "TI" || tag == "T1") {
      if (title.empty()) title = value;
    } else if (tag == "JO" || tag == "JA") {
      if (abbreviation.empty()) abbreviation = value;
    } else if (tag == "JF" || tag == "T2") {
      if (journal_name.empty()) journal_name = value;
    } else if (tag == "PY" || tag == "Y1" || tag == "DA") {
      if (year_text.empty()) year_text = value;
    } else if (tag == "VL") {
      side.volume = value;
    } else if (tag == "IS") {
      side.issue = value;
    } else if (tag == "SP") {
      start_page = value;
    } else if (tag == "EP") {
      end_page = value;
    } else if (tag == "DO") {
      side.doi = value;
    } else if (tag == "AN" && AllDigits(value)) {
      side.pmid = value;
    } else if (tag == "AB") {
      side.abstract_text = side.abstract_text.empty() ? value : side.abstract_text + " " + value;
    } else if (tag == "KW") {
      side.keywords.push_back(value);
    } else if (tag == "N1") {
      notes = notes.empty() ? value : notes + " " + value;
    } else if (tag == "TY") {
      // Every record has a type; one other than a journal article is kept
      // for the RIS export to give back.
      std::string type = value;
      for (char& ch : type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (type != "JOUR") side.ris_fields.emplace_back(tag, value);
    } else {
      side.ris_fields.emplace_back(tag, value);  // UR, and what no field takes
    }
  }
  medline::ParseResult& p = out.parsed;
  // Both checks that use this come before the first call of resolve, so a rejected record asks for
  // no codes.
  auto reject = [&](const std::string& why) {
    p.format_error = true;
    out.reason = why;
    p.printer_line = "RIS record at line " + std::to_string(rec.first_line) + ": " + why;
    return out;
  };
  if (title.empty()) return reject("no title (TI)");
  if (authors.empty()) return reject("no author (AU)");

  side.title = title;
  side.journal_title = journal_name;
  side.journal_abbreviation = abbreviation;
  side.date = year_text;
  if (!start_page.empty()) side.pages = end_page.empty() ? start_page : start_page + "-" + end_page;

  std::vector<int16_t> codes;
  for (const std::string& a : authors) {
    catalog::SideAuthor sa;
    bool has_comma = a.find(',') != std::string::npos;
    sa.short_name = ShortAuthorName(a);
    // A person's name has a comma ("Family, Given", or "Family," alone); a
    // name without one is a group's.
    sa.group = !has_comma;
    sa.full_name = a;
    while (!sa.full_name.empty() && (sa.full_name.back() == ',' || sa.full_name.back() == ' ')) sa.full_name.pop_back();
    side.authors.push_back(sa);
    // The limit comes after the push to side.authors: the side record lists every author, the
    // fixed one only the first kMaxAuthors that got a code. A name without a key takes up no
    // place.
    if (static_cast<int>(codes.size()) >= catalog::kMaxAuthors) continue;
    std::string stored = Cp437(sa.short_name);
    if (catalog::NameKey(stored).empty()) continue;
    int16_t code = resolve(catalog::CodeTableKind::kAuthors, stored);
    // Code 0 is taken as a full table; the citation goes back at once, before accepted is set.
    if (code == 0) {
      p.table_full = true;
      p.full_table = catalog::CodeTableKind::kAuthors;
      return out;
    }
    codes.push_back(code);
  }
  std::string journal = abbreviation.empty() ? journal_name : abbreviation;
  if (!journal.empty()) {
    // Cut after the conversion, so the limit counts code page bytes and can't split a UTF-8
    // sequence. The key is tested on the shortened text, the same one the resolver gets.
    std::string stored = Cp437(journal).substr(0, medline::kJournalAbbreviationMax);
    if (!catalog::NameKey(stored).empty()) {
      int16_t code = resolve(catalog::CodeTableKind::kJournals, stored);
      if (code == 0) {
        p.table_full = true;
        p.full_table = catalog::CodeTableKind::kJournals;
        return out;
      }
      p.record.journal = code;
    }
  }
  catalog::CitationRecord& r = p.record;
  for (size_t i = 0; i < codes.size(); ++i) catalog::SetAuthorCode(r, p.others, static_cast<int>(i), codes[i]);
  std::string volume = side.volume;
  if (!side.issue.empty()) volume += "(" + side.issue + ")";
  r.volume = Cp437(volume);
  r.first_page = LeadingNumber(start_page);
  r.last_page = LeadingNumber(end_page);
  // A year is the first run of four digits.
  for (size_t i = 0; i + 4 <= year_text.size(); ++i) {
    // The window slides by one character: "12/05/1998" fails until i is 6 and then gives 1998.
    if (AllDigits(std::string_view(year_text).substr(i, 4))) {
      r.year = LeadingNumber(std::string_view(year_text).substr(i, 4));
      break;
    }
  }
  p.title = medline::WrapTitle(Cp437(title));
  if (!notes.empty()) {
    p.notes.SetText(Cp437(notes));
    p.notes_flag = true;
  }
  p.accepted = true;
  return out;
}

}  // namespace exchange
