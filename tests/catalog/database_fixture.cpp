/*
 * Builds a real database in a session's directory and works on it through the catalog and store
 * code. Setup resets the global state, creates the files, writes the one-record database list and
 * then opens every file into the program-wide groups. Opening, flushing and closing all walk the
 * same file table and pick data or index calls by each entry's kind. Filing a citation adds its
 * table entries, saves it, links it to its subject and indexes it, in that order. Since the open
 * handles are global, two TestDatabase objects alive together would share them.
 */
#include "tests/catalog/database_fixture.h"

#include <array>

#include "core/catalog/code_table.h"
#include "core/catalog/database_checker.h"
#include "core/catalog/keys.h"
#include "core/catalog/word_index.h"
#include "core/platform/machine.h"
#include "core/store/change_log.h"
#include "core/store/store_state.h"

namespace testing_support {

namespace {

using catalog::DatabaseFile;

// The machine is replaced before current_dir is set, because the setting belongs to the new
// machine. The page stack is allocated after the store reset, so that it belongs to the fresh
// store state. The backend gets an empty list of key events, so no key press is scripted.
void StartMachine(Session& session) {
  platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(std::vector<platform::KeyEvent>{}));
  platform::M().current_dir = session.dir();
  store::ResetStore();
  catalog::ResetDatabase();
  store::AllocatePageStack();
}

catalog::DatabaseListRecord TestRecord() {
  catalog::DatabaseListRecord db;
  db.name = "TEST";
  db.drive = "C";
  return db;
}

void MakeFiles(const catalog::DatabaseListRecord& db) {
  for (catalog::FileGroup g :
       {catalog::FileGroup::kCitations, catalog::FileGroup::kAuthors, catalog::FileGroup::kKeywords,
        catalog::FileGroup::kJournals, catalog::FileGroup::kSubjects})
    catalog::MakeGroupFiles(db, g);
}

// Index files give null, and the callers dereference the result unchecked, so call this only for
// entries of kind kData.
store::DataFile* DataHandle(catalog::FileGroups& f, DatabaseFile file) {
  switch (file) {
    case DatabaseFile::kCit:
      return &f.cit;
    case DatabaseFile::kAu:
      return &f.au;
    case DatabaseFile::kKey:
      return &f.key;
    case DatabaseFile::kJnl:
      return &f.jnl;
    case DatabaseFile::kSbj:
      return &f.sbj;
    default:
      return nullptr;
  }
}

// The counterpart for index files, with null for data files. A file added to kDatabaseFiles needs
// a case in the switch that matches its kind, or the loops below dereference null.
store::IndexFile* IndexHandle(catalog::FileGroups& f, DatabaseFile file) {
  switch (file) {
    case DatabaseFile::kCkx:
      return &f.ckx;
    case DatabaseFile::kCax:
      return &f.cax;
    case DatabaseFile::kAcx:
      return &f.acx;
    case DatabaseFile::kAnx:
      return &f.anx;
    case DatabaseFile::kKcx:
      return &f.kcx;
    case DatabaseFile::kKnx:
      return &f.knx;
    case DatabaseFile::kJcx:
      return &f.jcx;
    case DatabaseFile::kJnx:
      return &f.jnx;
    case DatabaseFile::kSnx:
      return &f.snx;
    default:
      return nullptr;
  }
}

}  // namespace

catalog::DatabaseListRecord MakeTestDatabase(Session& session) {
  StartMachine(session);
  catalog::DatabaseListRecord db = TestRecord();
  MakeFiles(db);
  store::DataFile list;
  store::MakeFile(list, catalog::kCatalogFile, catalog::kCatalogRecordLength);
  std::array<uint8_t, catalog::kDatabaseListRecordLength> buf{};
  db.Store(buf.data());
  int32_t n = 0;
  store::AddRec(list, n, buf.data());
  store::CloseFile(list);
  return db;
}

// session is declared before db in the class, so it is already built when this initializer passes
// it on. Swapping the two members would use it before construction.
TestDatabase::TestDatabase() : db(MakeTestDatabase(session)) {
  catalog::FileGroups& f = groups();
  for (const catalog::DatabaseFileEntry& e : catalog::kDatabaseFiles) {
    std::string name = catalog::DatabaseFileName(db, e.file);
    if (e.kind == catalog::FileKind::kData)
      store::OpenFile(*DataHandle(f, e.file), name, e.length);
    else
      store::OpenIndex(*IndexHandle(f, e.file), name, e.length, catalog::DuplicatesFlag(e));
  }
  open = true;
}

