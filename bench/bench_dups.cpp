// Times the duplicate scan of one subject of N citations (default 100,000)
// against SQLite finding and deleting the same copies, and of one of N / 10
// citations, and prints "ratio NAME VALUE" lines:
//
//   dups           our scan of N citations / the reference's, VALUE below 1
//                  when ours is faster
//   dups_scaling   time(N) / (10 x time(N / 10)): about 1 when the scan's
//                  cost grows linearly with the subject, about 10 when it
//                  grows with the square of it
//
// Each database is built once through the store (one subject, every 20th
// citation a copy of an earlier one under another title, authors and keywords
// indexed), then copied afresh before each timed scan; a time is the best of
// five scans. Ours is the scan of the tool on a database opened as the tool
// opens the database in use, with its change log: the scan, the commit the
// tool makes after each subject (the subject's deletions as one change, one
// sync) and a checkpoint that writes them into the files and syncs those (as
// the reference's commit checkpoints its WAL once it passes 1,000 pages). The first scan of each size is checked:
// every copy deleted, nothing else, and the database checker content.
//
// The reference holds the same citations in SQLite (citations keyed by
// record number with their subject, author 1, journal, volume and pages; the
// author and key entries in WITHOUT ROWID tables keyed (code, citation) as
// our indexes are), copied afresh before each run as ours is. It finds the
// same duplicate key with GROUP BY over the subject's citations (author 1,
// journal, volume, first and last page; the earliest citation of each group
// is kept) and deletes the later copies with their author and key entries in
// one transaction, in WAL mode with synchronous=FULL (our one sync), with
// exclusive locking mode, a 64 MB page cache and memory-mapped reads. Its
// count of deleted citations must equal ours. The reference is timed at both
// sizes too, and its own growth, time(N) / (10 x time(N / 10)), goes to
// stderr with the other details: it tells how much of ours the problem's
// (larger indexes, a deeper tree, less of it in the processor's caches) is.
//
// Run: build/bench_dups [--size N]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/catalog/citation_storage.h"
#include "core/catalog/database.h"
#include "core/catalog/database_checker.h"
#include "core/catalog/database_files.h"
#include "core/catalog/journal_index.h"
#include "core/catalog/keys.h"
#include "core/platform/backend.h"
#include "core/platform/machine.h"
#include "core/screen/screen_state.h"
#include "core/store/change_log.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"
#include "quillutil/duplicates.h"

namespace {

using bench::Clock;
using bench::Exec;
using bench::Seconds;

namespace fs = std::filesystem;

constexpr int kCopyEvery = 20;
constexpr int kRepetitions = 5;
constexpr int32_t kSubject = 1;

catalog::DatabaseListRecord Database(const std::string& name) {
  catalog::DatabaseListRecord db;
  db.name = name;
  db.drive = "C";
  return db;
}

struct OpenFiles {
  catalog::DatabaseListRecord db;
  store::DataFile cit, sbj;
  store::IndexFile ckx, cax, snx, cjx;

