// Imports one large MEDLINE file (about 20,000 records) into a fresh database
// with our import and with a reference importer that stores the same fields
// in SQLite, and prints "ratio NAME VALUE", VALUE = our time / SQLite's time.
//
// The file is made at run time from ../shared/data/medline/converted-old-format.txt
// (789 records in the old layout): the records repeated, each copy with its UI
// number and title varied and, in the first six copies only, its author names
// varied, so that the author table stays under 30,000 entries.
//
// Both importers read and parse every record with the same reader and parser,
// streamed from the file record by record (neither holds the input whole);
// the reference resolves authors and journals through SQLite tables with a
// unique index on the name key, stores the citation row, the subject chain
// and one citation-author row per author in a WITHOUT ROWID table keyed by
// (author, citation, slot) as our author index is, all in one transaction
// per record, against our flush and sync after every citation. SQLite is set
// up for that durability at its strongest: WAL with synchronous=FULL (one
// sync per commit), exclusive locking mode (our session lock), a 64 MB page
// cache, memory-mapped reads and every statement prepared once. Rejected
// records go to a problems file and a printer file on both sides.
//
// The modern variant ("ratio import_modern") does the same with the PubMed
// records of the shared files (796 of them): copies with PMID, PMC, DOI and
// title varied and author names varied in the first six, imported by our
// import (fixed records, the change log and the side store in SQLite, one
// change per citation carrying its side row, the side rows written to SQLite
// many at a time, the last of them within the time) and by a reference that
// stores the same fields and the same side data (every author with full name
// and ORCID, headings, keywords, types, the abstract) in one SQLite database
// with the same durability (WAL, synchronous=FULL, one transaction per
// citation, statements prepared once) and the same duplicate test (PMID or
// DOI already there).
// Run: build/bench_import [--old | --modern] [--size CITATIONS | COPIES]
// (default both layouts, 25 copies, about 20,000 records each).
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/catalog/database.h"
#include "core/catalog/database_files.h"
#include "core/catalog/journal_index.h"
#include "core/catalog/keys.h"
#include "core/catalog/modern_medline.h"
#include "core/catalog/side_store.h"
#include "core/catalog/word_index.h"
#include "core/exchange/code_resolution.h"
#include "core/platform/backend.h"
#include "core/platform/machine.h"
#include "core/platform/printer.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"
#include "quillery/import/import_run.h"

namespace {

using bench::Clock;
using bench::Exec;
using bench::Seconds;

constexpr int kAuthorVariations = 6;

// The peak resident memory of the process (VmHWM) in MiB, and its reset, so
// that each import's own peak can be told; 0 when /proc cannot tell.
double PeakResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::vector<std::string> SplitRecords(const std::string& text) {
  std::vector<std::string> records;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n\r\n", at);
    if (end == std::string::npos) end = text.size();
    if (end > at) records.push_back(text.substr(at, end - at) + "\r\n");
    at = end + 4;
  }
  return records;
}

// One copy of a record: UI and title carry the copy number, author names the
// variation number (copy 0 is the record as it is).
std::string Vary(const std::string& record, int copy) {
  std::string out;
  std::istringstream lines(record);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (copy > 0) {
      if (line.rfind("UI  - ", 0) == 0) line += std::to_string(copy);
      if (line.rfind("TI  - ", 0) == 0) line.insert(6, "(" + std::to_string(copy) + ") ");
      int variation = copy % kAuthorVariations;
      if (line.rfind("AU  - ", 0) == 0 && variation > 0) line += " v" + std::to_string(variation);
    }
    out += line + "\r\n";
  }
  return out + "\r\n";
}

