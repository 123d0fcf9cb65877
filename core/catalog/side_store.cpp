/*
 * Keeps extra bibliographic data for citation records in an SQLite file beside the main database.
 * A row belongs to a record by its number and by a fingerprint of the main record; a row that lost
 * its record can stay, marked stale. Rows are written in a transaction whose outermost Begin first
 * writes those held in memory by Queue, and these leave the queue once committed. Loads and finds
 * look in the queue before the tables. Rows can also be encoded as log entries, and replayed
 * entries for one file share one connection and one transaction.
 */
#include "core/catalog/side_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "core/catalog/database_files.h"
#include "core/platform/dos_names.h"
#include "core/platform/file_io.h"
#include "core/store/change_log.h"

namespace catalog {

namespace {

// No foreign keys are declared: author and term rows point to citation.id by value, so DeleteRow
// has to remove them itself. Column order matters too, because the readers that use SELECT * take
// the fingerprint from column 2.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS citation(
  id INTEGER PRIMARY KEY, record INTEGER NOT NULL, fingerprint TEXT NOT NULL, stale INTEGER NOT NULL DEFAULT 0,
  first_line BLOB, year INTEGER, pmid TEXT, pmcid TEXT, doi TEXT, doi_key TEXT, title TEXT, journal_title TEXT,
  journal_abbreviation TEXT, issn TEXT, volume TEXT, issue TEXT, pages TEXT, article_number TEXT, date TEXT,
  abstract TEXT, language TEXT, authors_only_here INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS author(
  citation INTEGER NOT NULL, position INTEGER NOT NULL, short_name TEXT, full_name TEXT, orcid TEXT,
  is_group INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(citation, position)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS term(
  citation INTEGER NOT NULL, kind TEXT NOT NULL, position INTEGER NOT NULL, text TEXT,
  PRIMARY KEY(citation, kind, position)) WITHOUT ROWID;
)";

// OpenPath also runs this text alone, on a file that has the schema version but lacks this table.
constexpr const char* kRisFieldTable = R"(
CREATE TABLE IF NOT EXISTS ris_field(
  citation INTEGER NOT NULL, position INTEGER NOT NULL, tag TEXT NOT NULL, value TEXT,
  PRIMARY KEY(citation, position)) WITHOUT ROWID;
)";

// The unique index covers only rows with stale = 0: a record number has at most one matched row,
// while several stale rows may still carry the same number.
constexpr const char* kIndexes = R"(
CREATE UNIQUE INDEX IF NOT EXISTS citation_record ON citation(record) WHERE stale = 0;
CREATE INDEX IF NOT EXISTS citation_pmid ON citation(pmid);
CREATE INDEX IF NOT EXISTS citation_doi ON citation(doi_key);
)";

// These three words are stored in term.kind. Changing one would hide the terms already on file,
// since ReadRow drops kinds it does not know.
constexpr const char* kTermMesh = "mesh";
constexpr const char* kTermKeyword = "keyword";
constexpr const char* kTermType = "type";

// The text fields of a side record, in the order of their columns and of an
// encoded row.
template <typename Side>
auto TextFields(Side& s) {
  // A template so that it serves const records when writing and mutable ones when reading.
  // WriteRow binds these 14 fields to ?5 to ?18, ReadRow selects them in this order, and encoded
  // log entries hold them in it, so a field added or moved here must be matched in all of those.
  return std::array{&s.pmid,          &s.pmcid,   &s.doi,   &s.title, &s.journal_title,  &s.journal_abbreviation,
                    &s.issn,          &s.volume,  &s.issue, &s.pages, &s.article_number, &s.date,
                    &s.abstract_text, &s.language};
}

// Slots of the prepared statements.
enum Slot {
  kMatchedRow,
  kInsertCitation,
  kUpdateCitation,
  kInsertAuthor,
  kInsertTerm,
  kDeleteAuthors,
  kDeleteTerms,
  kDeleteCitation,
  kStaleByPmid,
  kStaleByDoi,
  kSetStale,
  kSetFingerprint,
  kFindPmid,
  kFindDoi,
  kReadCitation,
  kReadSideFields,
  kReadAuthors,
  kReadTerms,
  kDeleteRisFields,
  kInsertRisField,
  kReadRisFields,
  // Has to stay last: Prepare sizes the statement table by it.
  kSlotCount
};

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, which callers rely on when they pass a
// temporary string.
void BindText(sqlite3_stmt* s, int i, std::string_view text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// NULL and empty text both come back as an empty string. The length is taken from SQLite, after
// the text call, so text holding a zero byte is not cut short.
std::string ColumnText(sqlite3_stmt* s, int i) {
  const unsigned char* p = sqlite3_column_text(s, i);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, i)))
           : std::string();
}

// Resets the statement when the scope ends, so each use starts afresh.
struct Reset {
  sqlite3_stmt* s;
  // A SELECT left in mid-step would keep its read snapshot open, and bindings would otherwise
  // carry over into the next use of the cached statement.
  ~Reset() {
    if (s) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  }
};

void AddBytes(uint64_t* h, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    *h ^= p[i];
    *h *= 1099511628211ULL;  // 64-bit FNV-1a prime
  }
}

// Feeds the value as eight bytes, lowest first, so the hash is the same on any byte order: 258
// gives 2, 1 and then six zeros, and -1 gives eight bytes of 0xFF.
void AddInt(uint64_t* h, int64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
  AddBytes(h, b, sizeof b);
}

}  // namespace

