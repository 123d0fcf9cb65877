// The word index: every citation of a database by the words of its title
// lines, notes, author names, journal names and keyword names (and, from the
// side store, its abstract, MeSH headings and author keywords), so that the
// Extended Search and the command-line program can find citations by words.
//
// The index is a full-text table of SQLite (FTS5, unicode61 tokenizer with
// diacritics removed) in the database's side store (side_store.h), as tables
// of its own, through the side store's connection; its row id is the citation's main record number, and it has one
// column per field kind, so that a query can name the field (title:,
// author:, journal:, keyword:, notes:, abstract:, mesh:). Text goes in as
// UTF-8 folded to Latin ASCII where it has a Latin form (Mrózek as Mrozek,
// Łukasz as Lukasz, Ørsted as Orsted); queries are folded the same way, so
// either spelling finds either. Case is folded by the tokenizer.
//
// Queries are the user's words, never passed to SQLite as typed: ParseWords
// reads AND (also implied between words), OR, NOT, "phrases", prefix*,
// (groups) and field prefixes, and writes a MATCH expression of quoted
// phrases only; anything else is refused with a message saying what to fix.
//
// Keeping in step: the index holds a stamp of the files it was built from
// (size, modification time and a checksum of the header record of the
// citation, author, journal and keyword files). A change this system makes
// to a citation or a name notes the citations it changed: in memory, and in
// the change itself as a logical entry of the store's change log (naming the
// stamp the index then held). They are indexed again from the files, and the
// stamp renewed, in one SQLite transaction when the index is written down:
// at each checkpoint of the log (before it is emptied, the files then
// holding every committed change), before a word search, and when the
// database is closed. A replay of the log after a crash marks the citations
// of its entries when the index held the stamp they name, and at the end of
// the replay indexes them again and renews the stamp: the replayed log
// proves that no other program changed the files, so a crash never costs a
// whole build. (A log of changes that named no citation, a reclassification,
// is covered by the look at the index before the replay: see
// WordIndexMatchesFiles.) The side store's rows are watched by triggers, which mark the
// citation of every row made, changed or deleted (by whatever program), for
// the index to take again. A stamp that does not match on open (the old
// program, a converter run, a crash without a log) marks the index out of
// date, and the first word search builds it anew (EnsureWordIndex, with a
// progress report). While the index is out of date changes do not touch it.
// A build makes the table anew (the definition of this version, whatever the
// file held) and merges it into one segment; later changes add small
// segments that SQLite merges as they come.
//
// The index's side store connection is the database in use's: the import
// queues its side rows on it (SideStore::Queue), written down with the
// index; readers of side rows take it through ExistingDatabaseSideStore, and
// a reader on a connection of its own calls FlushSideRows first.
//
// Requires: the database in use's groups open for the hooks and the search;
// RebuildWordIndex and CheckWordIndex read the data files themselves, never
// through the store, and need the groups closed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog/code_table.h"
#include "core/catalog/record_layouts.h"

struct sqlite3;
struct sqlite3_stmt;

namespace catalog {

class SideStore;

// The columns of the index, in table order.
enum class WordField { kTitle, kAuthor, kJournal, kKeyword, kNotes, kAbstract, kMesh };
inline constexpr int kWordFieldCount = 7;

// The words of one citation: UTF-8 text per column, as the index holds it
// (folded).
struct WordDocument {
  std::array<std::string, kWordFieldCount> columns;
  bool operator==(const WordDocument&) const = default;
};

// The text with every character that has a Latin form spelled in ASCII
// letters; ASCII text comes back as it is.
std::string FoldWords(std::string_view utf8);

// Code page 437 text (the fixed records, the screen) as UTF-8.
std::string Cp437ToUtf8Words(std::string_view cp437);

// The user's query (UTF-8) as an FTS5 MATCH expression; false and a message
// for a query that cannot be read.
bool ParseWords(std::string_view query, std::string& match, std::string& error);

// What the word search help shows, one line each.
std::vector<std::string> WordQueryHelp();

// --- One SQLite connection (the tests and the benchmark use these directly).

// Creates the index's tables when missing; false with a message on failure.
bool CreateWordTables(sqlite3* db, std::string& error);
// Replaces the row of citation n. The texts are folded here.
bool PutWordDocument(sqlite3* db, int32_t n, const WordDocument& doc);
bool RemoveWordDocument(sqlite3* db, int32_t n);
// Runs a MATCH expression of ParseWords: the row ids in ascending order, or
// by relevance (bm25, best first) when ranked.
bool RunWordMatch(sqlite3* db, const std::string& match, bool ranked, std::vector<int32_t>& records,
                  std::string& error);

// RunWordMatch with its statements prepared once, for many queries on one
// connection; it must be destroyed before the connection is closed. It adds
// a function of its own to the connection (quill_collect_rowids, usable only
// by statements, never by the schema) that gathers the matches.
class WordMatcher {
 public:
  explicit WordMatcher(sqlite3* db);
  ~WordMatcher();
  WordMatcher(const WordMatcher&) = delete;
  WordMatcher& operator=(const WordMatcher&) = delete;
  bool Run(const std::string& match, bool ranked, std::vector<int32_t>& records, std::string& error);