// Our import: a fresh database C:BENCH in dir, the record loop of the run.
medline::ImportSummary RunOurs(const std::string& dir, double* seconds, int32_t* authors) {
  bench::StartHeadless(dir);
  catalog::DatabaseListRecord db;
  db.name = "BENCH";
  db.drive = "C";
  catalog::FileGroups& f = catalog::Db().files;
  auto data = [&](catalog::DatabaseFile file) -> store::DataFile* {
    switch (file) {
      case catalog::DatabaseFile::kCit:
        return &f.cit;
      case catalog::DatabaseFile::kAu:
        return &f.au;
      case catalog::DatabaseFile::kKey:
        return &f.key;
      case catalog::DatabaseFile::kJnl:
        return &f.jnl;
      default:
        return &f.sbj;
    }
  };
  auto index = [&](catalog::DatabaseFile file) -> store::IndexFile* {
    switch (file) {
      case catalog::DatabaseFile::kCkx:
        return &f.ckx;
      case catalog::DatabaseFile::kCax:
        return &f.cax;
      case catalog::DatabaseFile::kAcx:
        return &f.acx;
      case catalog::DatabaseFile::kAnx:
        return &f.anx;
      case catalog::DatabaseFile::kKcx:
        return &f.kcx;
      case catalog::DatabaseFile::kKnx:
        return &f.knx;
      case catalog::DatabaseFile::kJcx:
        return &f.jcx;
      case catalog::DatabaseFile::kJnx:
        return &f.jnx;
      default:
        return &f.snx;
    }
  };
  for (const auto& e : catalog::kDatabaseFiles) {
    std::string name = catalog::DatabaseFileName(db, e.file);
    if (e.kind == catalog::FileKind::kData)
      store::MakeFile(*data(e.file), name, e.length);
    else
      store::MakeIndex(*index(e.file), name, e.length, catalog::DuplicatesFlag(e));
  }
  // The database in use, as the pick leaves it: its side store is beside it.
  catalog::Db().in_use = db;
  // The database's change log, opened as the programs open it after the pick.
  catalog::OpenDatabaseLog(db);
  // The journal index is kept by our import as by the program's.
  if (!catalog::OpenJournalIndex(db.drive.view(), db.name.view(), f.cit, f.cjx)) {
    std::fprintf(stderr, "bench_import: cannot make the journal index\n");
    std::exit(1);
  }
  // The word index (and with it the database's side store connection) opens
  // with the citation group, as in the programs; a new database has no index
  // until its first word search.
  catalog::OpenWordIndex(db);
  std::FILE* output = std::fopen((dir + "/Output").c_str(), "rb");
  std::FILE* problems = std::fopen((dir + "/Problems").c_str(), "wb");
  medline::ImportInput input = medline::InputFromFile(output);
  Clock::time_point t0 = Clock::now();
  medline::ImportSummary summary =
      medline::ImportRecords(&input, medline::DatabaseImportFiles(), medline::DatabaseResolver(), problems, {});
  // The side rows still queued are written, as the next checkpoint would.
  catalog::FlushSideRows();
  Clock::time_point t1 = Clock::now();
  *seconds = Seconds(t0, t1);
  *authors = store::RecordCount(f.au) - 1;
  std::fclose(output);
  std::fclose(problems);
  for (const auto& e : catalog::kDatabaseFiles) {
    if (e.kind == catalog::FileKind::kData)
      store::CloseFile(*data(e.file));
    else
      store::CloseIndex(*index(e.file));
  }
  catalog::CloseJournalIndex(db.drive.view(), db.name.view(), f.cjx);
  catalog::CloseWordIndex();
  store::CloseChangeLog();
  store::ReleasePageStack();
  platform::ClosePrinter();
  return summary;
}

struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite prepare: %s\n", sql);
      std::exit(1);
    }
  }
  ~Statement() { sqlite3_finalize(s); }
  Statement& Int(int i, int64_t v) {
    sqlite3_bind_int64(s, i, v);
    return *this;
  }
  Statement& Text(int i, std::string_view v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Steps once; true when a row came back (its first column in *out).
  bool Step(int64_t* out = nullptr) {
    int rc = sqlite3_step(s);
    bool row = rc == SQLITE_ROW;
    if (row && out) *out = sqlite3_column_int64(s, 0);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      std::fprintf(stderr, "sqlite step failed: %d\n", rc);
      std::exit(1);
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return row;
  }
};