// The result is stored in the file and compared on later runs. Changing the fields, their order or
// their widths would make every stored row disagree with its record.
std::string CitationFingerprint(const CitationRecord& main) {
  uint64_t h = 14695981039346656037ULL;  // 64-bit FNV-1a offset basis
  std::string title = main.title.str();
  std::string volume = main.volume.str();
  // The length goes in before the bytes, so the end of the title cannot be confused with the start
  // of the next field.
  AddInt(&h, static_cast<int64_t>(title.size()));
  AddBytes(&h, title.data(), title.size());
  AddInt(&h, main.author1);
  AddInt(&h, main.author2);
  AddInt(&h, main.journal);
  AddInt(&h, static_cast<int64_t>(volume.size()));
  AddBytes(&h, volume.data(), volume.size());
  AddInt(&h, main.first_page);
  AddInt(&h, main.last_page);
  AddInt(&h, main.year);
  // Sixteen hex digits, padded with zeros, and the terminating zero.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

std::string DoiKey(std::string_view doi) {
  std::string s;
  for (char c : doi)
    if (!std::isspace(static_cast<unsigned char>(c)))
      s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view prefix : {"https://doi.org/", "http://doi.org/", "https://dx.doi.org/", "http://dx.doi.org/",
                                  "doi.org/", "dx.doi.org/", "doi:"}) {
    // The text is in lower case and free of blanks by now, so the prefixes need only one spelling.
    // At most one of them is removed.
    if (s.compare(0, prefix.size(), prefix) == 0) {
      s.erase(0, prefix.size());
      break;
    }
  }
  return s;
}

// An empty result means the name could not be resolved; OpenPath turns that into an error.
std::string SideStorePath(const DatabaseListRecord& db) {
  std::string host;
  if (!platform::ResolveDosName(DatabaseFileName(db.drive.str(), db.name.str(), kSideStoreExtension), &host))
    return std::string();
  return host;
}

std::unique_ptr<SideStore> SideStore::OpenPath(const std::string& path, bool create, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<SideStore>();
  };
  if (path.empty()) return fail("the side store has no acceptable file name");
  sqlite3* raw = nullptr;
  // Without the create flag a missing file is an error and is not made.
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // SQLite usually hands back a handle even when opening fails. Giving it to the store at once
  // means every early return below closes it.
  std::unique_ptr<SideStore> store(new SideStore(raw));
  if (rc != SQLITE_OK) return fail(raw ? sqlite3_errmsg(raw) : "cannot open the side store");
  // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
  sqlite3_busy_timeout(raw, 5000);
  // WAL keeps readers and the one writer apart; FULL syncs the log at every
  // commit, so a committed change survives a power failure.
  if (!store->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF;"))
    return fail(store->last_error_);

  // Zero stands for "no version found" and leads to the creation step below.
  int version = 0;
  {
    sqlite3_stmt* s = nullptr;
    // Preparing this fails when there is no meta table, which is how a new file is told from an
    // existing store.
    if (sqlite3_prepare_v2(raw, "SELECT value FROM meta WHERE key='schema_version'", -1, &s, nullptr) == SQLITE_OK) {
      if (sqlite3_step(s) == SQLITE_ROW) version = sqlite3_column_int(s, 0);
      sqlite3_finalize(s);
    } else {
      // A file without the meta table: new (empty) or not a side store.
      sqlite3_stmt* count = nullptr;
      int tables = 0;
      if (sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_master", -1, &count, nullptr) == SQLITE_OK) {
        if (sqlite3_step(count) == SQLITE_ROW) tables = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
      } else {
        return fail(sqlite3_errmsg(raw));
      }
      // A file that already has tables of its own is refused, so the schema is not written into
      // some other database.
      if (tables != 0) return fail("the file is not a side store (no schema version)");
    }
  }
  if (version == 0) {
    // All of the setup is one transaction. If a step fails, the store is destroyed on return and
    // closing the connection rolls back what was done. The version text written here has to agree
    // with kSideSchemaVersion, because the next open compares the two.
    if (!store->Exec("BEGIN IMMEDIATE") || !store->Exec(kSchema) || !store->Exec(kRisFieldTable) ||
        !store->Exec(kIndexes) ||
        !store->Exec("INSERT OR REPLACE INTO meta(key, value) VALUES('schema_version', '1')") || !store->Exec("COMMIT"))
      return fail(store->last_error_);
    version = kSideSchemaVersion;
  }
  store->schema_version_ = version;
  // Both older and newer versions are refused; there is no step that converts one into another.
  if (version != kSideSchemaVersion)
    return fail("the side store has schema version " + std::to_string(version) + ", this program knows " +
                std::to_string(kSideSchemaVersion));
  // A file made before the table of RIS fields gets it now.
  bool has_ris_fields = false;
  {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='ris_field'", -1, &s,
                           nullptr) != SQLITE_OK)
      return fail(sqlite3_errmsg(raw));
    has_ris_fields = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
  }
  // The schema version is left as it was, so a program that does not know this table can still
  // open the file.
  if (!has_ris_fields && !store->Exec(kRisFieldTable)) return fail(store->last_error_);
  return store;
}

std::unique_ptr<SideStore> SideStore::Open(const DatabaseListRecord& db, bool create, std::string* error) {
  return OpenPath(SideStorePath(db), create, error);
}

