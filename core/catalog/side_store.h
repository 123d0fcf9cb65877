// The side store: what a citation has beyond its fixed records (the PMID and
// DOI, the complete title, every author with the full name, the full journal
// title, the pagination text, the abstract, the MeSH headings ...), in an
// SQLite database file beside the fourteen files of its database (NAME.SQL
// on the database's drive). The old program does not know the file; a
// database without one works as before, and the file is made only when
// something is to be kept in it.
//
// This module is the only one that talks to SQLite about it. A row belongs to
// the citation whose main record number it names as long as its fingerprint
// (of the main record's own fields: first title line, authors 1 and 2,
// journal, volume, pages, year) agrees with that record: a record number
// reused after a deletion, or a citation changed by a program that does not
// keep the row, no longer agrees, and the row is then treated as stale. A
// stale row is never shown with a citation; it is flagged, kept, and matched
// again (MatchAgain) when a citation's first title line and year agree with
// it once more. At most one row that is not stale names a main record.
//
// Text is UTF-8. Every change is one transaction; the file is kept in WAL
// mode with synchronous FULL, so a change that returned true survives a
// crash. Rows whose change the store's change log carries (the import's) may
// instead be queued (Queue) and written many at a time in one transaction
// (Flush): the log's replay and its checkpoint, which flushes first and then
// syncs this file, make them good. A replay writes every row of the log in
// one transaction of one connection (ReplayingSideStore), committed and
// synced once the replay is done.
//
// File layout (schema version 1):
//   meta(key TEXT PRIMARY KEY, value TEXT)            "schema_version" = "1"
//   citation(id INTEGER PRIMARY KEY, record, fingerprint, stale, first_line
//            BLOB (code page 437), year, pmid, pmcid, doi, doi_key, title,
//            journal_title, journal_abbreviation, issn, volume, issue, pages,
//            article_number, date, abstract, language, authors_only_here)
//   author(citation, position, short_name, full_name, orcid, is_group)
//   term(citation, kind, position, text)    kind "mesh", "keyword", "type"
//   ris_field(citation, position, tag, value)    RIS fields kept as read
// The ris_field table came later within version 1: a file made before it
// gets it (empty) when it is opened; rows of it whose citation row is gone
// (deleted by a program that did not know the table) are dropped when the
// row id is taken again.
// Indexes: citation_record (record of the rows not stale, unique),
// citation_pmid, citation_doi (doi_key), author_citation, term_citation.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/catalog/record_layouts.h"

namespace catalog {

inline constexpr int kSideSchemaVersion = 1;
inline constexpr std::string_view kSideStoreExtension = ".SQL";

struct SideAuthor {
  std::string short_name;  // "Last Initials", as the author table holds it
  std::string full_name;   // "Last, First Middle"
  std::string orcid;
  bool group = false;  // a group author (collective name)
  bool operator==(const SideAuthor&) const = default;
};

struct SideRecord {
  int32_t record = 0;  // main record number
  std::string pmid;
  std::string pmcid;
  std::string doi;
  std::string title;  // complete
  std::vector<SideAuthor> authors;
  std::string journal_title;
  std::string journal_abbreviation;
  std::string issn;
  std::string volume;
  std::string issue;
  std::string pages;           // pagination text as published
  std::string article_number;  // an electronic location that is not a DOI
  std::string date;            // publication date text
  std::string abstract_text;
  // Headings as MEDLINE writes them: "*" before a major topic, qualifiers
  // after "/" (each may carry its own "*").
  std::vector<std::string> mesh;
  std::vector<std::string> keywords;
  std::vector<std::string> publication_types;
  std::string language;
  // Authors that have no code in the author table (it was full): kept only here.
  int authors_only_here = 0;
  // RIS fields that no other field holds (UR, and tags not taken apart), as
  // tag and value in the order read.
  std::vector<std::pair<std::string, std::string>> ris_fields;
  bool operator==(const SideRecord&) const = default;
};

// What the checker sees of a row.
struct SideRow {
  int64_t id = 0;
  int32_t record = 0;
  std::string fingerprint;
  bool stale = false;
  std::string first_line;  // code page 437
  int year = 0;
  std::string pmid;
  std::string doi_key;
};

// The fingerprint of a main record's own fields.
std::string CitationFingerprint(const CitationRecord& main);

// A DOI as compared: lower case, without blanks, "doi:" or a resolver address.
std::string DoiKey(std::string_view doi);

// The host path of a database's side store file; empty when its DOS name is
// not acceptable.
std::string SideStorePath(const DatabaseListRecord& db);

// A side row as a logical entry of the store's change log, so that it is
// part of the change that files its citation: the side store's file name (in
// the log's folder), the main record and the side data. The replay saves the
// row again, which is idempotent (a row of the same record and fingerprint is
// replaced by the same row).
inline constexpr uint16_t kSideRowLogEntry = 1;
std::string EncodeSideRow(std::string_view file_name, const SideRecord& side, const CitationRecord& main);
bool DecodeSideRow(std::string_view payload, std::string* file_name, SideRecord* side, CitationRecord* main);
void ReplaySideRow(const std::string& folder, std::string_view payload);
// At the log's checkpoint and after its replay: commits and closes the
// replay's connection, then syncs the side store of the log's database (its
// SQLite log and file), so that rows written without a sync of their own are
// durable before the log that carries them is emptied. The word index's
// sync ends with it (RegisterWordIndexReplay registers both kinds' replay
// and that one sync).
bool SyncSideStoreOfLog(const std::string& log_host);
// The side store at the path for the replay of a change log: one connection
// (made at the first call, with a transaction begun) that every entry of the
// replay writes through; null when the file is missing and not create, or
// cannot be opened.
class SideStore;
SideStore* ReplayingSideStore(const std::string& path, bool create);

class SideStore {
 public:
  // Opens the side store at a host path. Without create a missing file is
  // not made and null is returned. Null also when the file cannot be opened
  // or is of an unknown schema version (*error says why).
  static std::unique_ptr<SideStore> OpenPath(const std::string& path, bool create, std::string* error);
  // The side store of the database.
  static std::unique_ptr<SideStore> Open(const DatabaseListRecord& db, bool create, std::string* error);
  ~SideStore();
  SideStore(const SideStore&) = delete;
  SideStore& operator=(const SideStore&) = delete;

