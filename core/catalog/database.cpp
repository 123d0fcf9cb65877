/*
 * Makes, locks, opens, mends and closes the files of a database, keeping the handles, open flags
 * and lock descriptors in the one DatabaseState that Db() returns. Work goes by file group:
 * kDatabaseFiles says which files a group has, and DataOf and IndexOf turn an entry into its
 * handle. An index can be lost without loss of data, because FillIndexFromData builds it again
 * from the group's data file. The database lock has to be taken before the citation group is
 * opened, since OpenGroup asks whether it is shared.
 */
#include "core/catalog/database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/catalog/citation_storage.h"
#include "core/catalog/journal_index.h"
#include "core/catalog/side_store.h"
#include "core/catalog/word_index.h"
#include "core/platform/dos_names.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/store/error_report.h"
#include "core/store/store_state.h"

namespace catalog {

namespace {

// Made by the first call of Db() and replaced by ResetDatabase, so a reference taken from Db()
// must not be kept across a reset.
DatabaseState* g_db = nullptr;

int GroupIndex(FileGroup g) { return static_cast<int>(g); }

store::DataFile& DataOf(FileGroup g) {
  FileGroups& f = Db().files;
  switch (g) {
    case FileGroup::kAuthors:
      return f.au;
    case FileGroup::kJournals:
      return f.jnl;
    case FileGroup::kKeywords:
      return f.key;
    case FileGroup::kSubjects:
      return f.sbj;
    case FileGroup::kCitations:
      break;
  }
  return f.cit;
}

// Any value without a case of its own gives the subject index, data files included, so callers
// pass index files only.
store::IndexFile& IndexOf(DatabaseFile file) {
  FileGroups& f = Db().files;
  switch (file) {
    case DatabaseFile::kCkx:
      return f.ckx;
    case DatabaseFile::kCax:
      return f.cax;
    case DatabaseFile::kAcx:
      return f.acx;
    case DatabaseFile::kAnx:
      return f.anx;
    case DatabaseFile::kKcx:
      return f.kcx;
    case DatabaseFile::kKnx:
      return f.knx;
    case DatabaseFile::kJcx:
      return f.jcx;
    case DatabaseFile::kJnx:
      return f.jnx;
    default:
      break;
  }
  return f.snx;
}

// The order of kDatabaseFiles is kept. OpenGroup takes the first entry as the group's data file,
// so the table must list that file before the group's indexes.
std::vector<DatabaseFileEntry> GroupFiles(FileGroup g) {
  std::vector<DatabaseFileEntry> out;
  for (const DatabaseFileEntry& s : kDatabaseFiles)
    if (s.group == g) out.push_back(s);
  return out;
}

// The index cuts the key to its own key length.
void AddIndexKey(store::IndexFile& index, int32_t rec, const IndexKey& key) {
  int32_t r = rec;
  std::string k = key.str();
  // The answer is not looked at: a key the index refuses, such as a duplicate where none are
  // allowed, is passed over and the fill goes on.
  store::AddKey(index, r, k);
}

// The code and the indexed name (author name, journal abbreviation, key
// phrase) of a code-table record.
template <typename Rec>
std::pair<int16_t, std::string> CodeAndName(const uint8_t* record, const auto Rec::*name) {
  // The member pointer settles both the layout and the field: &JournalRecord::abbreviation makes
  // Rec a JournalRecord and the name its abbreviation.
  Rec r;
  r.Load(record);
  return {r.code, (r.*name).str()};
}

// Fills a newly made index from its existing data file: the code and name keys
// of the code-table records in use, the author and keyword codes of the main
// citation records, the level-1 subjects.
void FillIndexFromData(DatabaseFile file) {
  // The data file must be open and the index newly made, because keys are only added here and old
  // ones would stay.
  const DatabaseFileEntry& entry = FileEntry(file);
  store::DataFile& data = DataOf(entry.group);
  store::IndexFile& index = IndexOf(file);
  std::vector<uint8_t> buf(store::kMaxRecordLength + 16);
  int32_t count = store::RecordCount(data);
  // Records are numbered from 1 and the count is one past the last: a count of 5 visits 1 to 4,
  // and a count of 1 visits none.
  for (int32_t n = 1; n < count; ++n) {
    store::GetRec(data, n, buf.data());
    switch (file) {
      case DatabaseFile::kAcx:
      case DatabaseFile::kAnx:
      case DatabaseFile::kJcx:
      case DatabaseFile::kJnx:
      case DatabaseFile::kKcx:
      case DatabaseFile::kKnx: {
        // The first four bytes are the free link. A freed record still holds its old code and
        // name, and indexing it would let a lookup find a deleted entry.
        if (platform::le::GetI32(buf.data()) != 0) break;
        auto [code, name] = entry.group == FileGroup::kAuthors ? CodeAndName(buf.data(), &AuthorRecord::name)
                            : entry.group == FileGroup::kJournals
                                ? CodeAndName(buf.data(), &JournalRecord::abbreviation)
                                : CodeAndName(buf.data(), &KeyRecord::phrase);
        bool code_index = file == DatabaseFile::kAcx || file == DatabaseFile::kJcx || file == DatabaseFile::kKcx;
        AddIndexKey(index, n, code_index ? CodeKey(code) : NameKey(name));
        break;
      }
      case DatabaseFile::kSnx: {
        if (platform::le::GetI32(buf.data()) != 0) break;
        SubjectRecord s;
        s.Load(buf.data());
        if (s.level == kTopLevel) AddIndexKey(index, n, NameKey(s.name.view()));
        break;
      }
      case DatabaseFile::kCkx:
      case DatabaseFile::kCax: {
        // Continuations, notes and other-authors records share this file with the main records and
        // have no keys of their own.
        if (!IsMainCitationRecord(buf.data())) break;
        CitationRecord c;
        c.Load(buf.data());
        if (c.subject == 0) break;  // never filed: a slot a cut-off filing reserved
        if (file == DatabaseFile::kCkx) {
          for (int16_t code : KeywordCodes(c)) AddIndexKey(index, n, CodeKey(code));
          break;
        }
        OtherAuthors others;
        // The link is checked against the file's range before the read and the record's kind after
        // it. If either is wrong, the others stay empty and authors 1 and 2 are still indexed.
        if (c.other_authors > 0 && c.other_authors < count) {
          std::vector<uint8_t> other(store::kMaxRecordLength + 16);
          store::GetRec(data, c.other_authors, other.data());
          OtherAuthorsRecord o;
          o.Load(other.data());
          if (o.kind == kKindOtherAuthors) others = o.authors;
        }
        for (int16_t code : AuthorCodes(c, others)) AddIndexKey(index, n, CodeKey(code));
        break;
      }
      default:
        break;
    }
  }
  // One flush for the whole fill; a fill that is cut off can be started over from the data file.
  store::FlushIndex(index);
}

// Opens every file of the group, testing each open; after a failed one the
// files opened before it are closed again and false is returned.
bool OpenGroupFiles(const DatabaseListRecord& db, FileGroup g) {
  std::vector<DatabaseFileEntry> files = GroupFiles(g);
  for (size_t i = 0; i < files.size(); ++i) {
    const DatabaseFileEntry& s = files[i];
    std::string name = DatabaseFileName(db, s.file);
    if (s.kind == FileKind::kData)
      store::OpenFile(DataOf(g), name, s.length);
    else
      store::OpenIndex(IndexOf(s.file), name, s.length, DuplicatesFlag(s));
    // The result is read straight after each open, before the next one can replace it.
    if (store::State().ok) continue;
    for (size_t j = 0; j < i; ++j) {
      if (files[j].kind == FileKind::kData)
        store::CloseFile(DataOf(g));
      else
        store::CloseIndex(IndexOf(files[j].file));
    }
    return false;
  }
  return true;
}

void CloseGroup(FileGroup g) {
  // Closing a group that is not open does nothing, so callers need not know which groups are open.
  if (!Db().open[GroupIndex(g)]) return;
  for (const DatabaseFileEntry& s : GroupFiles(g)) {
    if (s.kind == FileKind::kData)
      store::CloseFile(DataOf(g));
    else
      store::CloseIndex(IndexOf(s.file));
  }
  // After the citation file: the stamp records it as closed.
  if (g == FileGroup::kCitations) {
    FileGroups& f = Db().files;
    CloseJournalIndex(f.cjx_drive, f.cjx_name, f.cjx);
  }
  Db().open[GroupIndex(g)] = false;
  // Stamped once the citation file's header is written.
  if (g == FileGroup::kCitations) CloseWordIndex();
}

}  // namespace

// Missing files are dealt with first, then the whole group is opened. If the subject data file is
// there but its index is not, the group is not wholly missing, so without make_missing the answer
// is kFilesMissing; with it, only the index is made and filled from the data. Files made on the
// way are closed again, so OpenGroupFiles starts the same way in every case.
GroupOpen OpenGroup(const DatabaseListRecord& db, FileGroup g, bool make_missing) {
  std::vector<DatabaseFileEntry> files = GroupFiles(g);
  std::vector<bool> missing;
  bool any_missing = false, all_missing = true;
  for (const DatabaseFileEntry& s : files) {
    bool m = !platform::DosFileExists(DatabaseFileName(db, s.file));
    missing.push_back(m);
    any_missing = any_missing || m;
    all_missing = all_missing && m;
  }
  if (any_missing) {
    // A subject group with no file at all is made without a question; one
    // file of it left is never made over without the user's word.
    bool made_unasked = g == FileGroup::kSubjects && all_missing;
    if (!make_missing && !made_unasked) return GroupOpen::kFilesMissing;
    bool data_missing = missing[0];
    // A page stack that the caller had allocated is left standing; only one allocated here is
    // released at the end.
    bool had_stack = store::PageStackAllocated();
    if (!had_stack) store::AllocatePageStack();
    if (data_missing) {
      // Without a data file its indexes index nothing: make the whole group.
      MakeGroupFiles(db, g);
    } else {
      for (size_t i = 1; i < files.size(); ++i) {
        if (!missing[i]) continue;
        store::IndexFile& index = IndexOf(files[i].file);
        store::MakeIndex(index, DatabaseFileName(db, files[i].file), files[i].length, DuplicatesFlag(files[i]));
        store::OpenFile(DataOf(g), DatabaseFileName(db, files[0].file), files[0].length);
        FillIndexFromData(files[i].file);
        store::CloseFile(DataOf(g));
        store::CloseIndex(index);
      }
    }
    if (!had_stack) store::ReleasePageStack();
  }
  // On failure the group's open flag stays false, so a later CloseGroup leaves its handles alone.
  if (!OpenGroupFiles(db, g)) return GroupOpen::kNotOpened;
  if (g == FileGroup::kCitations) {
    FileGroups& f = Db().files;
    // Drive and name are kept because CloseGroup needs them for the journal index and is not given
    // the database record.
    f.cjx_drive = db.drive.str();
    f.cjx_name = db.name.str();
    // Readers share the lock with other readers: they use an index that is
    // current and never make one, so none of them writes over another.
    OpenJournalIndex(f.cjx_drive, f.cjx_name, f.cit, f.cjx, !Db().lock_shared);
  }
  Db().open[GroupIndex(g)] = true;
  // The word index follows the citations: open while they are.
  if (g == FileGroup::kCitations) OpenWordIndex(db);
  return GroupOpen::kOpened;
}

// The group must be closed beforehand: this uses the same handles as OpenGroup and leaves them
// closed. The file named must be an index, as whatever it held is replaced by keys taken from the
// data file.
void RebuildIndex(const DatabaseListRecord& db, DatabaseFile file) {
  const DatabaseFileEntry& entry = FileEntry(file);
  const DatabaseFileEntry* data = nullptr;
  for (const DatabaseFileEntry& e : kDatabaseFiles)
    if (e.group == entry.group && e.kind == FileKind::kData) data = &e;
  bool had_stack = store::PageStackAllocated();
  if (!had_stack) store::AllocatePageStack();
  store::IndexFile& index = IndexOf(file);
  store::MakeIndex(index, DatabaseFileName(db, file), entry.length, DuplicatesFlag(entry));
  store::OpenFile(DataOf(entry.group), DatabaseFileName(db, data->file), data->length);
  FillIndexFromData(file);
  store::CloseFile(DataOf(entry.group));
  store::CloseIndex(index);
  if (!had_stack) store::ReleasePageStack();
}

// Filing writes the link to a new citation before it writes the subject, so a stop between the two
// leaves the subject's last citation one behind its chain. Each subject's chain is walked to find
// that one case and put it right. Both files are opened and closed here, so they must not be open
// already. The result has one line for each subject mended, and is empty when either file cannot
// be opened.
std::vector<std::string> CompleteCutOffFilings(const DatabaseListRecord& db) {
  std::vector<std::string> done;
  store::DataFile& sbj = Db().files.sbj;
  store::DataFile& cit = Db().files.cit;
  store::OpenFile(sbj, DatabaseFileName(db, DatabaseFile::kSbj), kSubjectRecordLength);
  if (!store::State().ok) return done;
  store::OpenFile(cit, DatabaseFileName(db, DatabaseFile::kCit), kCitationRecordLength);
  if (!store::State().ok) {
    store::CloseFile(sbj);
    return done;
  }
  std::vector<uint8_t> buf(store::kMaxRecordLength + 16);
  int32_t subjects = store::RecordCount(sbj), citations = store::RecordCount(cit);
  for (int32_t s = 1; s < subjects; ++s) {
    store::GetRec(sbj, s, buf.data());
    if (!IsRecordInUse(buf.data())) continue;
    SubjectRecord subject;
    subject.Load(buf.data());
    // Without both ends there is no chain to compare with the subject.
    if (subject.level < 1 || subject.first_citation == 0 || subject.last_citation == 0) continue;
    // Follow the chain while every link agrees; stop at anything else.
    int32_t prev = 0, before_prev = 0;
    bool sound = true;
    int32_t steps = 0;
    for (int32_t c = subject.first_citation; c != 0; ++steps) {
      // The number is tested before it is used for a read. A chain cannot have more records than
      // the file, so the step limit ends the walk when links run in a circle.
      if (c < 1 || c >= citations || steps >= citations) {
        sound = false;
        break;
      }
      store::GetRec(cit, c, buf.data());
      CitationRecord r;
      r.Load(buf.data());
      // A record belongs to the chain only if it names this subject and links back to the record
      // just left; for the first one that back link must be 0.
      if (!IsMainCitationRecord(buf.data()) || r.subject != s || r.previous_citation != prev) {
        sound = false;
        break;
      }
      before_prev = prev;
      prev = c;
      c = r.next_citation;
    }
    // Take a chain 4, 7, 9. With 9 as the subject's last citation nothing is wrong; with 7 the
    // filing of 9 was cut off, and 9 becomes the last. With 4 the subject is two behind, which a
    // single cut-off filing does not explain, so it is left as it is.
    if (!sound || prev == subject.last_citation || before_prev != subject.last_citation) continue;
    subject.last_citation = prev;
    subject.Store(buf.data());
    store::PutRec(sbj, s, buf.data());
    done.push_back("completed the filing of " + DatabaseFileName(db, DatabaseFile::kCit) + " record " +
                   std::to_string(prev) + " under " + DatabaseFileName(db, DatabaseFile::kSbj) + " record " +
                   std::to_string(s));
  }
  store::CloseFile(cit);
  store::CloseFile(sbj);
  return done;
}

bool WriteUseDb(const DatabaseListRecord& rec) {
  std::string host;
  if (!platform::ResolveDosName(kInUseFile, &host)) return false;
  std::FILE* f = std::fopen(host.c_str(), "wb");
  if (!f) return false;
  uint8_t buf[kDatabaseListRecordLength];
  rec.Store(buf);
  bool ok = std::fwrite(buf, 1, sizeof buf, f) == sizeof buf;
  // The close counts too, since buffered bytes may reach the disk only then.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

namespace {

// The drive must be a single capital letter, and the name must make a valid file name together
// with an extension; PickableCatalog drops the entries that fail.
bool ValidCatalogRecord(const DatabaseListRecord& rec) {
  if (rec.drive.size() != 1) return false;
  char d = static_cast<char>(rec.drive.at(1));
  if (d < 'A' || d > 'Z') return false;
  return platform::IsValidDosFileName(rec.name.str() + ".CIT");
}

}  // namespace

DatabaseState& Db() {
  if (!g_db) g_db = new DatabaseState();
  return *g_db;
}

void ResetDatabase() {
  if (g_db) {
    // Closing a descriptor releases the lock held through it, so the new state starts without
    // locks.
    if (g_db->lock_fd >= 0) close(g_db->lock_fd);
    if (g_db->dir_lock_fd >= 0) close(g_db->dir_lock_fd);
  }
  delete g_db;
  g_db = new DatabaseState();
  ResetWordIndex();
}

bool FileExists(std::string_view name) {
  // Only the first 18 characters count: a longer name is looked up in its shortened form.
  std::string cut(name.substr(0, 18));
  std::string host;
  if (!platform::ResolveDosName(cut, &host)) return false;
  // A file counts as existing only if it can be opened for reading.
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool UseDbExists() { return FileExists(kInUseFile); }

std::vector<CatalogEntry> CatalogEntries(store::DataFile& list, int max) {
  std::vector<CatalogEntry> out;
  uint8_t buf[store::kMaxRecordLength + 16];
  int32_t count = store::RecordCount(list);
  // The limit applies to the entries returned, not to the records read.
  for (int32_t n = 1; n < count && static_cast<int>(out.size()) < max; ++n) {
    store::GetRec(list, n, buf);
    if (platform::le::GetI32(buf) != 0) continue;
    CatalogEntry e;
    e.record.Load(buf);
    // The record number is kept because freed records make it differ from the position in the
    // list: with record 2 freed, the second entry is number 3.
    e.number = n;
    out.push_back(e);
  }
  return out;
}

std::vector<DatabaseListRecord> ReadCatalog() {
  std::vector<DatabaseListRecord> out;
  store::DataFile list;
  store::OpenFile(list, kCatalogFile, kCatalogRecordLength);
  // A catalog that cannot be opened gives an empty list, the same as one without entries.
  if (!store::State().ok) return out;
  for (const CatalogEntry& e : CatalogEntries(list, kMaxDatabases)) out.push_back(e.record);
  store::CloseFile(list);
  return out;
}

void MakeGroupFiles(const DatabaseListRecord& db, FileGroup g) {
  for (const DatabaseFileEntry& s : GroupFiles(g)) {
    std::string name = DatabaseFileName(db, s.file);
    if (s.kind == FileKind::kData) {
      store::MakeFile(DataOf(g), name, s.length);
      // With no data file the group's indexes are not made at all.
      if (!store::State().ok) return;
    } else {
      store::MakeIndex(IndexOf(s.file), name, s.length, DuplicatesFlag(s));
    }
  }
  // The new files are left closed, so a caller that wants to use them opens the group afterwards.
  for (const DatabaseFileEntry& s : GroupFiles(g)) {
    if (s.kind == FileKind::kData)
      store::CloseFile(DataOf(g));
    else
      store::CloseIndex(IndexOf(s.file));
  }
}

std::vector<DatabaseListRecord> PickableCatalog() {
  std::vector<DatabaseListRecord> listed;
  for (const DatabaseListRecord& rec : ReadCatalog())
    if (ValidCatalogRecord(rec)) listed.push_back(rec);
  return listed;
}

bool AnyDatabaseFileExists(const DatabaseListRecord& rec) {
  for (const DatabaseFileEntry& s : kDatabaseFiles)
    if (platform::DosFileExists(DatabaseFileName(rec, s.file))) return true;
  return false;
}

void RemoveCatalogEntry(store::DataFile& list, const DatabaseListRecord& rec) {
  // With the record count as the limit every entry is looked at, where ReadCatalog stops at
  // kMaxDatabases.
  for (const CatalogEntry& e : CatalogEntries(list, store::RecordCount(list)))
    if (e.record.name == rec.name) {
      store::DeleteRec(list, e.number);
      return;
    }
}

bool MakeDatabaseFiles(const DatabaseListRecord& rec) {
  for (FileGroup g :
       {FileGroup::kCitations, FileGroup::kAuthors, FileGroup::kKeywords, FileGroup::kJournals, FileGroup::kSubjects}) {
    // MakeGroupFiles reports no failure, so the data file is first made through a handle of its
    // own, where a failure can be seen and returned. Groups made before the failing one stay on
    // disk.
    store::DataFile probe;
    for (const DatabaseFileEntry& s : kDatabaseFiles) {
      if (s.group != g || s.kind != FileKind::kData) continue;
      store::MakeFile(probe, DatabaseFileName(rec, s.file), s.length);
      if (!store::State().ok) return false;
      store::CloseFile(probe);
    }
    MakeGroupFiles(rec, g);
  }
  return true;
}

// The lock is taken on the citation file and lasts as long as its descriptor, which is why the
// descriptor is kept in Db(). Several programs can hold it shared, but an exclusive holder shuts
// out all others.
bool LockDatabaseFiles(const DatabaseListRecord& rec, bool shared) {
  std::string host;
  if (!platform::ResolveDosName(DatabaseFileName(rec, DatabaseFile::kCit), &host)) return false;
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // no citation file yet: nothing another program could hold
  // LOCK_NB makes a lock held elsewhere an immediate false instead of a wait.
  if (flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  Db().lock_fd = fd;
  Db().lock_shared = shared;
  return true;
}

void UnlockDatabaseFiles() {
  if (Db().lock_fd >= 0) close(Db().lock_fd);
  // With -1 stored, a second call does not close a descriptor number that may by then belong to
  // another file.
  Db().lock_fd = -1;
  Db().lock_shared = false;
}

bool ReadDatabaseInUse() {
  std::string host;
  if (!platform::ResolveDosName(kInUseFile, &host)) return false;
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) {
    store::RuntimeError(2, store::TrapAddress(kCatalogErrorModule, 3));
    return false;
  }
  uint8_t buf[kDatabaseListRecordLength];
  bool ok = std::fread(buf, 1, sizeof buf, f) == sizeof buf;
  std::fclose(f);
  // The database in use is replaced only after a full read, so a short file leaves it as it was.
  if (ok)
    Db().in_use.Load(buf);
  else
    store::RuntimeError(100, store::TrapAddress(kCatalogErrorModule, 4));
  return ok;
}

void CloseOpenGroups() {
  for (FileGroup g :
       {FileGroup::kAuthors, FileGroup::kJournals, FileGroup::kKeywords, FileGroup::kSubjects, FileGroup::kCitations})
    CloseGroup(g);
}

std::string DatabaseLogName(const DatabaseListRecord& rec) {
  return DatabaseFileName(rec.drive.view(), rec.name.view(), std::string(".") + store::kLogExtension);
}

store::LogOpen OpenDatabaseLog(const DatabaseListRecord& rec) {
  // A replay may carry side rows and word index entries of the changes it
  // completes.
  RegisterWordIndexReplay();
  // A log left with changes (a closed log is empty): the word index is
  // looked at before the replay changes the files.
  std::string host;
  struct stat st {};
  bool waiting =
      platform::ResolveDosName(DatabaseLogName(rec), &host) && ::stat(host.c_str(), &st) == 0 && st.st_size > 0;
  bool index_in_step = waiting && WordIndexMatchesFiles(rec);
  store::LogOpen log = store::OpenChangeLog(DatabaseLogName(rec));
  // An index that was out of step before the replay is not renewed, because the replayed changes
  // are not all that it lacks.
  if (log.replayed > 0 && index_in_step) RenewWordIndexAfterReplay(rec);
  return log;
}

// The groups are closed while the change log is still open, and the lock is given up after both,
// so another program cannot take the database while its files are still being written. The page
// stack goes last, once no index is open.
void CloseDatabase() {
  platform::DosDeleteFile(kInUseFile);
  CloseOpenGroups();
  store::CloseChangeLog();
  UnlockDatabaseFiles();
  store::ReleasePageStack();
}

bool LockWorkingDirectory() {
  std::string dir = platform::DriveDirectory(0) + "/.quillery.lock";
  // The lock belongs to the open descriptor, not to the file's presence, so a lock file left
  // behind by a program that was killed keeps nobody out.
  int fd = open(dir.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return true;  // a read-only directory: nothing to share
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  Db().dir_lock_fd = fd;
  return true;
}

void UnlockWorkingDirectory() {
  if (Db().dir_lock_fd >= 0) close(Db().dir_lock_fd);
  Db().dir_lock_fd = -1;
}

}  // namespace catalog