// Statements go before the connection, because sqlite3_close refuses to close while any are left.
// A transaction still open at this point is rolled back.
SideStore::~SideStore() {
  for (sqlite3_stmt* s : statements_)
    if (s) sqlite3_finalize(s);
  if (db_) sqlite3_close(db_);
}

// Runs one or more statements separated by semicolons and stops at the first that fails. The
// reason is left in last_error_.
bool SideStore::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  last_error_ = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

// Compiles the statement of a slot on first use and returns the cached one afterwards. The SQL is
// ignored once the slot is filled, so callers sharing a slot, as with kReadCitation, must pass the
// same text. The store keeps ownership; callers only reset it.
sqlite3_stmt* SideStore::Prepare(int slot, const char* sql) {
  if (statements_.empty()) statements_.assign(kSlotCount, nullptr);
  sqlite3_stmt*& s = statements_[static_cast<size_t>(slot)];
  if (!s && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    last_error_ = sqlite3_errmsg(db_);
    s = nullptr;
  }
  return s;
}

// Calls nest by counting. Only the outermost one opens a transaction and writes the queue; an
// inner one adds to the count and returns.
bool SideStore::Begin() {
  if (transaction_depth_++ > 0) return true;
  // Another user of the connection (the word index's batch) may have a
  // transaction open: the change then nests in it as a savepoint.
  savepoint_ = sqlite3_get_autocommit(db_) == 0;
  // BEGIN IMMEDIATE takes the write lock at once, so a wait for another writer happens here and
  // not halfway through a change.
  if (!Exec(savepoint_ ? "SAVEPOINT side_change" : "BEGIN IMMEDIATE")) {
    transaction_depth_ = 0;
    return false;
  }
  // The queued rows go first; they leave the queue once committed.
  if (WriteQueued()) return true;
  // The count is cleared before the rollback, so the store can begin afresh. The queued rows are
  // still in memory for the next attempt.
  transaction_depth_ = 0;
  Rollback();
  return false;
}

// Only the call that brings the count to zero ends the transaction. Without a matching Begin it
// returns false.
bool SideStore::Commit() {
  if (transaction_depth_ == 0) return false;
  if (--transaction_depth_ > 0) return true;
  // RELEASE merges the change into the surrounding transaction, which its owner still has to
  // commit.
  if (Exec(savepoint_ ? "RELEASE side_change" : "COMMIT")) {
    ForgetWritten();
    return true;
  }
  Rollback();
  return false;
}

void SideStore::Rollback() {
  // Nothing from the queue counts as written any more, so a later commit will not drop those rows.
  queued_written_ = 0;
  // The Exec below may overwrite last_error_; the caller needs the cause of the rollback, not its
  // outcome.
  std::string why = last_error_;
  // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE after it. The
  // outer transaction goes on.
  if (savepoint_)
    Exec("ROLLBACK TO side_change; RELEASE side_change");
  else
    Exec("ROLLBACK");
  last_error_ = why;
}

// Inside a running transaction the body simply joins it, and a false result is passed up for the
// outermost caller to roll back. Otherwise the body gets its own transaction, undone when it
// returns false.
bool SideStore::InTransaction(const std::function<bool()>& body) {
  if (transaction_depth_ > 0) return body();
  if (!Begin()) return false;
  if (!body()) {
    transaction_depth_ = 0;
    Rollback();
    return false;
  }
  return Commit();
}

// Looks only in the table, not in the queue. The unique index on matched rows means there is at
// most one to find.
std::optional<int64_t> SideStore::MatchedRowId(int32_t record) {
  sqlite3_stmt* s = Prepare(kMatchedRow, "SELECT id FROM citation WHERE record=?1 AND stale=0");
  if (!s) return std::nullopt;
  Reset r{s};
  sqlite3_bind_int(s, 1, record);
  if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(s, 0);
}

