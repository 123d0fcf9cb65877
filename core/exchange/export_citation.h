// The citation as the exports see it: every field as UTF-8 text, the authors
// as family and given names, and the data the fixed records cannot hold
// (DOI, PMID, abstract, further tagged fields) when a side store supplies it.
//
// LoadExportCitation reads a main citation record with its chains and the
// names of its codes; code page 437 text becomes UTF-8. The stored volume
// "12(3)" is split into volume 12 and issue 3. A stored author name is cut
// at its last blank into the family name before it and the initials after it
// ("Smith JA" is family "Smith", given "J. A."; "Öberg Ö" is "Öberg", "Ö.");
// a name without a blank is a family name alone; a name whose part after the
// last blank is not a run of up to four capital letters, in ASCII or not
// ("World Health Organization") is a group name,
// kept literal. A code whose table gives no name is left out and noted
// (unnamed_authors ...). A side store row that agrees with the citation
// supplies what the fixed records cannot hold (MergeSideRecord).
//
// Requires: the citation's files and code tables open (the database in use),
// the page stack allocated. Errors of the store end in its fatal report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/catalog/code_table.h"
#include "core/catalog/side_store.h"

namespace exchange {

struct ExportName {
  std::string family;
  std::string given;
  bool literal = false;  // a group author: family holds the whole name
  bool full = false;     // family and given are the full name of the side store
  std::string stored;    // the name as the author table holds it (UTF-8)
  std::string orcid;     // from the side store
};

struct ExportCitation {
  int32_t record = 0;
  std::string subject;  // the name of the subject it is filed under
  std::vector<ExportName> authors;
  std::string title;         // title lines joined by a blank
  std::string journal;       // abbreviation
  std::string journal_full;  // full name, may be empty
  std::string volume;        // as split from the stored volume
  std::string issue;
  std::string stored_volume;  // the volume text as stored
  int first_page = 0;
  int last_page = 0;
  int year = 0;
  bool sentinel = false;
  std::vector<std::string> keywords;
  std::string notes;
  // Side data, empty when there is none.
  std::string doi;
  std::string pmid;
  std::string abstract;
  std::string date;            // publication date text
  std::string pages_text;      // pagination as published
  std::string article_number;  // an electronic location that is not a DOI
  // Further fields of the side store under their MEDLINE tags (MH, PT, LA,
  // IS, PMC), in order.
  std::vector<std::pair<std::string, std::string>> extra;
  // RIS fields kept as read (tag, value), in order.
  std::vector<std::pair<std::string, std::string>> ris_fields;
  // Codes of the fixed record whose table gives no name (the entry is
  // missing or blank): left out of authors, journal and keywords above. An
  // author's is kept with its place among the authors (0 for the first).
  // Empty where the side store supplies those names.
  std::vector<std::pair<int, int16_t>> unnamed_authors;
  int16_t unnamed_journal = 0;
  std::vector<int16_t> unnamed_keys;
};

// What a reader is shown for a code without a name: "(no name for author
// code 17)", "(no name for journal code 5)", "(no name for key code 9)".
std::string UnnamedCodeText(catalog::CodeTableKind table, int16_t code);

// Splits a stored author name as described above.
ExportName SplitStoredName(std::string_view stored_utf8);

// Splits "12(3)" into "12" and "3"; any other text is a volume alone.
void SplitVolume(std::string_view stored, std::string* volume, std::string* issue);

// "Smith, J. A." / "World Health Organization" / "Smith".
std::string FamilyCommaGiven(const ExportName& name);

// Puts the side store's data of a citation into it: the complete title, the
// authors with their full names ("Family, Given"; group authors literal), the
// journal's full title, DOI, PMID, abstract, keywords and the further fields.
void MergeSideRecord(const catalog::SideRecord& side, ExportCitation* citation);

// Reads citations of the database in use for export; the names of codes
// are looked up once each. With a side store, a citation whose row agrees
// with its main record gets the row's data (MergeSideRecord).
class ExportLoader {
 public:
  explicit ExportLoader(catalog::SideStore* side = nullptr) : side_(side) {}
  ExportCitation Load(int32_t main_record);
  // Reads every author and journal name at once, walking the code indexes in
  // order: cheaper than a lookup per code when most of them will be needed.
  void PreloadNames();

 private:
  const ExportName* Author(int16_t code);  // null: no such author
  const std::string& Keyword(int16_t code);
  const std::string& Subject(int32_t record);
  std::unordered_map<int16_t, std::optional<ExportName>> authors_;
  std::unordered_map<int16_t, std::string> keywords_;
  std::unordered_map<int16_t, std::pair<std::string, std::string>> journals_;
  std::unordered_map<int32_t, std::string> subjects_;
  catalog::SideStore* side_;
};

}  // namespace exchange