 private:
  sqlite3* db_;
  sqlite3_stmt* match_ = nullptr;
  sqlite3_stmt* ranked_ = nullptr;
};

// --- The database in use.

// Opens the index of the database just picked, when its side store exists,
// and checks its stamp against the files. Called when the citation group
// opens. The side store is made when the index is first built.
void OpenWordIndex(const DatabaseListRecord& db);
// Writes the index down with the stamp of the closed files when it is in
// step (a checkpoint of the log first writes the close to them), and closes
// it; within a running change, at the checkpoint after it. Called after the
// citation group is closed.
void CloseWordIndex();
// Closes without stamping (a new program run, a fatal store error).
void ResetWordIndex();

// Whether the open index is in step with the files.
bool WordIndexInStep();

// The side store of the database in use (the index's connection), made when
// create; null (and *error) when there is none or it cannot be opened.
SideStore* DatabaseSideStore(bool create, std::string* error);
// Writes the side rows queued on it; false when they could not be written.
bool FlushSideRows();
// The side store of the database in use when its file exists, never made
// here: the index's connection, which sees the queued rows, or else one of
// the caller's own (held in *owned), opened after the queued rows are
// written; null when there is none.
SideStore* ExistingDatabaseSideStore(std::unique_ptr<SideStore>* owned);
// Registers the index's change log entries (their replay and the writing
// down at each checkpoint); before a database's log is opened.
void RegisterWordIndexReplay();
// Whether the index of a closed database holds the stamp of its files as
// they are. Asked before a change log is replayed: between checkpoints the
// store leaves the files as the last checkpoint made them, so an index that
// matches them then is in step with the files the replay makes, but for the
// citations the log's entries (and the side store's triggers) mark, which
// RenewWordIndexAfterReplay indexes again before it renews the stamp. This
// covers a log of changes that wrote no entry (a reclassification).
bool WordIndexMatchesFiles(const DatabaseListRecord& db);
void RenewWordIndexAfterReplay(const DatabaseListRecord& db);

// Reports progress of a build: citations done of the total.
using WordProgress = std::function<void(int32_t done, int32_t total)>;

// Builds the index of the database in use when it is missing or out of date.
bool EnsureWordIndex(const WordProgress& progress, std::string& error);

// The citations of the database in use matching the query (UTF-8), in
// ascending record order or by relevance. Builds the index first when needed.
bool FindCitationsByWords(std::string_view query, bool ranked, const WordProgress& progress,
                          std::vector<int32_t>& records, std::string& error);

// The hooks of every change to the database in use: citation n was written
// (filed, edited, pasted, imported) or deleted; the name of a code changed, so
// that every citation using it is indexed again.
void WordIndexCitationSaved(int32_t n);
void WordIndexCitationDeleted(int32_t n);
void WordIndexNameChanged(CodeTableKind table, int16_t code);

// --- A closed database (quillcheck, the converter).

// Makes the index of the database anew from its data files and stamps it.
bool RebuildWordIndex(const DatabaseListRecord& db, const WordProgress& progress, std::string& error);

// The problems of the index against the citations, one line each (empty when
// it agrees or when there is none). `note` tells when the index is missing or
// out of date, which is no problem: it is built on first use.
std::vector<std::string> CheckWordIndex(const DatabaseListRecord& db, std::string* note);

// The host path of the SQLite file that holds the index: the side store.
std::string WordIndexPath(const DatabaseListRecord& db);

}  // namespace catalog
