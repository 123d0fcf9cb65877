/*
 * Fills a test database with code-table entries, subjects and citations through the store and
 * catalog functions. The three code-table adders fill a record and hand it to one template, which
 * numbers it, stores it and enters it in two indexes. Citations refer to those entries by the
 * returned codes and to a subject by its record number, so both are made first.
 */
#include "tests/quillery/search/search_database.h"

#include <array>

#include "core/catalog/keys.h"
#include "core/store/index_file.h"

namespace testing_support {

namespace {

template <typename Record, int Length>
int16_t AddEntry(store::DataFile& data, store::IndexFile& codes, store::IndexFile& names, Record r,
                 const std::string& name) {
  // The count is taken before AddRec, so the code depends on how many records the file held
  // without this one. It also has to be in the record before Store packs it.
  int16_t code = catalog::NewCode(store::RecordCount(data));
  r.code = code;
  // Store gets only a pointer, so Length has to be the stored length of this Record type.
  std::array<uint8_t, Length> buf{};
  r.Store(buf.data());
  int32_t n = 0;
  store::AddRec(data, n, buf.data());
  std::string code_key = catalog::CodeKey(code).str();
  int32_t at = n;
  store::AddKey(codes, at, code_key);
  std::string name_key = catalog::NameKey(name).str();
  // Set again so that both indexes get the same record number, whatever the first AddKey leaves in
  // the variable.
  at = n;
  store::AddKey(names, at, name_key);
  return code;
}

}  // namespace

SearchDatabase::SearchDatabase() {
  store::DataFile list;
  store::MakeFile(list, catalog::kCatalogFile, catalog::kCatalogRecordLength);
  std::array<uint8_t, catalog::kDatabaseListRecordLength> buf{};
  db.Store(buf.data());
  int32_t n = 0;
  store::AddRec(list, n, buf.data());
  store::CloseFile(list);
}

int16_t SearchDatabase::AddAuthor(const std::string& name, uint8_t status) {
  catalog::AuthorRecord r;
  r.status = status;
  r.name = name;
  return AddEntry<catalog::AuthorRecord, catalog::kAuthorRecordLength>(groups().au, groups().acx, groups().anx, r,
                                                                       name);
}

int16_t SearchDatabase::AddJournal(const std::string& abbreviation, uint8_t status) {
  catalog::JournalRecord r;
  r.status = status;
  r.abbreviation = abbreviation;
  // "Lancet" becomes "Journal of Lancet" here, but only the abbreviation goes into the name index.
  r.full_name = "Journal of " + abbreviation;
  return AddEntry<catalog::JournalRecord, catalog::kJournalRecordLength>(groups().jnl, groups().jcx, groups().jnx, r,
                                                                         abbreviation);
}

int16_t SearchDatabase::AddKey(const std::string& phrase, uint8_t status) {
  catalog::KeyRecord r;
  r.status = status;
  r.phrase = phrase;
  return AddEntry<catalog::KeyRecord, catalog::kKeyRecordLength>(groups().key, groups().kcx, groups().knx, r, phrase);
}

int32_t SearchDatabase::AddChild(int32_t parent, const std::string& name) {
  catalog::SubjectRecord p = GetSubject(parent);
  int32_t n = AddSubject(name, static_cast<int16_t>(p.level + 1), parent);
  if (p.first_child == 0) {
    p.first_child = n;
    PutSubject(parent, p);
    return n;
  }
  int32_t last = p.first_child;
  // Follows the sibling links to their end: with children 5 and 8, last goes from 5 to 8 and stops
  // there, because record 8 has no next sibling.
  for (catalog::SubjectRecord s = GetSubject(last); s.next_sibling != 0; s = GetSubject(last)) last = s.next_sibling;
  catalog::SubjectRecord l = GetSubject(last);
  l.next_sibling = n;
  PutSubject(last, l);
  // Read back rather than built anew, so that what AddSubject stored is kept when the back link is
  // added.
  catalog::SubjectRecord c = GetSubject(n);
  c.previous_sibling = last;
  PutSubject(n, c);
  return n;
}

int32_t SearchDatabase::AddCitation(int32_t subject, const CitationFields& fields) {
  catalog::CitationFiles f = files();
  catalog::SubjectRecord s = GetSubject(subject);
  catalog::CitationRecord r;
  r.subject = subject;
  r.previous_citation = s.last_citation;
  if (fields.authors.size() > 0) r.author1 = fields.authors[0];
  if (fields.authors.size() > 1) r.author2 = fields.authors[1];
  catalog::OtherAuthors others;
  // Authors 3 to 20 go to slots 0 to 17; further ones are dropped.
  for (size_t i = 2; i < fields.authors.size() && i < 20; ++i) others.codes[i - 2] = fields.authors[i];
  r.journal = fields.journal;
  r.year = fields.year;
  r.sentinel = fields.sentinel ? 1 : 0;
  r.volume = fields.volume;
  r.first_page = fields.first_page;
  r.last_page = fields.last_page;
  for (size_t i = 0; i < fields.keys.size() && i < 6; ++i) r.keywords[i] = fields.keys[i];
  catalog::Notes notes;
  bool notes_flag = !fields.notes.empty();
  if (notes_flag) notes.SetText(fields.notes);
  catalog::TitleLines t;
  t.lines[0] = fields.title;
  int32_t n = 0;
  catalog::Citation citation{r, t, others, notes, notes_flag};
  // Saving comes first because filing and indexing need the record number in n.
  catalog::SaveCitation(f, false, n, citation, true);
  catalog::FileUnderSubject(f, s, subject, n, citation.record);
  catalog::IndexCitation(f, catalog::IndexMode::kAdd, n, citation.others, citation.record);
  return n;
}

}  // namespace testing_support