// The code tables and the subject list both references keep.
constexpr const char* kCodeTables =
    "CREATE TABLE authors(code INTEGER PRIMARY KEY, status INTEGER, name TEXT, name_key TEXT UNIQUE);"
    "CREATE TABLE journals(code INTEGER PRIMARY KEY, status INTEGER, abbreviation TEXT, full_name TEXT,"
    " name_key TEXT UNIQUE);"
    "CREATE TABLE subjects(id INTEGER PRIMARY KEY, name TEXT UNIQUE, first INTEGER, last INTEGER);";

// The reference: the same records into SQLite.
medline::ImportSummary RunSqlite(const std::string& dir, double* seconds, int64_t* authors) {
  std::string path = dir + "/reference.db";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  sqlite3* db = bench::OpenDurableSqlite(path);
  Exec(db, kCodeTables);
  Exec(db,
       "CREATE TABLE citations(id INTEGER PRIMARY KEY, subject INTEGER, title1 TEXT, title2 TEXT, title3 TEXT,"
       " author1 INTEGER, author2 INTEGER, journal INTEGER, volume TEXT, first_page INTEGER, last_page INTEGER,"
       " year INTEGER, previous INTEGER, next INTEGER);"
       "CREATE TABLE citation_authors(author INTEGER, citation INTEGER, slot INTEGER,"
       " PRIMARY KEY (author, citation, slot)) WITHOUT ROWID;"
       "INSERT INTO subjects(id, name, first, last) VALUES (1, 'Imported', 0, 0);");
  Statement find_author(db, "SELECT code FROM authors WHERE name_key = ?");
  Statement add_author(db, "INSERT INTO authors(code, status, name, name_key) VALUES (?, 1, ?, ?)");
  Statement find_journal(db, "SELECT code FROM journals WHERE name_key = ?");
  Statement add_journal(db,
                        "INSERT INTO journals(code, status, abbreviation, full_name, name_key) VALUES (?, 1, ?, ?, ?)");
  Statement last(db, "SELECT last FROM subjects WHERE id = 1");
  Statement add_citation(
      db,
      "INSERT INTO citations(subject, title1, title2, title3, author1, author2, journal, volume,"
      " first_page, last_page, year, previous, next) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
  Statement link(db, "UPDATE citations SET next = ? WHERE id = ?");
  Statement file(db, "UPDATE subjects SET first = CASE WHEN first = 0 THEN ?1 ELSE first END, last = ?1 WHERE id = 1");
  Statement add_link(db, "INSERT INTO citation_authors(author, citation, slot) VALUES (?, ?, ?)");
  int64_t next_author = 2, next_journal = 2;
  medline::ResolveCodeFn resolve = [&](catalog::CodeTableKind kind, std::string_view name) -> int16_t {
    bool author = kind == catalog::CodeTableKind::kAuthors;
    std::string key = catalog::NameKey(name).str().substr(0, author ? 25 : 20);
    int64_t code = 0;
    if ((author ? find_author : find_journal).Text(1, key).Step(&code)) return static_cast<int16_t>(code);
    code = author ? next_author++ : next_journal++;
    if (author) {
      add_author.Int(1, code).Text(2, name.substr(0, 25)).Text(3, key).Step();
    } else {
      add_journal.Int(1, code).Text(2, name.substr(0, 20)).Text(3, name.substr(0, 40)).Text(4, key).Step();
    }
    return static_cast<int16_t>(code);
  };

  std::FILE* output = std::fopen((dir + "/Output").c_str(), "rb");
  std::FILE* problems = std::fopen((dir + "/ReferenceProblems").c_str(), "wb");
  std::FILE* printer = std::fopen((dir + "/ReferencePrinter").c_str(), "wb");
  medline::ImportInput input = medline::InputFromFile(output);
  medline::ImportSummary summary;
  Clock::time_point t0 = Clock::now();
  do {
    Exec(db, "BEGIN");
    medline::TextBuffer record = medline::ReadImportRecord(&input, &summary.lines, nullptr);
    medline::ParseResult r = medline::ParseImportRecord(record, summary.lines, resolve);
    if (r.format_error) {
      ++summary.rejected;
      std::fprintf(printer, "%s\r\n", r.printer_line.c_str());
      std::fflush(printer);
      if (medline::WriteProblemsLine(problems, record)) std::fflush(problems);
    }
    if (r.accepted) {
      int64_t previous = 0;
      last.Step(&previous);
      const auto& c = r.record;
      add_citation.Text(1, r.title.lines[0].view())
          .Text(2, r.title.lines[1].view())
          .Text(3, r.title.lines[2].view())
          .Int(4, c.author1)
          .Int(5, c.author2)
          .Int(6, c.journal)
          .Text(7, c.volume.view())
          .Int(8, c.first_page)
          .Int(9, c.last_page)
          .Int(10, c.year)
          .Int(11, previous)
          .Step();
      int64_t id = sqlite3_last_insert_rowid(db);
      if (previous != 0) link.Int(1, id).Int(2, previous).Step();
      file.Int(1, id).Step();
      int16_t codes[20] = {c.author1, c.author2};
      for (int i = 0; i < 18; ++i) codes[2 + i] = r.others.codes[i];
      for (int slot = 0; slot < 20; ++slot)
        if (codes[slot] > 0) add_link.Int(1, codes[slot]).Int(2, id).Int(3, slot + 1).Step();
      ++summary.filed;
    }
    Exec(db, "COMMIT");
  } while (!medline::AtEndOfInput(&input));
  Clock::time_point t1 = Clock::now();
  *seconds = Seconds(t0, t1);
  *authors = next_author - 2;
  std::fclose(output);
  std::fclose(problems);
  std::fclose(printer);
  sqlite3_close(db);
  return summary;
}

// The modern layout: every PubMed record of the shared files (a file that
// only repeats another's record and the deliberately broken one left out).
const char* const kModernFiles[] = {"biopython-efetch2.txt",
                                    "biopython-pubmed_result1.txt",
                                    "biopython-pubmed_result2.txt",
                                    "biopython-pubmed_result3.txt",
                                    "biopython-pubmed_result4.txt",
                                    "bioruby-20146148_modified.medline",
                                    "blachlylabnbib-pubmed.nbib",
                                    "holub008nbib-pmc_medlars.txt",
                                    "holub008nbib-pubmed-balloongui-set.nbib",
                                    "jabref-MedlinePlainImporterStringOutOfBounds.txt",
                                    "metaknowledge-medline_test.medline",
                                    "pybibx-mcda_pubmed.txt",
                                    "pybibx-pubmed.txt",
                                    "revtools-restoration_pubmed.nbib",
                                    "synthesisr-PubMed_example.txt",
                                    "synthesisr-res_synth_methods.txt"};

// One copy of a modern record: PMID, PMC, DOI and title carry the copy
// number, author names (AU and FAU) the variation number.
std::string VaryModern(const std::vector<std::string>& lines, int copy) {
  std::string out;
  const std::string mark = std::to_string(copy);
  for (std::string line : lines) {
    size_t value = 0;
    std::string tag(catalog::ModernTag(line, &value));
    if (copy > 0) {
      if (tag == "PMID" || tag == "PMC") line += "." + mark;
      if ((tag == "LID" || tag == "AID") && line.size() > 6 && line.compare(line.size() - 6, 6, " [doi]") == 0)
        line.insert(line.size() - 6, "/c" + mark);
      if (tag == "TI") line.insert(value, "(" + mark + ") ");
      int variation = copy % kAuthorVariations;
      if ((tag == "AU" || tag == "FAU") && variation > 0) line += " v" + std::to_string(variation);
    }
    out += line + "\r\n";
  }
  return out + "\r\n";
}

// The reference's reader of modern records: the next record's lines into
// *lines, read from the file line by line (so that only one record is held),
// split where SplitModernRecords splits a whole text: at a blank line or a
// PMID line after the record's PMID; blocks that do not open a modern record
// are passed over. False at the end of the input.
bool NextModernRecord(medline::ImportInput* input, std::vector<std::string>* lines) {
  auto blank = [](const std::string& line) {
    for (char c : line)
      if (static_cast<unsigned char>(c) > 32) return false;
    return true;
  };
  lines->clear();
  bool has_pmid = false;
  std::string line;
  while (medline::ReadWholeLine(input, &line)) {
    if (blank(line)) {
      if (!lines->empty() && catalog::IsModernRecordStart(lines->front())) return true;
      lines->clear();
      has_pmid = false;
      continue;
    }
    bool pmid = catalog::ModernTag(line, nullptr) == "PMID";
    if (pmid && has_pmid) {
      medline::HoldLine(input, std::move(line));
      if (catalog::IsModernRecordStart(lines->front())) return true;
      lines->clear();
      has_pmid = false;
      continue;
    }
    has_pmid = has_pmid || pmid;
    lines->push_back(std::move(line));
  }
  return !lines->empty() && catalog::IsModernRecordStart(lines->front());
}

struct ModernCounts {
  int filed = 0;
  int rejected = 0;
  int skipped = 0;
};

// The reference for the modern layout: the same records, the same parser,
// the fixed fields and the side data (every author with full name and ORCID,
// headings, keywords, publication types) into SQLite, one transaction per
// record, a record already there (PMID or DOI) skipped.
ModernCounts RunSqliteModern(const std::string& dir, double* seconds, int64_t* authors) {
  std::string path = dir + "/reference-modern.db";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  sqlite3* db = bench::OpenDurableSqlite(path);
  Exec(db, kCodeTables);
  Exec(db,
       "CREATE TABLE citations(id INTEGER PRIMARY KEY, subject INTEGER, title1 TEXT, title2 TEXT, title3 TEXT,"
       " author1 INTEGER, author2 INTEGER, journal INTEGER, volume TEXT, first_page INTEGER, last_page INTEGER,"
       " year INTEGER, previous INTEGER, next INTEGER, pmid TEXT, pmcid TEXT, doi TEXT, doi_key TEXT, title TEXT,"
       " journal_title TEXT, journal_abbreviation TEXT, issn TEXT, volume_text TEXT, issue TEXT, pages TEXT,"
       " article_number TEXT, date TEXT, abstract TEXT, language TEXT);"
       "CREATE INDEX citations_pmid ON citations(pmid); CREATE INDEX citations_doi ON citations(doi_key);"
       "CREATE TABLE citation_authors(author INTEGER, citation INTEGER, slot INTEGER,"
       " PRIMARY KEY (author, citation, slot)) WITHOUT ROWID;"
       "CREATE TABLE side_authors(citation INTEGER, position INTEGER, short_name TEXT, full_name TEXT, orcid TEXT,"
       " is_group INTEGER, PRIMARY KEY (citation, position)) WITHOUT ROWID;"
       "CREATE TABLE terms(citation INTEGER, kind TEXT, position INTEGER, text TEXT,"
       " PRIMARY KEY (citation, kind, position)) WITHOUT ROWID;"
       "INSERT INTO subjects(id, name, first, last) VALUES (1, 'Imported', 0, 0);");
  Statement find_author(db, "SELECT code FROM authors WHERE name_key = ?");
  Statement add_author(db, "INSERT INTO authors(code, status, name, name_key) VALUES (?, 1, ?, ?)");
  Statement find_journal(db, "SELECT code FROM journals WHERE name_key = ?");
  Statement add_journal(db,
                        "INSERT INTO journals(code, status, abbreviation, full_name, name_key) VALUES (?, 1, ?, ?, ?)");
  Statement find_pmid(db, "SELECT id FROM citations WHERE pmid = ?");
  Statement find_doi(db, "SELECT id FROM citations WHERE doi_key = ?");
  Statement last(db, "SELECT last FROM subjects WHERE id = 1");
  Statement add_citation(
      db,
      "INSERT INTO citations(subject, title1, title2, title3, author1, author2, journal, volume, first_page,"
      " last_page, year, previous, next, pmid, pmcid, doi, doi_key, title, journal_title, journal_abbreviation,"
      " issn, volume_text, issue, pages, article_number, date, abstract, language) VALUES (1, ?1, ?2, ?3, ?4, ?5,"
      " ?6, ?7, ?8, ?9, ?10, ?11, 0, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26)");
  Statement link(db, "UPDATE citations SET next = ? WHERE id = ?");
  Statement file(db, "UPDATE subjects SET first = CASE WHEN first = 0 THEN ?1 ELSE first END, last = ?1 WHERE id = 1");
  Statement add_link(db, "INSERT INTO citation_authors(author, citation, slot) VALUES (?, ?, ?)");
  Statement add_side_author(db,
                            "INSERT INTO side_authors(citation, position, short_name, full_name, orcid, is_group)"
                            " VALUES (?, ?, ?, ?, ?, ?)");
  Statement add_term(db, "INSERT INTO terms(citation, kind, position, text) VALUES (?, ?, ?, ?)");
  int64_t next_author = 2, next_journal = 2;
  auto resolve = [&](bool author, std::string_view name, std::string_view full) -> int16_t {
    std::string key = catalog::NameKey(name).str().substr(0, author ? 25 : 20);
    int64_t code = 0;
    if ((author ? find_author : find_journal).Text(1, key).Step(&code)) return static_cast<int16_t>(code);
    code = author ? next_author++ : next_journal++;
    if (author) {
      add_author.Int(1, code).Text(2, name.substr(0, 25)).Text(3, key).Step();
    } else {
      add_journal.Int(1, code).Text(2, name.substr(0, 20)).Text(3, full.substr(0, 40)).Text(4, key).Step();
    }
    return static_cast<int16_t>(code);
  };

  std::FILE* output = std::fopen((dir + "/Output").c_str(), "rb");
  std::FILE* problems = std::fopen((dir + "/ReferenceProblems").c_str(), "wb");
  std::FILE* printer = std::fopen((dir + "/ReferencePrinter").c_str(), "wb");
  medline::ImportInput input = medline::InputFromFile(output);
  ModernCounts counts;
  Clock::time_point t0 = Clock::now();
  std::vector<std::string> lines;
  while (NextModernRecord(&input, &lines)) {
    Exec(db, "BEGIN");
    catalog::ModernCitation c = catalog::ParseModernRecord(catalog::ModernFields(lines));
    const catalog::SideRecord& s = c.side;
    int64_t found = 0;
    if (!c.accepted) {
      ++counts.rejected;
      std::string line = catalog::ModernRecordName(c) + " rejected: " + c.reason;
      std::fprintf(printer, "%s\r\n", line.c_str());
      std::fflush(printer);
      std::fprintf(problems, "%s\r\n", line.c_str());
      std::fflush(problems);
    } else if ((!s.pmid.empty() && find_pmid.Text(1, s.pmid).Step(&found)) ||
               (!s.doi.empty() && find_doi.Text(1, catalog::DoiKey(s.doi)).Step(&found))) {
      ++counts.skipped;
    } else {
      int16_t codes[20] = {};
      int filled = 0;
      for (const std::string& name : c.author_names) {
        if (filled == 20) break;
        if (catalog::NameKey(name).str().empty()) continue;
        codes[filled++] = resolve(true, name, name);
      }
      int16_t journal = 0;
      if (!catalog::NameKey(c.journal_abbreviation).str().empty())
        journal = resolve(false, c.journal_abbreviation, c.journal_full_name);
      int64_t previous = 0;
      last.Step(&previous);
      add_citation.Text(1, c.title.lines[0].view())
          .Text(2, c.title.lines[1].view())
          .Text(3, c.title.lines[2].view())
          .Int(4, codes[0])
          .Int(5, codes[1])
          .Int(6, journal)
          .Text(7, c.volume)
          .Int(8, c.first_page)
          .Int(9, c.last_page)
          .Int(10, c.year)
          .Int(11, previous)
          .Text(12, s.pmid)
          .Text(13, s.pmcid)
          .Text(14, s.doi)
          .Text(15, catalog::DoiKey(s.doi))
          .Text(16, s.title)
          .Text(17, s.journal_title)
          .Text(18, s.journal_abbreviation)
          .Text(19, s.issn)
          .Text(20, s.volume)
          .Text(21, s.issue)
          .Text(22, s.pages)
          .Text(23, s.article_number)
          .Text(24, s.date)
          .Text(25, s.abstract_text)
          .Text(26, s.language)
          .Step();
      int64_t id = sqlite3_last_insert_rowid(db);
      if (previous != 0) link.Int(1, id).Int(2, previous).Step();
      file.Int(1, id).Step();
      for (int slot = 0; slot < 20; ++slot)
        if (codes[slot] > 0) add_link.Int(1, codes[slot]).Int(2, id).Int(3, slot + 1).Step();
      for (size_t i = 0; i < s.authors.size(); ++i) {
        const catalog::SideAuthor& a = s.authors[i];
        add_side_author.Int(1, id)
            .Int(2, static_cast<int64_t>(i))
            .Text(3, a.short_name)
            .Text(4, a.full_name)
            .Text(5, a.orcid)
            .Int(6, a.group ? 1 : 0)
            .Step();
      }
      for (auto [kind, list] :
           {std::pair{"mesh", &s.mesh}, std::pair{"keyword", &s.keywords}, std::pair{"type", &s.publication_types}})
        for (size_t i = 0; i < list->size(); ++i)
          add_term.Int(1, id).Text(2, kind).Int(3, static_cast<int64_t>(i)).Text(4, (*list)[i]).Step();
      ++counts.filed;
    }
    Exec(db, "COMMIT");
  }
  Clock::time_point t1 = Clock::now();
  *seconds = Seconds(t0, t1);
  *authors = next_author - 2;
  std::fclose(output);
  std::fclose(problems);
  std::fclose(printer);
  sqlite3_close(db);
  return counts;
}

}  // namespace