  explicit OpenFiles(const catalog::DatabaseListRecord& database) : db(database) {
    using catalog::DatabaseFile;
    store::OpenFile(cit, catalog::DatabaseFileName(db, DatabaseFile::kCit), catalog::kCitationRecordLength);
    store::OpenFile(sbj, catalog::DatabaseFileName(db, DatabaseFile::kSbj), catalog::kSubjectRecordLength);
    store::OpenIndex(ckx, catalog::DatabaseFileName(db, DatabaseFile::kCkx), catalog::kCodeKeyLength, 1);
    store::OpenIndex(cax, catalog::DatabaseFileName(db, DatabaseFile::kCax), catalog::kCodeKeyLength, 1);
    store::OpenIndex(snx, catalog::DatabaseFileName(db, DatabaseFile::kSnx), catalog::kSubjectNameKeyLength, 0);
    // Kept by the scan as by the program's.
    if (!catalog::OpenJournalIndex(db.drive.view(), db.name.view(), cit, cjx)) {
      std::fprintf(stderr, "bench_dups: cannot make the journal index\n");
      std::exit(1);
    }
  }
  ~OpenFiles() {
    store::CloseFile(cit);
    store::CloseFile(sbj);
    store::CloseIndex(ckx);
    store::CloseIndex(cax);
    store::CloseIndex(snx);
    catalog::CloseJournalIndex(db.drive.view(), db.name.view(), cjx);
  }
  catalog::CitationFiles files() { return catalog::CitationFiles{&cit, &ckx, &cax, &sbj, &cjx}; }
};

void AddCodeKey(store::IndexFile& index, int16_t code, int32_t n) {
  std::string key = catalog::CodeKey(code).str();
  store::AddKey(index, n, key);
}

// Adds `count` entries to a code table (codes 2 to count + 1) with their code
// and name keys, so that every code a citation names is in its table.
template <typename Record, int Length, typename Name>
void FillCodeTable(const catalog::DatabaseListRecord& db, catalog::DatabaseFile data_file,
                   catalog::DatabaseFile code_file, catalog::DatabaseFile name_file, Name Record::*name_field,
                   const char* prefix, int count) {
  store::DataFile data;
  store::IndexFile codes, names;
  store::OpenFile(data, catalog::DatabaseFileName(db, data_file), Length);
  store::OpenIndex(codes, catalog::DatabaseFileName(db, code_file), catalog::FileEntry(code_file).length, 0);
  store::OpenIndex(names, catalog::DatabaseFileName(db, name_file), catalog::FileEntry(name_file).length, 0);
  for (int i = 0; i < count; ++i) {
    Record r;
    r.*name_field = prefix + std::to_string(i);
    r.code = catalog::NewCode(store::RecordCount(data));
    r.status = catalog::kStatusActive;
    uint8_t buf[Length] = {};
    r.Store(buf);
    int32_t n = 0;
    store::AddRec(data, n, buf);
    std::string k = catalog::CodeKey(r.code).str();
    int32_t at = n;
    store::AddKey(codes, at, k);
    k = catalog::NameKey(prefix + std::to_string(i)).str();
    at = n;
    store::AddKey(names, at, k);
  }
  store::CloseFile(data);
  store::CloseIndex(codes);
  store::CloseIndex(names);
}

// One subject holding `count` citations, records 1 to count in chain order;
// returns the number of copies among them.
int32_t Build(const catalog::DatabaseListRecord& db, int32_t count, std::mt19937& rng) {
  for (catalog::FileGroup g :
       {catalog::FileGroup::kCitations, catalog::FileGroup::kAuthors, catalog::FileGroup::kKeywords,
        catalog::FileGroup::kJournals, catalog::FileGroup::kSubjects})
    catalog::MakeGroupFiles(db, g);
  using catalog::DatabaseFile;
  FillCodeTable<catalog::AuthorRecord, catalog::kAuthorRecordLength>(
      db, DatabaseFile::kAu, DatabaseFile::kAcx, DatabaseFile::kAnx, &catalog::AuthorRecord::name, "Au", 30000);
  FillCodeTable<catalog::JournalRecord, catalog::kJournalRecordLength>(
      db, DatabaseFile::kJnl, DatabaseFile::kJcx, DatabaseFile::kJnx, &catalog::JournalRecord::abbreviation, "J", 500);
  FillCodeTable<catalog::KeyRecord, catalog::kKeyRecordLength>(
      db, DatabaseFile::kKey, DatabaseFile::kKcx, DatabaseFile::kKnx, &catalog::KeyRecord::phrase, "K", 2000);
  OpenFiles o(db);
  std::vector<catalog::CitationRecord> made;
  made.reserve(static_cast<size_t>(count));
  int32_t copies = 0;
  uint8_t buf[catalog::kCitationRecordLength];
  for (int32_t i = 0; i < count; ++i) {
    catalog::CitationRecord r;
    bool copy = i % kCopyEvery == kCopyEvery - 1;
    if (copy) {
      const catalog::CitationRecord& source = made[rng() % made.size()];
      r.author1 = source.author1;
      r.journal = source.journal;
      r.volume = source.volume.view();
      r.first_page = source.first_page;
      r.last_page = source.last_page;
      ++copies;
    } else {
      // Distinct pages make every other key distinct.
      r.author1 = static_cast<int16_t>(2 + rng() % 30000);
      r.journal = static_cast<int16_t>(2 + rng() % 500);
      r.volume = std::to_string(1 + rng() % 60) + "(" + std::to_string(1 + rng() % 12) + ")";
      r.first_page = static_cast<int16_t>(i % 30000);
      r.last_page = static_cast<int16_t>(i / 30000);
    }
    r.title = "Citation number " + std::to_string(i + 1);
    r.year = static_cast<int16_t>(1970 + rng() % 50);
    r.keywords[0] = static_cast<int16_t>(2 + rng() % 2000);
    r.subject = kSubject;
    int32_t n = i + 1;
    r.previous_citation = i == 0 ? 0 : n - 1;
    r.next_citation = i + 1 == count ? 0 : n + 1;
    r.Store(buf);
    int32_t at = 0;
    store::AddRec(o.cit, at, buf);
    if (at != n) {
      std::fprintf(stderr, "bench_dups: record %d added as %d\n", n, at);
      std::exit(1);
    }
    AddCodeKey(o.cax, r.author1, n);
    AddCodeKey(o.ckx, r.keywords[0], n);
    catalog::IndexJournal(&o.cjx, true, n, r.journal);
    made.push_back(r);
  }
  catalog::SubjectRecord s;
  s.level = catalog::kTopLevel;
  s.name = "Imported";
  s.first_citation = 1;
  s.last_citation = count;
  uint8_t sbuf[catalog::kSubjectRecordLength];
  s.Store(sbuf);
  int32_t sn = 0;
  store::AddRec(o.sbj, sn, sbuf);
  std::string key = catalog::NameKey("Imported").str();
  store::AddKey(o.snx, sn, key);
  return copies;
}

void CopyDatabase(const std::string& dir, const std::string& from, const std::string& to) {
  for (const catalog::DatabaseFileEntry& e : catalog::kDatabaseFiles)
    fs::copy_file(dir + "/" + from + std::string(e.extension), dir + "/" + to + std::string(e.extension),
                  fs::copy_options::overwrite_existing);
  // No journal index is copied: opening the copy makes its own (outside the
  // timed scan), since no stamp matches the new citation file.
}

// Best time of the scans of fresh copies of the database built with `count`.
double TimeScans(const std::string& dir, const std::string& built, int32_t count, int32_t copies) {
  catalog::DatabaseListRecord work = Database("WORK");
  double best = 1e30;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    CopyDatabase(dir, built, "WORK");
    quillutil::ScanCounts counts;
    double seconds = 0;
    catalog::OpenDatabaseLog(work);
    {
      OpenFiles o(work);
      // Making the copy's journal index is part of opening, not of the scan.
      store::SyncFlushed();
      store::Checkpoint();
      catalog::SubjectRecord subject;
      uint8_t sbuf[catalog::kSubjectRecordLength];
      store::GetRec(o.sbj, kSubject, sbuf);
      subject.Load(sbuf);
      quillutil::DotTrail dots;
      auto start = Clock::now();
      quillutil::RemoveSubjectDuplicates(o.files(), subject, kSubject, dots, counts);
      store::SyncFlushed();
      store::Checkpoint();
      seconds = Seconds(start, Clock::now());
    }
    store::CloseChangeLog();
    if (counts.citations != count || counts.deleted != copies || counts.memory_short || counts.damaged) {
      std::fprintf(stderr, "bench_dups: %d citations: read %d, deleted %d of %d copies\n", count, counts.citations,
                   counts.deleted, copies);
      std::exit(1);
    }
    if (rep == 0) {
      std::vector<std::string> problems = catalog::CheckDatabase(work);
      for (const std::string& p : problems) std::fprintf(stderr, "bench_dups: %s\n", p.c_str());
      if (!problems.empty()) std::exit(1);
    }
    if (seconds < best) best = seconds;
  }
  std::fprintf(stderr, "bench_dups: %d citations, %d copies deleted: best of %d scans %.4f s\n", count, copies,
               kRepetitions, best);
  return best;
}

