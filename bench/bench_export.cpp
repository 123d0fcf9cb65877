// quill export --format csljson against the same export written from SQLite.
//
// A database of N citations (default 100,000; 30,000 authors, 2,000
// journals, one to four authors, volume "V(I)", pages and year each, a third
// with a second title line) is built through the catalog, and the same rows
// go into SQLite as a user of it would keep them (authors, journals,
// citations and the citation-author links, each with its primary key). Then
// both write the whole database as CSL-JSON to a file: ours is the quill
// program's export run in-process (lock, open, read every citation with its
// names, write), the reference a straightforward program that selects the
// citations in record order with their journal, and each one's authors in
// order, through prepared statements, and writes the items with the same
// CSL-JSON writer. Both outputs are compared byte for byte before timing.
//
// Prints "ratio export_csljson VALUE", VALUE = our time / SQLite's time (the
// best of several runs each). Run: build/bench_export [--size N] [RUNS]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/catalog/add_database.h"
#include "core/catalog/citation_storage.h"
#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/exchange/export_citation.h"
#include "core/exchange/exporters.h"
#include "core/platform/backend.h"
#include "core/platform/machine.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"
#include "quill/quill.h"

namespace {

using bench::Check;
using bench::Clock;
using bench::Exec;
using bench::Letters;
using bench::Seconds;

// Not constexpr because --size changes it in main; it has to be settled before Build runs, which
// reads it as the number of rows to make.
int kCitations = 100000;
// Codes are int16_t and serve as primary keys in SQLite, so a table needs distinct codes within
// 32,767; 30,000 authors leave little room to raise this.
constexpr int kAuthors = 30000;
constexpr int kJournals = 2000;
constexpr int kDefaultRuns = 3;

// One citation as both databases receive it. The authors and journal fields are positions in
// Data's vectors, not database codes; n is the record number the store gave, which becomes the
// SQLite id.
struct Row {
  int32_t n = 0;
  std::string title;
  std::vector<int> authors;
  int journal = 0;
  std::string volume;
  int16_t first_page = 0, last_page = 0, year = 0;
};

// What Build made, kept so that FillSqlite can write the same content. Names and codes are
// parallel: author_codes[i] belongs to author_names[i], and likewise for journals.
struct Data {
  std::vector<std::string> author_names;
  std::vector<int16_t> author_codes;
  std::vector<std::string> journal_names;
  std::vector<int16_t> journal_codes;
  std::vector<Row> rows;
};

// Adds an entry to a code table with its code and name keys; returns its code.
int16_t AddEntry(catalog::CodeTableKind kind, const std::string& name) {
  catalog::CodeTable t = catalog::DatabaseCodeTable(kind);
  // Taken from the record count before AddRec adds to it, so each new entry gets its code from a
  // different count.
  int16_t code = catalog::NewCode(store::RecordCount(*t.data));
  catalog::CodeEntry e;
  e.status = catalog::kStatusActive;
  e.code = code;
  e.name = name;
  std::vector<uint8_t> buf(static_cast<size_t>(catalog::CodeRecordLength(kind)), 0);
  catalog::StoreCodeEntry(kind, e, buf.data());
  int32_t n = 0;
  store::AddRec(*t.data, n, buf.data());
  std::string k = catalog::CodeKey(code).str();
  // Each AddKey gets its own copy of the record number, so that nothing the first call does to its
  // argument can reach the second key.
  int32_t at = n;
  store::AddKey(*t.codes, at, k);
  k = catalog::NameKey(name).str();
  at = n;
  store::AddKey(*t.names, at, k);
  return code;
}

// Fills the open database and returns the same content for SQLite. Authors and journals come first
// because citations store their codes, and the subject comes before the citations because each one
// carries its record number.
Data Build(std::mt19937& rng) {
  Data d;
  for (int i = 0; i < kAuthors; ++i) {
    // The initials come from i as well: 30 gives 'A' + 4 and 'A' + 1, so the name ends in " EB".
    d.author_names.push_back("Au" + Letters(i) + " " + static_cast<char>('A' + i % 26) +
                             static_cast<char>('A' + (i / 26) % 26));
    d.author_codes.push_back(AddEntry(catalog::CodeTableKind::kAuthors, d.author_names.back()));
  }
  for (int i = 0; i < kJournals; ++i) {
    d.journal_names.push_back("J " + Letters(i) + " Res");
    d.journal_codes.push_back(AddEntry(catalog::CodeTableKind::kJournals, d.journal_names.back()));
  }
  // One level-1 subject holds every citation.
  catalog::SubjectRecord subject;
  subject.level = catalog::kTopLevel;
  subject.name = "Bench";
  uint8_t sbj[catalog::kSubjectRecordLength] = {};
  subject.Store(sbj);
  int32_t s = 0;
  store::AddRec(catalog::Db().files.sbj, s, sbj);
  std::string key = catalog::NameKey("Bench").str();
  store::AddKey(catalog::Db().files.snx, s, key);

  // The distributions share one generator, so adding, dropping or reordering a draw in the loop
  // changes all the data after it.
  std::uniform_int_distribution<int> author(0, kAuthors - 1), journal(0, kJournals - 1), count(1, 4);
  std::uniform_int_distribution<int> year(1950, 2023), page(1, 2000), length(1, 30), issue(1, 12), volume(1, 300);
  catalog::CitationFiles files = catalog::DatabaseCitationFiles();
  for (int i = 0; i < kCitations; ++i) {
    Row r;
    int na = count(rng);
    // The same author may be drawn twice for one citation; the SQLite link table allows that
    // because its key is the position and not the author.
    for (int a = 0; a < na; ++a) r.authors.push_back(author(rng));
    r.journal = journal(rng);
    // Volume 12 and issue 3 become "12(3)", the form that SplitVolume takes apart again in the
    // reference.
    r.volume = std::to_string(volume(rng)) + "(" + std::to_string(issue(rng)) + ")";
    r.first_page = static_cast<int16_t>(page(rng));
    // At most 2000 + 30 = 2030, well within int16_t.
    r.last_page = static_cast<int16_t>(r.first_page + length(rng));
    r.year = static_cast<int16_t>(year(rng));
    std::string line1 = "Citation " + std::to_string(i) + " of the benchmark, a title of a usual length";
    std::string line2 = i % 3 == 0 ? "with a second title line" : "";
    // The store gets two title lines but SQLite one string, so the single space here must match
    // how the quill export joins them, or the final comparison fails.
    r.title = line2.empty() ? line1 : line1 + " " + line2;

    catalog::Citation c;
    c.record.subject = s;
    // Links back to the citation filed before this one. It is read before FileUnderSubject runs
    // for this citation and relies on that call moving subject.last_citation forward.
    c.record.previous_citation = subject.last_citation;
    c.record.author1 = d.author_codes[static_cast<size_t>(r.authors[0])];
    if (na > 1) c.record.author2 = d.author_codes[static_cast<size_t>(r.authors[1])];
    // The record itself holds two authors; the third and fourth go to others.codes[0] and [1].
    for (int a = 2; a < na; ++a)
      c.others.codes[static_cast<size_t>(a - 2)] = d.author_codes[static_cast<size_t>(r.authors[a])];
    c.record.journal = d.journal_codes[static_cast<size_t>(r.journal)];
    c.record.volume = r.volume;
    c.record.first_page = r.first_page;
    c.record.last_page = r.last_page;
    c.record.year = r.year;
    c.title.lines[0] = line1;
    c.title.lines[1] = line2;
    // r.n goes in as 0 and is the citation's record number afterwards; the filing and indexing
    // below and the SQLite row all use it, so the save comes first.
    catalog::SaveCitation(files, false, r.n, c, false);
    catalog::FileUnderSubject(files, subject, s, r.n, c.record);
    catalog::IndexCitation(files, catalog::IndexMode::kAdd, r.n, c.others, c.record);
    d.rows.push_back(std::move(r));
  }
  return d;
}

// Writes the rows of Build under the same codes and record numbers, so that both exports walk the
// same data in the same order.
void FillSqlite(sqlite3* db, const Data& d) {
  // The journal mode has to be set before BEGIN, since SQLite cannot switch to WAL inside a
  // transaction. One transaction spans all the inserts; otherwise each would be committed by
  // itself.
  Exec(db,
       "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
       "CREATE TABLE authors(code INTEGER PRIMARY KEY, name TEXT NOT NULL);"
       "CREATE TABLE journals(code INTEGER PRIMARY KEY, abbreviation TEXT NOT NULL);"
       "CREATE TABLE cit(id INTEGER PRIMARY KEY, title TEXT, journal INTEGER, volume TEXT, first_page INTEGER,"
       " last_page INTEGER, year INTEGER);"
       "CREATE TABLE cit_author(cit INTEGER, position INTEGER, author INTEGER, PRIMARY KEY (cit, position))"
       " WITHOUT ROWID;"
       "BEGIN;");
  sqlite3_stmt *au, *jn, *ct, *ca;
  sqlite3_prepare_v2(db, "INSERT INTO authors VALUES(?,?)", -1, &au, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO journals VALUES(?,?)", -1, &jn, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO cit VALUES(?,?,?,?,?,?,?)", -1, &ct, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO cit_author VALUES(?,?,?)", -1, &ca, nullptr);
  for (size_t i = 0; i < d.author_names.size(); ++i) {
    sqlite3_bind_int(au, 1, d.author_codes[i]);
    sqlite3_bind_text(au, 2, d.author_names[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(au);
    // A statement must be reset before it can be bound again for the next row.
    sqlite3_reset(au);
  }
  for (size_t i = 0; i < d.journal_names.size(); ++i) {
    sqlite3_bind_int(jn, 1, d.journal_codes[i]);
    sqlite3_bind_text(jn, 2, d.journal_names[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(jn);
    sqlite3_reset(jn);
  }
  for (const Row& r : d.rows) {
    sqlite3_bind_int(ct, 1, r.n);
    sqlite3_bind_text(ct, 2, r.title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ct, 3, d.journal_codes[static_cast<size_t>(r.journal)]);
    sqlite3_bind_text(ct, 4, r.volume.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ct, 5, r.first_page);
    sqlite3_bind_int(ct, 6, r.last_page);
    sqlite3_bind_int(ct, 7, r.year);
    sqlite3_step(ct);
    sqlite3_reset(ct);
    for (size_t a = 0; a < r.authors.size(); ++a) {
      sqlite3_bind_int(ca, 1, r.n);
      // Positions count from 0 in the order drawn, which is the order the export lists the authors
      // in.
      sqlite3_bind_int(ca, 2, static_cast<int>(a));
      sqlite3_bind_int(ca, 3, d.author_codes[static_cast<size_t>(r.authors[a])]);
      sqlite3_step(ca);
      sqlite3_reset(ca);
    }
  }
  for (sqlite3_stmt* st : {au, jn, ct, ca}) sqlite3_finalize(st);
  Exec(db, "COMMIT;");
}

// Copies a column's text, which SQLite keeps only until the next step or reset. A NULL column
// gives an empty string, as a std::string cannot be made from a null pointer.
std::string Text(sqlite3_stmt* st, int column) {
  const unsigned char* t = sqlite3_column_text(st, column);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// The reference: the same CSL-JSON from SQLite.
void ExportFromSqlite(const std::string& sqlite_path, const std::string& out_path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(sqlite_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "cannot open sqlite");
  sqlite3_stmt *cits, *authors;
  // The inner join would drop a citation without a journal; Build gives one to every row. Ordering
  // by id gives record order.
  sqlite3_prepare_v2(db,
                     "SELECT cit.id, cit.title, journals.abbreviation, cit.volume, cit.first_page, cit.last_page,"
                     " cit.year FROM cit JOIN journals ON journals.code = cit.journal ORDER BY cit.id",
                     -1, &cits, nullptr);
  sqlite3_prepare_v2(db,
                     "SELECT authors.name FROM cit_author JOIN authors ON authors.code = cit_author.author"
                     " WHERE cit_author.cit = ? ORDER BY cit_author.position",
                     -1, &authors, nullptr);
  std::FILE* out = std::fopen(out_path.c_str(), "wb");
  std::unique_ptr<exchange::Exporter> exporter = exchange::MakeExporter(exchange::ExportFormat::kCslJson);
  // The exporter appends to this buffer, which is written out and emptied once it passes 65,536
  // bytes, so memory use does not grow with the database.
  std::string text;
  exporter->Begin(text);
  while (sqlite3_step(cits) == SQLITE_ROW) {
    exchange::ExportCitation c;
    c.record = sqlite3_column_int(cits, 0);
    // SQLite holds no subjects, so the name is fixed here and must equal the one subject Build
    // makes.
    c.subject = "Bench";
    c.title = Text(cits, 1);
    c.journal = Text(cits, 2);
    c.stored_volume = Text(cits, 3);
    exchange::SplitVolume(c.stored_volume, &c.volume, &c.issue);
    c.first_page = sqlite3_column_int(cits, 4);
    c.last_page = sqlite3_column_int(cits, 5);
    c.year = sqlite3_column_int(cits, 6);
    // One statement serves every citation: bind the id, step through its authors, then reset,
    // without which the next bind would be refused.
    sqlite3_bind_int(authors, 1, c.record);
    while (sqlite3_step(authors) == SQLITE_ROW) c.authors.push_back(exchange::SplitStoredName(Text(authors, 0)));
    sqlite3_reset(authors);
    exporter->Add(c, text);
    if (text.size() > (1u << 16)) {
      std::fwrite(text.data(), 1, text.size(), out);
      text.clear();
    }
  }
  exporter->End(text);
  // Writes what never reached the limit, together with what End appended.
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  sqlite3_finalize(cits);
  sqlite3_finalize(authors);
  sqlite3_close(db);
}

// Runs the program's own entry point with a command line. The pointers in argv lead into the
// strings of args, so args must stay unchanged until Main returns.
int ExportWithQuill(const std::string& dir, const std::string& out_path) {
  std::vector<std::string> args = {"quill", "-C", dir, "export", "bench", "--format", "csljson", "-o", out_path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return quill::Main(static_cast<int>(argv.size()), argv.data());
}

std::string ReadAll(const std::string& path) {
  // Binary mode, so that the comparison sees the bytes as written.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Builds the store's database, copies its content into SQLite, then times both exports in turn and
// compares their output before printing the ratio.
int main(int argc, char** argv) {
  int runs = kDefaultRuns;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc)
      kCitations = std::max(1000, std::atoi(argv[++i]));
    else
      runs = std::max(1, std::atoi(argv[i]));
  }
  setenv("QUILL_NOSYNC", "1", 1);  // building only: the exports read
  std::string dir = (std::filesystem::temp_directory_path() / "bench-export-XXXXXX").string();
  // mkdtemp replaces the X's in place, so dir holds the real path from here on.
  Check(mkdtemp(dir.data()) != nullptr, "cannot make a directory");
  bench::StartHeadless(dir);
  catalog::DatabaseListRecord db;
  db.name = "BENCH";
  db.drive = "C";
  Check(catalog::AddDatabase(db, nullptr) == catalog::AddDatabaseResult::kAdded, "cannot make the database");
  // Build writes through the open files of the catalog, so every group has to be open first.
  for (catalog::FileGroup g : catalog::kGroupOpenOrder)
    Check(catalog::OpenGroup(db, g, false) == catalog::GroupOpen::kOpened, "cannot open the database");
  // A fixed seed, so that runs built with the same standard library measure the same data.
  std::mt19937 rng(20261224);
  Clock::time_point b0 = Clock::now();
  Data d = Build(rng);
  // The timed export opens this database itself in the same process, so the files used for
  // building are closed first.
  catalog::CloseOpenGroups();
  store::ReleasePageStack();
  std::fprintf(stderr, "built %d citations in %.1f s\n", kCitations, Seconds(b0, Clock::now()));

  std::string sqlite_path = dir + "/reference.db";
  sqlite3* sql = nullptr;
  Check(sqlite3_open(sqlite_path.c_str(), &sql) == SQLITE_OK, "cannot make sqlite");
  FillSqlite(sql, d);
  sqlite3_close(sql);
  // Lifted before the timing, so that the setting covers the building alone.
  unsetenv("QUILL_NOSYNC");

  std::string ours_path = dir + "/ours.json", theirs_path = dir + "/theirs.json";
  // Larger than any real time, so the first round always replaces it.
  double ours = 1e9, theirs = 1e9;
  for (int r = 0; r < runs; ++r) {
    Clock::time_point t0 = Clock::now();
    Check(ExportWithQuill(dir, ours_path) == 0, "quill export failed");
    Clock::time_point t1 = Clock::now();
    ExportFromSqlite(sqlite_path, theirs_path);
    Clock::time_point t2 = Clock::now();
    // Each side keeps its own best round: quill times of 0.9, 0.8 and 0.85 s count as 0.8,
    // whichever round was best for SQLite.
    ours = std::min(ours, Seconds(t0, t1));
    theirs = std::min(theirs, Seconds(t1, t2));
  }
  // Compares the files left by the last round, outside the timed part.
  std::string a = ReadAll(ours_path), b = ReadAll(theirs_path);
  Check(a == b, "the two exports differ");
  std::fprintf(stderr, "%d citations, %zu bytes: quill %.3f s, sqlite %.3f s\n", kCitations, a.size(), ours, theirs);
  // Below 1 when quill is faster: 0.8 s against 1.0 s prints 0.800. The details go to stderr,
  // which leaves this line alone for a reader of stdout.
  std::printf("ratio export_csljson %.3f\n", ours / theirs);
  // Any value keeps the directory, even an empty one, since only the variable's presence is
  // tested.
  if (std::getenv("BENCH_EXPORT_KEEP"))
    std::fprintf(stderr, "kept %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}