// Removes the dependent rows before the citation itself. Deleting an id that is already gone
// succeeds.
bool SideStore::DeleteRow(int64_t id) {
  for (auto [slot, sql] : {std::pair{kDeleteAuthors, "DELETE FROM author WHERE citation=?1"},
                           std::pair{kDeleteTerms, "DELETE FROM term WHERE citation=?1"},
                           std::pair{kDeleteRisFields, "DELETE FROM ris_field WHERE citation=?1"},
                           std::pair{kDeleteCitation, "DELETE FROM citation WHERE id=?1"}}) {
    sqlite3_stmt* s = Prepare(slot, sql);
    if (!s) return false;
    Reset r{s};
    sqlite3_bind_int64(s, 1, id);
    if (sqlite3_step(s) != SQLITE_DONE) {
      last_error_ = sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

// Puts the record's row in place of its old one and must run inside a transaction, since it
// deletes before it inserts. The old matched row has to go or become stale first, or the unique
// index would reject the insert.
bool SideStore::WriteRow(const SideRecord& side, const CitationRecord& main) {
  const std::string fingerprint = CitationFingerprint(main);
  // The row of an older citation of the same number no longer belongs to it.
  if (std::optional<int64_t> old = MatchedRowId(side.record)) {
    sqlite3_stmt* s = Prepare(kReadCitation, "SELECT * FROM citation WHERE id=?1");
    if (!s) return false;
    std::string old_fingerprint;
    {
      Reset r{s};
      sqlite3_bind_int64(s, 1, *old);
      if (sqlite3_step(s) == SQLITE_ROW) old_fingerprint = ColumnText(s, 2);
    }
    // The same fingerprint means the same citation, so its row is replaced. A different one means
    // the number now belongs to another citation, and the old row is kept as stale.
    if (old_fingerprint == fingerprint) {
      if (!DeleteRow(*old)) return false;
    } else if (!MarkStale(*old)) {
      return false;
    }
  }
  // Stale rows of the same work give way to the new one.
  const std::string doi_key = DoiKey(side.doi);
  // Ids are gathered first and deleted after the SELECT is reset, so no row is removed under an
  // open cursor. This runs after the step above, so an old row just made stale is dropped too if
  // it shares the PMID or DOI key.
  std::vector<int64_t> replaced;
  auto collect = [&](int slot, const char* sql, const std::string& value) {
    // An empty identifier would match every stale row that lacks one.
    if (value.empty()) return true;
    sqlite3_stmt* s = Prepare(slot, sql);
    if (!s) return false;
    Reset r{s};
    BindText(s, 1, value);
    while (sqlite3_step(s) == SQLITE_ROW) replaced.push_back(sqlite3_column_int64(s, 0));
    return true;
  };
  if (!collect(kStaleByPmid, "SELECT id FROM citation WHERE pmid=?1 AND stale=1", side.pmid) ||
      !collect(kStaleByDoi, "SELECT id FROM citation WHERE doi_key=?1 AND stale=1", doi_key))
    return false;
  // An id found by both PMID and DOI is listed twice; the second delete finds nothing and still
  // succeeds.
  for (int64_t id : replaced)
    if (!DeleteRow(id)) return false;

  sqlite3_stmt* s = Prepare(kInsertCitation,
                            "INSERT INTO citation(record, fingerprint, stale, first_line, year, pmid, pmcid, doi, "
                            "doi_key, title, journal_title, journal_abbreviation, issn, volume, issue, pages, "
                            "article_number, date, abstract, language, authors_only_here) VALUES(?1, ?2, 0, ?3, ?4, "
                            "?5, ?6, ?7, ?19, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?20)");
  if (!s) return false;
  int64_t id = 0;
  {
    Reset r{s};
    std::string first_line = main.title.str();
    sqlite3_bind_int(s, 1, side.record);
    BindText(s, 2, fingerprint);
    sqlite3_bind_blob(s, 3, first_line.data(), static_cast<int>(first_line.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 4, main.year);
    // The text fields take ?5 to ?18. The DOI key and authors_only_here come after them as ?19 and
    // ?20, whatever their place in the column list.
    int i = 5;
    for (const std::string* t : TextFields(side)) BindText(s, i++, *t);
    BindText(s, 19, doi_key);
    sqlite3_bind_int(s, 20, side.authors_only_here);
    if (sqlite3_step(s) != SQLITE_DONE) {
      last_error_ = sqlite3_errmsg(db_);
      return false;
    }
    // Must be read before any other insert on this connection, as the rows below refer to it.
    id = sqlite3_last_insert_rowid(db_);
  }
  sqlite3_stmt* a = Prepare(kInsertAuthor,
                            "INSERT INTO author(citation, position, short_name, full_name, orcid, is_group) "
                            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  if (!a) return false;
  for (size_t i = 0; i < side.authors.size(); ++i) {
    Reset r{a};
    const SideAuthor& au = side.authors[i];
    sqlite3_bind_int64(a, 1, id);
    // The position is the index in the list; it completes the primary key and lets ReadRow restore
    // the order.
    sqlite3_bind_int(a, 2, static_cast<int>(i));
    BindText(a, 3, au.short_name);
    BindText(a, 4, au.full_name);
    BindText(a, 5, au.orcid);
    sqlite3_bind_int(a, 6, au.group ? 1 : 0);
    if (sqlite3_step(a) != SQLITE_DONE) {
      last_error_ = sqlite3_errmsg(db_);
      return false;
    }
  }
  // Fields left by a row of the same id that a program without the table deleted.
  {
    // SQLite may hand out an id again: if row 7 was the highest and is deleted, the next insert
    // gets 7. Leftover fields under that id would collide with the new ones on (citation,
    // position).
    sqlite3_stmt* d = Prepare(kDeleteRisFields, "DELETE FROM ris_field WHERE citation=?1");
    if (!d) return false;
    Reset r{d};
    sqlite3_bind_int64(d, 1, id);
    if (sqlite3_step(d) != SQLITE_DONE) {
      last_error_ = sqlite3_errmsg(db_);
      return false;
    }
  }
  sqlite3_stmt* f =
      Prepare(kInsertRisField, "INSERT INTO ris_field(citation, position, tag, value) VALUES(?1, ?2, ?3, ?4)");
  if (!f) return false;
  for (size_t i = 0; i < side.ris_fields.size(); ++i) {
    Reset r{f};
    sqlite3_bind_int64(f, 1, id);
    sqlite3_bind_int(f, 2, static_cast<int>(i));
    BindText(f, 3, side.ris_fields[i].first);
    BindText(f, 4, side.ris_fields[i].second);
    if (sqlite3_step(f) != SQLITE_DONE) {
      last_error_ = sqlite3_errmsg(db_);
      return false;
    }
  }
  sqlite3_stmt* t = Prepare(kInsertTerm, "INSERT INTO term(citation, kind, position, text) VALUES(?1, ?2, ?3, ?4)");
  if (!t) return false;
  // Each kind counts its positions from zero; kind is part of the primary key, so they do not
  // clash.
  for (auto [kind, list] : {std::pair{kTermMesh, &side.mesh}, std::pair{kTermKeyword, &side.keywords},
                            std::pair{kTermType, &side.publication_types}}) {
    for (size_t i = 0; i < list->size(); ++i) {
      Reset r{t};
      sqlite3_bind_int64(t, 1, id);
      BindText(t, 2, kind);
      sqlite3_bind_int(t, 3, static_cast<int>(i));
      BindText(t, 4, (*list)[i]);
      if (sqlite3_step(t) != SQLITE_DONE) {
        last_error_ = sqlite3_errmsg(db_);
        return false;
      }
    }
  }
  return true;
}

bool SideStore::Save(const SideRecord& side, const CitationRecord& main) {
  return InTransaction([&] { return WriteRow(side, main); });
}

// Holds copies in memory until the next outermost Begin, which lets many rows share one commit.
// Until then they are not on disk.
void SideStore::Queue(const SideRecord& side, const CitationRecord& main) {
  queued_.push_back(QueuedRow{side, main});
  Remember(queued_.size() - 1);
}

void SideStore::Remember(size_t at) {
  const SideRecord& side = queued_[at].side;
  // A later row for the same record, PMID or DOI key takes over the entry, so the maps point to
  // the newest one.
  queued_record_[side.record] = at;
  if (!side.pmid.empty()) queued_pmid_[side.pmid] = at;
  if (std::string key = DoiKey(side.doi); !key.empty()) queued_doi_[key] = at;
}

// Rows go in by order of queueing, so a later row of a record replaces an earlier one just as
// separate saves would.
bool SideStore::WriteQueued() {
  for (const QueuedRow& r : queued_)
    if (!WriteRow(r.side, r.main)) return false;
  // Records how many rows this transaction covers; rows queued before the commit come after that
  // count and stay.
  queued_written_ = queued_.size();
  return true;
}

// Drops the committed rows and rebuilds the maps, because positions shift: with 3 rows written and
// 2 queued since, the two left move from 3 and 4 to 0 and 1.
void SideStore::ForgetWritten() {
  queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(queued_written_));
  queued_written_ = 0;
  queued_record_.clear();
  queued_pmid_.clear();
  queued_doi_.clear();
  for (size_t at = 0; at < queued_.size(); ++at) Remember(at);
}

// Begin does the writing and Commit makes it last, so nothing is needed between them.
bool SideStore::Flush() {
  if (queued_.empty()) return true;
  return Begin() && Commit();
}

// Gives each record once, however many rows are queued for it.
std::vector<int32_t> SideStore::QueuedRecords() const {
  std::vector<int32_t> records;
  for (const auto& [record, at] : queued_record_) records.push_back(record);
  return records;
}

std::optional<size_t> SideStore::QueuedOf(int32_t record) const {
  auto it = queued_record_.find(record);
  if (it == queued_record_.end()) return std::nullopt;
  return it->second;
}

// Collects one citation from its four tables. If the citation row cannot be read, the result is an
// empty record.
SideRecord SideStore::ReadRow(int64_t id) {
  SideRecord side;
  sqlite3_stmt* s = Prepare(kReadSideFields,
                            "SELECT record, pmid, pmcid, doi, title, journal_title, journal_abbreviation, issn, "
                            "volume, issue, pages, article_number, date, abstract, language, authors_only_here "
                            "FROM citation WHERE id=?1");
  if (!s) return side;
  {
    Reset r{s};
    sqlite3_bind_int64(s, 1, id);
    if (sqlite3_step(s) != SQLITE_ROW) return side;
    side.record = sqlite3_column_int(s, 0);
    int column = 1;
    for (std::string* t : TextFields(side)) *t = ColumnText(s, column++);
    // The loop leaves column at 15, just past the 14 text fields.
    side.authors_only_here = sqlite3_column_int(s, column);
  }
  sqlite3_stmt* a = Prepare(
      kReadAuthors, "SELECT short_name, full_name, orcid, is_group FROM author WHERE citation=?1 ORDER BY position");
  if (a) {
    Reset r{a};
    sqlite3_bind_int64(a, 1, id);
    while (sqlite3_step(a) == SQLITE_ROW)
      side.authors.push_back(
          SideAuthor{ColumnText(a, 0), ColumnText(a, 1), ColumnText(a, 2), sqlite3_column_int(a, 3) != 0});
  }
  // Terms of all kinds arrive in one pass and are sorted into their lists; ordering by position
  // within a kind keeps each list as it was saved.
  sqlite3_stmt* t = Prepare(kReadTerms, "SELECT kind, text FROM term WHERE citation=?1 ORDER BY kind, position");
  if (t) {
    Reset r{t};
    sqlite3_bind_int64(t, 1, id);
    while (sqlite3_step(t) == SQLITE_ROW) {
      std::string kind = ColumnText(t, 0);
      std::string text = ColumnText(t, 1);
      if (kind == kTermMesh)
        side.mesh.push_back(text);
      else if (kind == kTermKeyword)
        side.keywords.push_back(text);
      else if (kind == kTermType)
        side.publication_types.push_back(text);
    }
  }
  sqlite3_stmt* f = Prepare(kReadRisFields, "SELECT tag, value FROM ris_field WHERE citation=?1 ORDER BY position");
  if (f) {
    Reset r{f};
    sqlite3_bind_int64(f, 1, id);
    while (sqlite3_step(f) == SQLITE_ROW) side.ris_fields.emplace_back(ColumnText(f, 0), ColumnText(f, 1));
  }
  return side;
}

// Returns the row by number alone, without asking whether the main record still agrees. Load is
// the one that checks.
std::optional<SideRecord> SideStore::LoadAny(int32_t record) {
  if (std::optional<size_t> q = QueuedOf(record)) return queued_[*q].side;
  std::optional<int64_t> id = MatchedRowId(record);
  if (!id) return std::nullopt;
  return ReadRow(*id);
}

// Returns the row only if its stored fingerprint equals that of the record passed in, so data of
// an earlier citation under the same number is not shown for the current one.
std::optional<SideRecord> SideStore::Load(int32_t record, const CitationRecord& main) {
  if (std::optional<size_t> q = QueuedOf(record)) {
    const QueuedRow& r = queued_[*q];
    // A disagreeing queued row ends the search: it will supersede the table's row, so that one is
    // not consulted.
    if (CitationFingerprint(r.main) != CitationFingerprint(main)) return std::nullopt;
    return r.side;
  }
  std::optional<int64_t> id = MatchedRowId(record);
  if (!id) return std::nullopt;
  sqlite3_stmt* s = Prepare(kReadCitation, "SELECT * FROM citation WHERE id=?1");
  if (!s) return std::nullopt;
  {
    Reset r{s};
    sqlite3_bind_int64(s, 1, *id);
    if (sqlite3_step(s) != SQLITE_ROW || ColumnText(s, 2) != CitationFingerprint(main)) return std::nullopt;
  }
  return ReadRow(*id);
}

// When this opens the transaction, Begin has written the queue first, so a row that was only
// queued is found and removed as well. Having no row counts as success.
bool SideStore::Delete(int32_t record) {
  return InTransaction([&] {
    std::optional<int64_t> id = MatchedRowId(record);
    return !id || DeleteRow(*id);
  });
}

// Carries a row along when its main record is edited: the fingerprint of the record before the
// edit must match, and is then replaced by that of the record after it.
bool SideStore::Refresh(int32_t record, const CitationRecord& before, const CitationRecord& after) {
  return InTransaction([&] {
    std::optional<int64_t> id = MatchedRowId(record);
    if (!id) return true;
    {
      sqlite3_stmt* s = Prepare(kReadCitation, "SELECT * FROM citation WHERE id=?1");
      if (!s) return false;
      Reset r{s};
      sqlite3_bind_int64(s, 1, *id);
      // A row that no longer agreed before the change stays as it is.
      if (sqlite3_step(s) != SQLITE_ROW || ColumnText(s, 2) != CitationFingerprint(before)) return true;
    }
    return SetMatch(*id, record, after);
  });
}

// Ties the row to the record and clears stale, changing only the fields derived from the main
// record. The authors, terms and text fields stay.
bool SideStore::SetMatch(int64_t id, int32_t record, const CitationRecord& main) {
  sqlite3_stmt* s = Prepare(
      kSetFingerprint, "UPDATE citation SET fingerprint=?2, first_line=?3, year=?4, record=?5, stale=0 WHERE id=?1");
  if (!s) return false;
  Reset r{s};
  std::string first_line = main.title.str();
  sqlite3_bind_int64(s, 1, id);
  BindText(s, 2, CitationFingerprint(main));
  sqlite3_bind_blob(s, 3, first_line.data(), static_cast<int>(first_line.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 4, main.year);
  sqlite3_bind_int(s, 5, record);
  if (sqlite3_step(s) == SQLITE_DONE) return true;
  last_error_ = sqlite3_errmsg(db_);
  return false;
}

bool SideStore::MatchAgain(int64_t id, int32_t record, const CitationRecord& main) {
  return InTransaction([&] {
    // Another matched row already holds this number, and the unique index would reject a second.
    // The row's own id is let through, so repeating a match does no harm.
    if (std::optional<int64_t> other = MatchedRowId(record); other && *other != id) return false;
    return SetMatch(id, record, main);
  });
}

// Called from WriteRow it joins the transaction already running; called alone it gets its own.
bool SideStore::MarkStale(int64_t id) {
  return InTransaction([&] {
    sqlite3_stmt* s = Prepare(kSetStale, "UPDATE citation SET stale=1 WHERE id=?1");
    if (!s) return false;
    Reset r{s};
    sqlite3_bind_int64(s, 1, id);
    if (sqlite3_step(s) == SQLITE_DONE) return true;
    last_error_ = sqlite3_errmsg(db_);
    return false;
  });
}

// Returns the record that carries the key, as things will stand once the queue is written.
std::optional<int32_t> SideStore::FindQueuedOrWritten(const std::map<std::string, size_t, std::less<>>& queued,
                                                      std::string_view key, int slot, const char* sql) {
  // A queued row is the row of its record once written, unless a later one
  // of the same record replaces it; a written row of a record with a queued
  // row is replaced or made stale by it.
  if (auto it = queued.find(key); it != queued.end()) {
    int32_t record = queued_[it->second].side.record;
    // Say record 7 is queued with PMID 11 and then again with PMID 12. A search for 11 finds the
    // first entry, but the record map points to the second, so 11 is not answered from the queue.
    if (queued_record_.at(record) == it->second) return record;
  }
  sqlite3_stmt* s = Prepare(slot, sql);
  if (!s) return std::nullopt;
  Reset r{s};
  BindText(s, 1, key);
  if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
  int32_t record = sqlite3_column_int(s, 0);
  // In the same example the table may still list record 7 under 11; the queued row will displace
  // it, so it does not count.
  if (QueuedOf(record)) return std::nullopt;
  return record;
}

std::optional<int32_t> SideStore::FindByPmid(std::string_view pmid) {
  if (pmid.empty()) return std::nullopt;
  return FindQueuedOrWritten(queued_pmid_, pmid, kFindPmid, "SELECT record FROM citation WHERE pmid=?1 AND stale=0");
}

// The argument goes through the same DoiKey as the stored column, so a link and a bare DOI find
// the same record.
std::optional<int32_t> SideStore::FindByDoi(std::string_view doi) {
  std::string key = DoiKey(doi);
  if (key.empty()) return std::nullopt;
  return FindQueuedOrWritten(queued_doi_, key, kFindDoi, "SELECT record FROM citation WHERE doi_key=?1 AND stale=0");
}

std::vector<SideRow> SideStore::Rows() {
  std::vector<SideRow> rows;
  // The query below sees only the tables, so queued rows are written first. If that fails the list
  // is empty.
  if (!Flush()) return rows;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "SELECT id, record, fingerprint, stale, first_line, year, pmid, doi_key FROM citation "
                         "ORDER BY id",
                         -1, &s, nullptr) != SQLITE_OK) {
    last_error_ = sqlite3_errmsg(db_);
    return rows;
  }
  while (sqlite3_step(s) == SQLITE_ROW) {
    SideRow row;
    row.id = sqlite3_column_int64(s, 0);
    row.record = sqlite3_column_int(s, 1);
    row.fingerprint = ColumnText(s, 2);
    row.stale = sqlite3_column_int(s, 3) != 0;
    const void* blob = sqlite3_column_blob(s, 4);
    // SQLite gives a null pointer for a zero-length blob as well as for NULL; first_line is then
    // left empty.
    if (blob) row.first_line.assign(static_cast<const char*>(blob), static_cast<size_t>(sqlite3_column_bytes(s, 4)));
    row.year = sqlite3_column_int(s, 5);
    row.pmid = ColumnText(s, 6);
    row.doi_key = ColumnText(s, 7);
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(s);
  return rows;
}

// Drops, creates and reindexes in one transaction. If two matched rows shared a record, creating
// the unique index would fail and the rollback would bring the old indexes back.
bool SideStore::RebuildIndexes() {
  return InTransaction([&] {
    return Exec(
               "DROP INDEX IF EXISTS citation_record; DROP INDEX IF EXISTS citation_pmid; "
               "DROP INDEX IF EXISTS citation_doi;") &&
           Exec(kIndexes) && Exec("REINDEX");
  });
}

namespace {

// Lowest byte first, whatever the machine: 258 becomes 02 01 00 00. PayloadReader::U32 reads it
// back the same way.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) *out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Text is preceded by its length in bytes, so it may hold any byte and needs no end mark.
void PutText(std::string* out, std::string_view text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out->append(text);
}

// Reads what PutU32 and PutText wrote, shortening in as it goes. Once a read runs past the end, ok
// turns false and stays so; callers can read several fields and test it afterwards. It views the
// payload without owning it, so the payload must outlive it.
struct PayloadReader {
  std::string_view in;
  bool ok = true;
  uint32_t U32() {
    if (in.size() < 4) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(static_cast<unsigned char>(in[static_cast<size_t>(i)])) << (8 * i);
    in.remove_prefix(4);
    return v;
  }
  std::string Text() {
    uint32_t n = U32();
    // A length greater than what is left is refused before any text is copied.
    if (!ok || in.size() < n) {
      ok = false;
      return {};
    }
    std::string s(in.substr(0, n));
    in.remove_prefix(n);
    return s;
  }
};

}  // namespace

// Writes the file name, the main record, the record number, the text fields, the authors, the
// three term lists, authors_only_here and the RIS fields, each list after its count. DecodeSideRow
// reads the same order, so the two must change together, and new parts belong at the end, where
// older entries simply stop.
std::string EncodeSideRow(std::string_view file_name, const SideRecord& side, const CitationRecord& main) {
  std::string out;
  PutText(&out, file_name);
  uint8_t record[kCitationRecordLength] = {};
  main.Store(record);
  PutText(&out, std::string_view(reinterpret_cast<const char*>(record), sizeof record));
  PutU32(&out, static_cast<uint32_t>(side.record));
  for (const std::string* t : TextFields(side)) PutText(&out, *t);
  PutU32(&out, static_cast<uint32_t>(side.authors.size()));
  for (const SideAuthor& a : side.authors) {
    PutText(&out, a.short_name);
    PutText(&out, a.full_name);
    PutText(&out, a.orcid);
    PutU32(&out, a.group ? 1 : 0);
  }
  for (const std::vector<std::string>* list : {&side.mesh, &side.keywords, &side.publication_types}) {
    PutU32(&out, static_cast<uint32_t>(list->size()));
    for (const std::string& t : *list) PutText(&out, t);
  }
  PutU32(&out, static_cast<uint32_t>(side.authors_only_here));
  // Written even when zero, so an entry of this form always has bytes after authors_only_here.
  PutU32(&out, static_cast<uint32_t>(side.ris_fields.size()));
  for (const auto& [tag, value] : side.ris_fields) {
    PutText(&out, tag);
    PutText(&out, value);
  }
  return out;
}

// Returns true only if the payload was read completely and exactly. On false the outputs may be
// partly filled and should not be used.
bool DecodeSideRow(std::string_view payload, std::string* file_name, SideRecord* side, CitationRecord* main) {
  PayloadReader r{payload};
  *file_name = r.Text();
  std::string record = r.Text();
  // The main record has a fixed length, and Load is given only a pointer, so the length is checked
  // here.
  if (!r.ok || record.size() != static_cast<size_t>(kCitationRecordLength)) return false;
  main->Load(reinterpret_cast<const uint8_t*>(record.data()));
  *side = SideRecord{};
  side->record = static_cast<int32_t>(r.U32());
  for (std::string* t : TextFields(*side)) *t = r.Text();
  uint32_t authors = r.U32();
  // Testing ok in each round stops a damaged count from running on after the bytes have ended.
  for (uint32_t i = 0; r.ok && i < authors; ++i) {
    SideAuthor a;
    a.short_name = r.Text();
    a.full_name = r.Text();
    a.orcid = r.Text();
    a.group = r.U32() != 0;
    side->authors.push_back(std::move(a));
  }
  for (std::vector<std::string>* list : {&side->mesh, &side->keywords, &side->publication_types}) {
    uint32_t n = r.U32();
    for (uint32_t i = 0; r.ok && i < n; ++i) list->push_back(r.Text());
  }
  side->authors_only_here = static_cast<int>(r.U32());
  // An entry logged before RIS fields were kept ends here.
  if (r.ok && !r.in.empty()) {
    uint32_t n = r.U32();
    for (uint32_t i = 0; r.ok && i < n; ++i) {
      std::string tag = r.Text();
      std::string value = r.Text();
      side->ris_fields.emplace_back(std::move(tag), std::move(value));
    }
  }
  // Bytes left over mean the entry does not have the expected form.
  return r.ok && r.in.empty();
}

namespace {

// The connection of a running replay (ReplayingSideStore): one transaction
// for every entry of the log, ended by SyncSideStoreOfLog.
struct ReplayConnection {
  std::string path;
  std::unique_ptr<SideStore> store;
};

ReplayConnection& Replaying() {
  static ReplayConnection replaying;  // open only from a replay's first entry to its sync
  return replaying;
}

// Commits and closes the replay's store, if there is one. The connection is dropped even when the
// commit fails, which the result reports.
bool EndReplay() {
  ReplayConnection& r = Replaying();
  bool ok = !r.store || r.store->Commit();
  r.store.reset();
  r.path.clear();
  return ok;
}

}  // namespace

// Returns a store with a transaction already open, so each Save on it joins that one instead of
// committing by itself. The pointer belongs to the replay state and is valid until another path is
// asked for or the replay ends.
SideStore* ReplayingSideStore(const std::string& path, bool create) {
  ReplayConnection& r = Replaying();
  if (r.store && r.path == path) return r.store.get();
  // Only one connection is held, so a change of path commits and closes the earlier store first.
  EndReplay();
  std::unique_ptr<SideStore> store = SideStore::OpenPath(path, create, nullptr);
  // Synced once for the whole replay, before the log is emptied.
  if (!store || !store->SetSyncedByLog(true) || !store->Begin()) return nullptr;
  r.store = std::move(store);
  r.path = path;
  return r.store.get();
}

// Applies one log entry to the store it names inside folder, creating the file if needed.
void ReplaySideRow(const std::string& folder, std::string_view payload) {
  std::string name;
  SideRecord side;
  CitationRecord main;
  // An entry that cannot be decoded is skipped. So is one whose name is empty or holds a slash, as
  // it must name a file directly in the folder.
  if (!DecodeSideRow(payload, &name, &side, &main) || name.empty() || name.find('/') != std::string::npos) return;
  // Saving again what is there already replaces the row by the same one.
  if (SideStore* store = ReplayingSideStore(folder + "/" + name, true)) store->Save(side, main);
}

// Ends the replay and brings the store's files to disk. A false result means the commit or a sync
// failed, so the log's entries cannot yet be counted as saved.
bool SyncSideStoreOfLog(const std::string& log_host) {
  if (!EndReplay()) return false;
  namespace fs = std::filesystem;
  fs::path log(log_host);
  std::error_code ec;
  // The side store is the log's database's file of the side store's extension, in any case.
  std::string stem = log.stem().string();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Only the stem is put in upper case here, while whole file names are below, so the extension
  // constant must have no lower-case letters to match.
  std::string wanted = stem + std::string(kSideStoreExtension);
  for (const fs::directory_entry& e : fs::directory_iterator(log.parent_path(), ec)) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name != wanted) continue;
    // Recent commits may still be in the -wal file, so it is synced along with the main one.
    // Closing the last connection normally merges and removes it.
    for (const std::string& file : {e.path().string() + "-wal", e.path().string()}) {
      int fd = ::open(file.c_str(), O_RDONLY);
      if (fd < 0) continue;  // no log file of SQLite's: nothing waits to be synced there
      bool ok = platform::SyncData(fd);
      ::close(fd);
      if (!ok) return false;
    }
  }
  return true;
}

// In WAL mode NORMAL does not sync at each commit, so a recent one can be lost in a power failure;
// the log has to hold the rows until SyncSideStoreOfLog has run. SQLite does not allow this change
// inside a transaction, so it must come before Begin.
bool SideStore::SetSyncedByLog(bool by_log) {
  return Exec(by_log ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
}

// Keeps the row but detaches it from the record. A record without a matched row counts as success.
bool SideStore::MarkRecordStale(int32_t record) {
  return InTransaction([&] {
    std::optional<int64_t> id = MatchedRowId(record);
    return !id || MarkStale(*id);
  });
}

}  // namespace catalog