// The same citations as the store's file (records 1 to count) into SQLite.
void BuildSqlite(const std::string& path, store::DataFile& cit) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
  sqlite3* db = bench::OpenDurableSqlite(path);
  Exec(db,
       "CREATE TABLE cit(id INTEGER PRIMARY KEY, subject INTEGER, author1 INTEGER, journal INTEGER, volume BLOB,"
       " first_page INTEGER, last_page INTEGER, year INTEGER, title TEXT);"
       "CREATE INDEX cit_subject ON cit(subject, id);"
       "CREATE TABLE cax(code INTEGER, cit INTEGER, PRIMARY KEY (code, cit)) WITHOUT ROWID;"
       "CREATE TABLE ckx(code INTEGER, cit INTEGER, PRIMARY KEY (code, cit)) WITHOUT ROWID;"
       "BEGIN;");
  sqlite3_stmt* ci = nullptr;
  sqlite3_stmt* ax = nullptr;
  sqlite3_stmt* kx = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO cit VALUES(?,?,?,?,?,?,?,?,?)", -1, &ci, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO cax VALUES(?,?)", -1, &ax, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO ckx VALUES(?,?)", -1, &kx, nullptr);
  uint8_t buf[catalog::kCitationRecordLength];
  for (int32_t n = 1; n < store::RecordCount(cit); ++n) {
    store::GetRec(cit, n, buf);
    catalog::CitationRecord r;
    r.Load(buf);
    std::string volume(r.volume.view());
    std::string title(r.title.view());
    sqlite3_bind_int(ci, 1, n);
    sqlite3_bind_int(ci, 2, r.subject);
    sqlite3_bind_int(ci, 3, r.author1);
    sqlite3_bind_int(ci, 4, r.journal);
    sqlite3_bind_blob(ci, 5, volume.data(), static_cast<int>(volume.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(ci, 6, r.first_page);
    sqlite3_bind_int(ci, 7, r.last_page);
    sqlite3_bind_int(ci, 8, r.year);
    sqlite3_bind_text(ci, 9, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    sqlite3_step(ci);
    sqlite3_reset(ci);
    sqlite3_bind_int(ax, 1, r.author1);
    sqlite3_bind_int(ax, 2, n);
    sqlite3_step(ax);
    sqlite3_reset(ax);
    sqlite3_bind_int(kx, 1, r.keywords[0]);
    sqlite3_bind_int(kx, 2, n);
    sqlite3_step(kx);
    sqlite3_reset(kx);
  }
  sqlite3_finalize(ci);
  sqlite3_finalize(ax);
  sqlite3_finalize(kx);
  Exec(db, "COMMIT; ANALYZE;");
  sqlite3_close(db);
}

// Best time of the reference's scans of fresh copies; checks the count.
double TimeSqliteScans(const std::string& built, int32_t count, int32_t copies) {
  const std::string work = built + ".work";
  double best = 1e30;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(work + suffix);
    fs::copy_file(built, work, fs::copy_options::overwrite_existing);
    sqlite3* db = bench::OpenDurableSqlite(work);
    auto start = Clock::now();
    Exec(db,
         "BEGIN;"
         "CREATE TEMP TABLE copies AS SELECT c.id, c.author1, k.code AS key FROM cit c"
         " JOIN (SELECT author1, journal, volume, first_page, last_page, MIN(id) AS kept FROM cit WHERE subject = 1"
         "       GROUP BY author1, journal, volume, first_page, last_page HAVING COUNT(*) > 1) g"
         "   USING (author1, journal, volume, first_page, last_page)"
         " JOIN ckx k ON k.cit = c.id"
         " WHERE c.subject = 1 AND c.id <> g.kept;"
         "DELETE FROM cax WHERE (code, cit) IN (SELECT author1, id FROM copies);"
         "DELETE FROM ckx WHERE (code, cit) IN (SELECT key, id FROM copies);"
         "DELETE FROM cit WHERE id IN (SELECT id FROM copies);");
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM copies", -1, &count, nullptr);
    sqlite3_step(count);
    int32_t deleted = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    Exec(db, "DROP TABLE copies; COMMIT;");
    double seconds = Seconds(start, Clock::now());
    sqlite3_close(db);
    if (deleted != copies) {
      std::fprintf(stderr, "bench_dups: SQLite deleted %d of %d copies\n", deleted, copies);
      std::exit(1);
    }
    if (seconds < best) best = seconds;
  }
  std::fprintf(stderr, "bench_dups: SQLite, %d citations, %d copies deleted: best of %d runs %.4f s\n", count, copies,
               kRepetitions, best);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t large = 100000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--size") large = std::max(1000, std::atoi(argv[i + 1]));
  const int32_t small = large / 10;
  std::string pattern = (fs::temp_directory_path() / "bench_dups.XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("bench_dups: mkdtemp");
    return 1;
  }
  std::string dir = pattern;
  bench::StartHeadless(dir);
  screen::ResetScreen();

  std::mt19937 rng(20240601);
  int32_t small_copies = Build(Database("SMALL"), small, rng);
  int32_t large_copies = Build(Database("LARGE"), large, rng);
  auto build_reference = [&](const char* name) {
    const std::string path = dir + "/" + name + ".db";
    store::DataFile cit;
    store::OpenFile(cit, catalog::DatabaseFileName(Database(name), catalog::DatabaseFile::kCit),
                    catalog::kCitationRecordLength);
    BuildSqlite(path, cit);
    store::CloseFile(cit);
    return path;
  };
  const std::string small_reference = build_reference("SMALL");
  const std::string large_reference = build_reference("LARGE");
  double t_small = TimeScans(dir, "SMALL", small, small_copies);
  double t_large = TimeScans(dir, "LARGE", large, large_copies);
  double t_small_reference = TimeSqliteScans(small_reference, small, small_copies);
  double t_reference = TimeSqliteScans(large_reference, large, large_copies);
  store::ReleasePageStack();
  fs::remove_all(dir);
  std::fprintf(stderr, "bench_dups: SQLite's own growth time(%d) / (10 x time(%d)) %.3f\n", large, small,
               t_reference / (10.0 * t_small_reference));
  std::printf("ratio dups %.3f\n", t_large / t_reference);
  std::printf("ratio dups_scaling %.3f\n", t_large / (10.0 * t_small));
  return 0;
}