  // Keeps the side data of the citation at side.record, whose main record is
  // main. A row of the record with the same fingerprint is replaced; one
  // with another fingerprint (an older citation of the same number) becomes
  // stale; stale rows of the same PMID or DOI are dropped for the new one.
  bool Save(const SideRecord& side, const CitationRecord& main);
  // Save, later: the row is held in memory until Flush, which writes every
  // queued row in order in one transaction (every transaction begun writes
  // them first, and they leave the queue when it commits). Load, LoadAny, FindByPmid and
  // FindByDoi see queued rows; every other member flushes first. Rows still
  // queued when the store is destroyed are not written: queue only rows that
  // the change log carries.
  void Queue(const SideRecord& side, const CitationRecord& main);
  bool Flush();
  bool HasQueued() const { return !queued_.empty(); }
  // The side data of the citation at record, when its row agrees with main.
  std::optional<SideRecord> Load(int32_t record, const CitationRecord& main);
  // The row of the record (not stale) whatever its fingerprint.
  std::optional<SideRecord> LoadAny(int32_t record);
  // Deletes the row of the record (not stale rows); true also when none.
  bool Delete(int32_t record);
  // After the citation at record was changed from before to after through a
  // program that keeps its row: a row that agreed with before takes after's
  // fingerprint. True also when there is no row.
  bool Refresh(int32_t record, const CitationRecord& before, const CitationRecord& after);
  // The main record of the row (not stale) with this PMID / DOI key.
  std::optional<int32_t> FindByPmid(std::string_view pmid);
  std::optional<int32_t> FindByDoi(std::string_view doi);

  // Every row, in id order.
  std::vector<SideRow> Rows();
  bool MarkStale(int64_t id);
  // The row of the record (not stale) becomes stale; true also when there is none.
  bool MarkRecordStale(int32_t record);
  // The stale row becomes the row of the citation at record.
  bool MatchAgain(int64_t id, int32_t record, const CitationRecord& main);
  bool RebuildIndexes();
  // While the store's change log carries every change of this connection as
  // a logical entry (replayed after a crash, synced at its checkpoint), a
  // commit need not sync: synchronous NORMAL instead of FULL.
  bool SetSyncedByLog(bool by_log);
  // The main records of the rows whose writes are queued.
  std::vector<int32_t> QueuedRecords() const;
  int SchemaVersion() const { return schema_version_; }
  const std::string& LastError() const { return last_error_; }

  // One transaction around several changes (each change then joins it).
  bool Begin();
  bool Commit();

  // The connection, for the word index's own tables in the same file
  // (word_index.h); its statements must be finalized before the store is
  // destroyed.
  sqlite3* Connection() const { return db_; }

 private:
  explicit SideStore(sqlite3* db) : db_(db) {}
  sqlite3_stmt* Prepare(int slot, const char* sql);
  bool Exec(const char* sql);
  bool InTransaction(const std::function<bool()>& body);
  void Rollback();
  bool WriteRow(const SideRecord& side, const CitationRecord& main);
  bool DeleteRow(int64_t id);
  bool SetMatch(int64_t id, int32_t record, const CitationRecord& main);
  std::optional<int64_t> MatchedRowId(int32_t record);
  SideRecord ReadRow(int64_t id);

  // The latest queued row of a record, PMID or DOI key (an index of queued_).
  std::optional<size_t> QueuedOf(int32_t record) const;
  void Remember(size_t at);
  bool WriteQueued();
  void ForgetWritten();
  std::optional<int32_t> FindQueuedOrWritten(const std::map<std::string, size_t, std::less<>>& queued,
                                             std::string_view key, int slot, const char* sql);

  struct QueuedRow {
    SideRecord side;
    CitationRecord main;
  };

  sqlite3* db_ = nullptr;
  std::vector<QueuedRow> queued_;
  size_t queued_written_ = 0;  // the first rows of queued_, written in the open transaction
  std::map<int32_t, size_t> queued_record_;
  std::map<std::string, size_t, std::less<>> queued_pmid_, queued_doi_;
  std::vector<sqlite3_stmt*> statements_;
  int schema_version_ = 0;
  int transaction_depth_ = 0;
  bool savepoint_ = false;  // the outermost change is a savepoint in a transaction of another user
  std::string last_error_;
};

}  // namespace catalog
