/*
 * Gathers a citation's record, chains and code names into one ExportCitation of UTF-8 text.
 * ExportLoader::Load converts and splits the stored fields, resolving codes through maps that live
 * as long as the loader, and MergeSideRecord then overlays what a side store row supplies. The
 * maps also remember failed lookups, so a code without a name is searched for once. PreloadNames
 * can fill the author and journal maps beforehand; Load works the same without it, looking up each
 * missing code on demand.
 */
#include "core/exchange/export_citation.h"

#include <optional>
#include <vector>

#include "core/catalog/citation_storage.h"
#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "core/catalog/text_convert.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"

namespace exchange {

namespace {

// A stored name's initials are at most four capital letters.
constexpr size_t kMaxInitials = 4;

std::string Trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

ExportName SplitStoredName(std::string_view stored) {
  ExportName name;
  name.stored = Trimmed(stored);
  std::string_view s = name.stored;
  // Cutting at the last blank keeps family names of several words together: "van der Berg K" gives
  // family "van der Berg" and given "K.". The text is already trimmed, so something always follows
  // that blank.
  size_t blank = s.find_last_of(' ');
  if (blank == std::string_view::npos) {
    name.family = name.stored;
    return name;
  }
  std::vector<std::string> initials;
  if (!catalog::SplitCapitalLetters(s.substr(blank + 1), kMaxInitials, &initials)) {
    name.family = name.stored;
    name.literal = true;
    return name;
  }
  name.family = Trimmed(s.substr(0, blank));
  for (const std::string& letter : initials) {
    if (!name.given.empty()) name.given.push_back(' ');
    name.given += letter;
    name.given.push_back('.');
  }
  return name;
}

// Splits when there is exactly one opening parenthesis, not in first place, and the text ends in
// ")". "12 (3 Suppl)" has 12 characters with the parenthesis at 3, so the issue is the 12 - 3 - 2
// = 7 characters "3 Suppl". "(3)", "12()" and "1(2)(3)" stay whole as the volume with an empty
// issue.
void SplitVolume(std::string_view stored, std::string* volume, std::string* issue) {
  std::string s = Trimmed(stored);
  volume->clear();
  issue->clear();
  size_t open = s.find('(');
  if (open != std::string::npos && open > 0 && s.back() == ')' && s.find('(', open + 1) == std::string::npos) {
    *volume = Trimmed(std::string_view(s).substr(0, open));
    *issue = Trimmed(std::string_view(s).substr(open + 1, s.size() - open - 2));
    if (!volume->empty() && !issue->empty()) return;
  }
  *volume = s;
  issue->clear();
}

std::string UnnamedCodeText(catalog::CodeTableKind table, int16_t code) {
  return "(no name for " + std::string(catalog::CodeTableWord(table)) + " code " + std::to_string(code) + ")";
}

std::string FamilyCommaGiven(const ExportName& name) {
  if (name.literal || name.given.empty()) return name.family;
  return name.family + ", " + name.given;
}

// An empty optional in the map records a code that is missing or has a blank name. The returned
// pointer stays valid while the loader lives, because later insertions into an unordered_map do
// not move its elements and nothing here erases them.
const ExportName* ExportLoader::Author(int16_t code) {
  auto it = authors_.find(code);
  if (it != authors_.end()) return it->second ? &*it->second : nullptr;
  std::optional<ExportName> name;
  catalog::CodeEntry entry;
  if (catalog::FindByCode(catalog::DatabaseCodeTable(catalog::CodeTableKind::kAuthors), code, &entry)) {
    std::string stored = catalog::Cp437ToUtf8Text(entry.name);
    if (!Trimmed(stored).empty()) name = SplitStoredName(stored);
  }
  auto& slot = authors_.emplace(code, std::move(name)).first->second;
  return slot ? &*slot : nullptr;
}

const std::string& ExportLoader::Keyword(int16_t code) {
  auto it = keywords_.find(code);
  if (it != keywords_.end()) return it->second;
  std::string phrase;
  catalog::CodeEntry entry;
  if (catalog::FindByCode(catalog::DatabaseCodeTable(catalog::CodeTableKind::kKeys), code, &entry))
    phrase = catalog::Cp437ToUtf8Text(entry.name);
  // A missing key is kept as an empty string, which Load reads as having no name.
  return keywords_.emplace(code, phrase).first->second;
}

const std::string& ExportLoader::Subject(int32_t record) {
  auto it = subjects_.find(record);
  if (it != subjects_.end()) return it->second;
  std::string name;
  store::DataFile& sbj = catalog::Db().files.sbj;
  // Record 0 and numbers from the record count upwards are refused before reading; such a subject
  // gets an empty name.
  if (record > 0 && record < store::RecordCount(sbj)) {
    uint8_t bytes[catalog::kSubjectRecordLength];
    store::GetRec(sbj, record, bytes);
    catalog::SubjectRecord s;
    s.Load(bytes);
    name = catalog::Cp437ToUtf8Text(s.name.view());
  }
  return subjects_.emplace(record, name).first->second;
}

void ExportLoader::PreloadNames() {
  catalog::FileGroups& f = catalog::Db().files;
  std::vector<uint8_t> bytes;
  int32_t n = 0;
  std::string key;
  // NextKey continues from the index's current position, so each walk must begin with a reset to
  // see all keys.
  store::ResetIndexPosition(f.acx);
  while (store::NextKey(f.acx, n, key)) {
    // Keys of another length and record numbers outside the data file are passed over. Their codes
    // stay out of the map, and a later request looks them up singly.
    if (key.size() != static_cast<size_t>(catalog::kCodeKeyLength) || n <= 0 || n >= store::RecordCount(f.au)) continue;
    int16_t code = catalog::CodeOfKey(catalog::IndexKey(key));
    bytes.assign(static_cast<size_t>(f.au.record_length), 0);
    store::GetRec(f.au, n, bytes.data());
    catalog::AuthorRecord r;
    r.Load(bytes.data());
    std::string stored = catalog::Cp437ToUtf8Text(r.name.view());
    std::optional<ExportName> name;
    if (!Trimmed(stored).empty()) name = SplitStoredName(stored);
    // emplace keeps an entry that is already there, so names cached earlier, and pointers to them,
    // are not disturbed.
    authors_.emplace(code, std::move(name));
  }
  store::ResetIndexPosition(f.jcx);
  while (store::NextKey(f.jcx, n, key)) {
    if (key.size() != static_cast<size_t>(catalog::kCodeKeyLength) || n <= 0 || n >= store::RecordCount(f.jnl))
      continue;
    int16_t code = catalog::CodeOfKey(catalog::IndexKey(key));
    bytes.assign(static_cast<size_t>(f.jnl.record_length), 0);
    store::GetRec(f.jnl, n, bytes.data());
    catalog::JournalRecord r;
    r.Load(bytes.data());
    std::pair<std::string, std::string> names = {Trimmed(catalog::Cp437ToUtf8Text(r.abbreviation.view())),
                                                 Trimmed(catalog::Cp437ToUtf8Text(r.full_name.view()))};
    journals_.emplace(code, std::move(names));
  }
}

ExportCitation ExportLoader::Load(int32_t n) {
  catalog::Citation loaded;
  catalog::LoadCitation(catalog::DatabaseCitationFiles(), n, loaded);
  const catalog::CitationRecord& record = loaded.record;
  const catalog::OtherAuthors& others = loaded.others;
  const catalog::Notes& notes = loaded.notes;
  const catalog::TitleLines& title = loaded.title;
  const bool has_notes = loaded.notes_flag;

  ExportCitation c;
  c.record = n;
  c.subject = Subject(record.subject);
  // This order is the order of authorship in the export: the two authors of the main record, then
  // the chained ones.
  std::vector<int16_t> codes = {record.author1, record.author2};
  codes.insert(codes.end(), others.codes.begin(), others.codes.end());
  for (int16_t code : codes) {
    // Codes of 0 or less are dropped without a note and take no place. An unnamed code is noted
    // with the number of authors before it, named or not: for codes 5, 17, 9 where 17 has no name,
    // 17 is kept with place 1.
    if (code <= 0) continue;
    if (const ExportName* name = Author(code))
      c.authors.push_back(*name);
    else
      c.unnamed_authors.emplace_back(static_cast<int>(c.authors.size() + c.unnamed_authors.size()), code);
  }
  for (const auto& line : title.lines) {
    std::string text = Trimmed(catalog::Cp437ToUtf8Text(line.view()));
    if (text.empty()) continue;
    if (!c.title.empty()) c.title.push_back(' ');
    c.title += text;
  }
  auto j = journals_.find(record.journal);
  // A journal that is not found is cached as a pair of empty names, so the check for an unnamed
  // journal below works the same on later citations.
  if (j == journals_.end()) {
    std::pair<std::string, std::string> names;
    catalog::CodeEntry entry;
    if (catalog::FindByCode(catalog::DatabaseCodeTable(catalog::CodeTableKind::kJournals), record.journal, &entry))
      names = {Trimmed(catalog::Cp437ToUtf8Text(entry.name)), Trimmed(catalog::Cp437ToUtf8Text(entry.full_name))};
    j = journals_.emplace(record.journal, names).first;
  }
  c.journal = j->second.first;
  if (c.journal.empty() && record.journal > 0) c.unnamed_journal = record.journal;
  // The import keeps the abbreviation as the full name when it knows no other.
  c.journal_full = j->second.second == j->second.first ? std::string() : j->second.second;
  c.stored_volume = Trimmed(catalog::Cp437ToUtf8Text(record.volume.view()));
  SplitVolume(c.stored_volume, &c.volume, &c.issue);
  // Zero or negative pages and years all become 0, the one value that stands for absent.
  c.first_page = record.first_page > 0 ? record.first_page : 0;
  c.last_page = record.last_page > 0 ? record.last_page : 0;
  c.year = record.year > 0 ? record.year : 0;
  c.sentinel = record.sentinel != 0;
  for (int16_t code : record.keywords) {
    if (code <= 0) continue;
    const std::string& phrase = Keyword(code);
    if (!phrase.empty())
      c.keywords.push_back(phrase);
    else
      c.unnamed_keys.push_back(code);
  }
  if (has_notes) c.notes = Trimmed(catalog::Cp437ToUtf8Text(notes.Text()));
  // Comes last because the merge replaces fields filled above and clears the notes of unnamed
  // codes.
  if (side_) {
    std::optional<catalog::SideRecord> row = side_->Load(n, record);
    if (row) MergeSideRecord(*row, &c);
  }
  return c;
}

// Fields that the fixed record can also supply are replaced only when the side value is not empty.
// DOI, PMID, abstract and the other side-only fields are assigned as they are, and tagged fields
// are appended to extra, so merging twice would double those.
void MergeSideRecord(const catalog::SideRecord& side, ExportCitation* c) {
  if (!side.title.empty()) c->title = side.title;
  if (!side.authors.empty()) {
    // The side list replaces the authors as a whole; the places noted for unnamed authors would no
    // longer fit it.
    c->authors.clear();
    c->unnamed_authors.clear();
    for (const catalog::SideAuthor& a : side.authors) {
      ExportName n;
      n.stored = a.short_name.empty() ? a.full_name : a.short_name;
      size_t comma = a.full_name.find(',');
      // Tested before the comma, so a group name that contains one is not split into family and
      // given.
      if (a.group) {
        n.family = a.full_name.empty() ? a.short_name : a.full_name;
        n.literal = true;
      } else if (comma != std::string::npos) {
        n.family = Trimmed(std::string_view(a.full_name).substr(0, comma));
        n.given = Trimmed(std::string_view(a.full_name).substr(comma + 1));
        n.full = true;
      } else if (!a.full_name.empty() && a.short_name.empty()) {
        n.family = a.full_name;
      } else {
        // Reached when the full name has no comma to split at and a short name exists, or when
        // both are empty. This assigns the whole struct, so anything set on n earlier is lost; the
        // ORCID is therefore set after the branches.
        n = SplitStoredName(a.short_name);
        n.literal = false;  // the side store knows it is a person
      }
      n.orcid = a.orcid;
      c->authors.push_back(n);
    }
  }
  // A full title alone does not clear unnamed_journal; only an abbreviation replaces the missing
  // name.
  if (!side.journal_title.empty()) c->journal_full = side.journal_title;
  if (!side.journal_abbreviation.empty()) {
    c->journal = side.journal_abbreviation;
    c->unnamed_journal = 0;
  }
  // Volume and issue are replaced independently, so an issue split from the stored volume survives
  // when the side row has none. stored_volume keeps the original text.
  if (!side.volume.empty()) c->volume = side.volume;
  if (!side.issue.empty()) c->issue = side.issue;
  c->doi = side.doi;
  c->pmid = side.pmid;
  c->abstract = side.abstract_text;
  c->date = side.date;
  c->pages_text = side.pages;
  c->article_number = side.article_number;
  if (!side.keywords.empty()) {
    c->keywords = side.keywords;
    c->unnamed_keys.clear();
  }
  for (const std::string& m : side.mesh) c->extra.emplace_back("MH", m);
  for (const std::string& t : side.publication_types) c->extra.emplace_back("PT", t);
  if (!side.language.empty()) c->extra.emplace_back("LA", side.language);
  if (!side.issn.empty()) c->extra.emplace_back("IS", side.issn);
  if (!side.pmcid.empty()) c->extra.emplace_back("PMC", side.pmcid);
  c->ris_fields = side.ris_fields;
}

}  // namespace exchange