// Makes a folder for a run under the temporary directory and writes there as
// Output the records repeated, each copy varied (with --size, as many
// copies as reach that many records; *copies is set to the number written);
// sends the printer to a file beside it. The folder, or "" when it could not
// be made.
template <class Record, class VaryRecord>
std::string WriteInput(const char* prefix, const std::vector<Record>& records, int* copies, int size, VaryRecord vary) {
  if (size > 0) *copies = static_cast<int>((static_cast<size_t>(size) + records.size() - 1) / records.size());
  if (*copies < 1) *copies = 1;
  std::string dir = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(dir.data())) return {};
  {
    std::ofstream out(dir + "/Output", std::ios::binary);
    for (int copy = 0; copy < *copies; ++copy)
      for (const Record& r : records) out << vary(r, copy);
  }
  setenv("QUILL_PRINTER", ("file:" + dir + "/PRINTER.OUT").c_str(), 1);
  return dir;
}

// The old layout's run: the converted file repeated.
int RunOld(int copies, int size) {
  std::ifstream in(std::string(QUILL_SHARED_DATA) + "/medline/converted-old-format.txt", std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  std::vector<std::string> records = SplitRecords(source.str());
  if (records.empty()) {
    std::fprintf(stderr, "bench_import: cannot read converted-old-format.txt under %s\n", QUILL_SHARED_DATA);
    return 1;
  }
  std::string dir = WriteInput("bench-import", records, &copies, size, Vary);
  if (dir.empty()) return 1;

  double ours = 0, reference = 0;
  int32_t our_authors = 0;
  int64_t reference_authors = 0;
  ResetPeakResident();
  medline::ImportSummary a = RunOurs(dir, &ours, &our_authors);
  double our_peak = PeakResidentMb();
  ResetPeakResident();
  medline::ImportSummary b = RunSqlite(dir, &reference, &reference_authors);
  double reference_peak = PeakResidentMb();
  std::printf(
      "# records %zu, lines %lld; ours: %d filed, %d rejected, %d authors, %.2f s; sqlite: %d filed, %d "
      "rejected, %lld authors, %.2f s\n",
      records.size() * copies, static_cast<long long>(a.lines), a.filed, a.rejected, our_authors, ours, b.filed,
      b.rejected, static_cast<long long>(reference_authors), reference);
  if (a.filed != b.filed || a.rejected != b.rejected || our_authors != reference_authors) {
    std::fprintf(stderr, "bench_import: the two imports disagree\n");
    return 1;
  }
  std::printf("# peak resident memory: ours %.0f MiB, sqlite %.0f MiB\n", our_peak, reference_peak);
  std::printf("ratio import %.3f\n", ours / reference);
  std::fflush(stdout);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

// The modern layout's run: the PubMed records repeated.
int RunModern(int copies, int size) {
  std::vector<std::vector<std::string>> records;
  std::set<std::string> pmids;
  for (const char* name : kModernFiles) {
    std::ifstream in(std::string(QUILL_SHARED_DATA) + "/medline/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (std::vector<std::string>& lines : catalog::SplitModernRecords(text.str())) {
      std::string pmid = catalog::ParseModernRecord(catalog::ModernFields(lines)).pmid;
      if (pmid.empty() || pmids.insert(pmid).second) records.push_back(std::move(lines));
    }
  }
  if (records.empty()) {
    std::fprintf(stderr, "bench_import: cannot read the PubMed files under %s\n", QUILL_SHARED_DATA);
    return 1;
  }
  std::string dir = WriteInput("bench-import-modern", records, &copies, size, VaryModern);
  if (dir.empty()) return 1;

  double ours = 0, reference = 0;
  int32_t our_authors = 0;
  int64_t reference_authors = 0;
  ResetPeakResident();
  medline::ImportSummary a = RunOurs(dir, &ours, &our_authors);
  double our_peak = PeakResidentMb();
  ResetPeakResident();
  ModernCounts b = RunSqliteModern(dir, &reference, &reference_authors);
  double reference_peak = PeakResidentMb();
  std::printf(
      "# modern records %zu; ours: %d filed, %d rejected, %d skipped, %d authors, %.2f s; sqlite: %d filed, %d "
      "rejected, %d skipped, %lld authors, %.2f s\n",
      records.size() * copies, a.modern_filed, a.modern_rejected, a.modern_skipped, our_authors, ours, b.filed,
      b.rejected, b.skipped, static_cast<long long>(reference_authors), reference);
  if (a.modern_filed != b.filed || a.modern_rejected != b.rejected || a.modern_skipped != b.skipped ||
      our_authors != reference_authors) {
    std::fprintf(stderr, "bench_import: the two modern imports disagree\n");
    return 1;
  }
  std::printf("# peak resident memory: ours %.0f MiB, sqlite %.0f MiB\n", our_peak, reference_peak);
  std::printf("ratio import_modern %.3f\n", ours / reference);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

int main(int argc, char** argv) {
  int copies = 25;
  int size = 0;  // citations asked for with --size
  bool old = true, modern = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc)
      size = std::atoi(argv[++i]);
    else if (arg == "--old")
      modern = false;
    else if (arg == "--modern")
      old = false;
    else
      copies = std::atoi(argv[i]);
  }
  if (old && RunOld(copies, size) != 0) return 1;
  if (modern && RunModern(copies, size) != 0) return 1;
  return 0;
}