TestDatabase::~TestDatabase() { CloseAll(); }

void TestDatabase::FlushAll() {
  catalog::FileGroups& f = groups();
  for (const catalog::DatabaseFileEntry& e : catalog::kDatabaseFiles) {
    if (e.kind == catalog::FileKind::kData)
      store::FlushFile(*DataHandle(f, e.file));
    else
      store::FlushIndex(*IndexHandle(f, e.file));
  }
}

void TestDatabase::CloseAll() {
  // Lets a test close the files early, before a whole-program run; the destructor's later call
  // then does nothing.
  if (!open) return;
  catalog::FileGroups& f = groups();
  for (const catalog::DatabaseFileEntry& e : catalog::kDatabaseFiles) {
    if (e.kind == catalog::FileKind::kData)
      store::CloseFile(*DataHandle(f, e.file));
    else
      store::CloseIndex(*IndexHandle(f, e.file));
  }
  open = false;
}

std::vector<std::string> TestDatabase::Check() {
  // The checker is handed the database record and not the open handles, so changes still held in
  // memory must reach the files first. After CloseAll there is nothing left to flush.
  if (open) FlushAll();
  return catalog::CheckDatabase(db);
}

// The parent number is only stored in the new record. The parent's first_child and the sibling
// links stay as they are until MakeLevel sets them.
int32_t TestDatabase::AddSubject(const std::string& name, int16_t level, int32_t parent) {
  catalog::SubjectRecord s;
  s.name = name;
  s.level = level;
  s.parent = parent;
  std::array<uint8_t, catalog::kSubjectRecordLength> buf{};
  s.Store(buf.data());
  int32_t n = 0;
  store::AddRec(groups().sbj, n, buf.data());
  // A subject below level 1 gets no name key, so it can be reached by its record number or links
  // but not through .SNX.
  if (level == 1) {
    std::string key = catalog::NameKey(name).str();
    // AddKey works on a copy, so n still holds the new record's number for the return.
    int32_t r = n;
    store::AddKey(groups().snx, r, key);
  }
  return n;
}

catalog::SubjectRecord TestDatabase::GetSubject(int32_t n) const {
  std::array<uint8_t, catalog::kSubjectRecordLength> buf{};
  store::GetRec(groups().sbj, n, buf.data());
  catalog::SubjectRecord s;
  s.Load(buf.data());
  return s;
}

// Rewrites the record alone. Changing the name of a level 1 subject this way leaves its old key in
// .SNX.
void TestDatabase::PutSubject(int32_t n, const catalog::SubjectRecord& s) const {
  std::array<uint8_t, catalog::kSubjectRecordLength> buf{};
  s.Store(buf.data());
  store::PutRec(groups().sbj, n, buf.data());
}

namespace {

// Adds a table record with the code (and its code and name entries) unless
// the code is in the table already, so that a citation naming it is sound.
template <typename Record, int Length, typename SetName>
void EnsureCode(store::DataFile& data, store::IndexFile& codes, store::IndexFile& names, int16_t code,
                const std::string& name, SetName set_name) {
  // Codes of 0 or less stand for empty slots and add nothing. Because the code is indexed at once,
  // a repeat is found the next time: author 5 given as author1 and again among the others makes
  // one record.
  if (code <= 0 || catalog::FindCodeRecord(codes, code) != 0) return;
  Record r;
  r.code = code;
  r.status = 1;
  set_name(r, name);
  std::array<uint8_t, Length> buf{};
  r.Store(buf.data());
  int32_t n = 0;
  store::AddRec(data, n, buf.data());
  std::string code_key = catalog::CodeKey(code).str();
  int32_t at = n;
  store::AddKey(codes, at, code_key);
  std::string name_key = catalog::NameKey(name).str();
  // Set again from n, so that both keys point to the same record whatever the first AddKey did
  // with its argument.
  at = n;
  store::AddKey(names, at, name_key);
}

}  // namespace

void TestDatabase::AddTableEntriesFor(const catalog::CitationRecord& r, const catalog::OtherAuthors& others) {
  catalog::FileGroups& g = groups();
  // The name carries the code, because the name index is unique and two codes with one name would
  // collide. Code 12 becomes "Author 12", which has the key AUTHOR12.
  auto author = [&](int16_t code) {
    EnsureCode<catalog::AuthorRecord, catalog::kAuthorRecordLength>(
        g.au, g.acx, g.anx, code, "Author " + std::to_string(code),
        [](catalog::AuthorRecord& a, const std::string& name) { a.name = name; });
  };
  author(r.author1);
  author(r.author2);
  for (int16_t code : others.codes) author(code);
  EnsureCode<catalog::JournalRecord, catalog::kJournalRecordLength>(
      g.jnl, g.jcx, g.jnx, r.journal, "JOURNAL " + std::to_string(r.journal),
      [](catalog::JournalRecord& j, const std::string& name) {
        j.abbreviation = name;
        j.full_name = name;
      });
  for (int16_t code : r.keywords)
    EnsureCode<catalog::KeyRecord, catalog::kKeyRecordLength>(
        g.key, g.kcx, g.knx, code, "KEY " + std::to_string(code),
        [](catalog::KeyRecord& k, const std::string& phrase) { k.phrase = phrase; });
}

// The author code doubles as the first keyword code, so author 7 also brings in keyword 7. The
// subject is read before the save, so previous_citation takes the citation that was last until
// now.
int32_t TestDatabase::FileCitation(int32_t s, int16_t author, const std::string& title, const std::string& line2) {
  catalog::CitationFiles f = files();
  catalog::SubjectRecord subject = GetSubject(s);
  catalog::CitationRecord r;
  r.author1 = author;
  r.keywords[0] = author;
  r.previous_citation = subject.last_citation;
  r.subject = s;
  catalog::OtherAuthors others;
  AddTableEntriesFor(r, others);
  catalog::Notes notes;
  catalog::TitleLines t;
  t.lines[0] = title;
  t.lines[1] = line2;
  int32_t n = 0;
  catalog::Citation citation{r, t, others, notes, false};
  // The save must come first, as it supplies the record number n that the subject links and the
  // index entries need.
  catalog::SaveCitation(f, false, n, citation, true);
  catalog::FileUnderSubject(f, subject, s, n, citation.record);
  catalog::IndexCitation(f, catalog::IndexMode::kAdd, n, citation.others, citation.record);
  return n;
}

// For the chain 4, 7, 9 the parent's first child becomes 4, record 7 gets 4 and 9 as neighbours,
// and the outer links of 4 and 9 are 0. An empty chain clears first_child but leaves former
// children untouched. Level and parent are not set here, so give them to AddSubject.
void TestDatabase::MakeLevel(int32_t parent, const std::vector<int32_t>& chain) {
  catalog::SubjectRecord p = GetSubject(parent);
  p.first_child = chain.empty() ? 0 : chain[0];
  PutSubject(parent, p);
  for (size_t i = 0; i < chain.size(); ++i) {
    catalog::SubjectRecord s = GetSubject(chain[i]);
    s.previous_sibling = i > 0 ? chain[i - 1] : 0;
    s.next_sibling = i + 1 < chain.size() ? chain[i + 1] : 0;
    PutSubject(chain[i], s);
  }
}

std::vector<uint8_t> TestDatabase::GetCit(int32_t n) const {
  std::vector<uint8_t> buf(catalog::kCitationRecordLength);
  store::GetRec(groups().cit, n, buf.data());
  return buf;
}

// bytes must hold a whole citation record, since only its pointer is passed on. No index or link
// is updated to match.
void TestDatabase::PutCit(int32_t n, const std::vector<uint8_t>& bytes) const {
  store::PutRec(groups().cit, n, bytes.data());
}

bool WordIndexInStepOnReopen(const std::string& dir, const catalog::DatabaseListRecord& db) {
  // Dropping the machine, store and word index state imitates a new process, so the answer depends
  // on what the files in dir hold.
  platform::ResetMachine(nullptr);
  platform::M().current_dir = dir;
  store::ResetStore();
  catalog::ResetWordIndex();
  catalog::OpenDatabaseLog(db);
  catalog::OpenWordIndex(db);
  // Asked before the close, while the index is still open.
  bool in_step = catalog::WordIndexInStep();
  catalog::CloseWordIndex();
  store::CloseChangeLog();
  catalog::ResetWordIndex();
  return in_step;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace testing_support
