// The Extended Search against SQLite on the same data: a database of N
// citations (default 100,000; 30,000 authors, 2,000 journals, 500 keys, a
// subject tree of 300 subjects) is built once through the citation storage
// functions, and the same rows go into SQLite. Then each search is timed,
// ours as search and ordering without the screen's keys, SQLite as one
// prepared query that returns the same records in the same order:
//
//   journal_scan        one journal, unsorted
//   sentinel_scan       the citations with the sentinel mark, unsorted (a
//                       scan on both sides: a mark on one citation in ten
//                       is no use to an index)
//   author_and_key      an author of about 2 % of the citations narrowed by a
//                       key
//   subject_sorted      a subtree of about a fifth of the citations sorted by
//                       Author 1, Journal, Year
//
// The reference is the schema and query form a competent SQLite user would
// choose for these searches: the citations keyed by record number with an
// index on (journal, id) and a covering index on (subject, author1, journal,
// year) for the sorted search, the author and key entries of the citations
// in WITHOUT ROWID tables keyed (code, citation) as our indexes are, the code
// tables keyed by code, the narrowing written with EXISTS; exclusive locking
// mode, memory-mapped reads and a page cache of at least SQLite's default
// size, ANALYZE run, every statement prepared once and reused.
//
// Besides the ratios against SQLite, the sentinel search (a scan of the
// citation file on our side) and the journal search are compared with a
// plain memory read of the citation file (a copy of its bytes already in
// memory): ratio sentinel_scan_memory, ratio journal_memory; and the
// sentinel search with a copy of those bytes in memory: sentinel_scan_memcpy.
//
// Prints "ratio NAME VALUE" per search, VALUE = our time / SQLite's time (the
// best of several runs each). Run: build/bench_search [--size N] [RUNS [NAME]]
// (default 100,000 citations, 5 runs of each)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/catalog/citation_storage.h"
#include "core/catalog/database.h"
#include "core/catalog/database_files.h"
#include "core/catalog/journal_index.h"
#include "core/catalog/keys.h"
#include "core/platform/backend.h"
#include "core/platform/machine.h"
#include "core/query/result_list.h"
#include "core/screen/screen_state.h"
#include "core/screen/windows.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"
#include "quillery/search/run_search.h"
#include "quillery/search/subject_selection.h"

namespace {

using bench::Check;
using bench::Clock;
using bench::Exec;
using bench::Letters;
using bench::Seconds;

int kCitations = 100000;
constexpr int kAuthors = 30000;
constexpr int kJournals = 2000;
constexpr int kKeys = 500;
constexpr int kTopSubjects = 12;
constexpr int kChildren = 4;
constexpr int kGrandchildren = 5;  // 12 + 48 + 240 = 300 subjects
int kProlificCitations = 2000;     // 2 % of the citations
constexpr int kDefaultRuns = 5;

struct Data {
  std::vector<int16_t> authors;           // codes
  std::vector<std::string> author_names;  // by index
  std::vector<int16_t> journals;
  std::vector<std::string> journal_names;
  std::vector<int16_t> keys;
  std::vector<int32_t> subjects;  // record numbers
  std::vector<int32_t> parent;    // by subject index, -1 at level 1
  struct Cit {
    int32_t n;
    int subject;
    std::vector<int> authors;
    int journal;
    int16_t year;
    bool sentinel;
    std::vector<int> keys;
    std::string title, title2;
  };
  std::vector<Cit> cits;
};

// Adds `count` entries named prefix + Letters(i) to a code table with their
// code and name keys; their codes go to *added, their name keys to *name_keys
// when it is given.
template <typename Record, int Length, typename Name>
void AddEntries(int count, const char* prefix, Name Record::*name_field, store::DataFile& data, store::IndexFile& codes,
                store::IndexFile& names, std::vector<int16_t>* added, std::vector<std::string>* name_keys) {
  for (int i = 0; i < count; ++i) {
    Record r;
    std::string name = prefix + Letters(i);
    r.*name_field = name;
    int16_t code = catalog::NewCode(store::RecordCount(data));
    r.code = code;
    r.status = catalog::kStatusActive;
    std::array<uint8_t, Length> buf{};
    r.Store(buf.data());
    int32_t n = 0;
    store::AddRec(data, n, buf.data());
    std::string k = catalog::CodeKey(code).str();
    int32_t at = n;
    store::AddKey(codes, at, k);
    k = catalog::NameKey(name).str();
    at = n;
    store::AddKey(names, at, k);
    added->push_back(code);
    if (name_keys) name_keys->push_back(catalog::NameKey(name).str());
  }
}

catalog::SubjectRecord ReadSubject(int32_t n) {
  std::array<uint8_t, catalog::kSubjectRecordLength> buf{};
  store::GetRec(catalog::Db().files.sbj, n, buf.data());
  catalog::SubjectRecord s;
  s.Load(buf.data());
  return s;
}

void WriteSubject(int32_t n, const catalog::SubjectRecord& s) {
  std::array<uint8_t, catalog::kSubjectRecordLength> buf{};
  s.Store(buf.data());
  store::PutRec(catalog::Db().files.sbj, n, buf.data());
}

int32_t AddSubject(const std::string& name, int16_t level, int32_t parent, int32_t previous) {
  catalog::SubjectRecord s;
  s.name = name;
  s.level = level;
  s.parent = parent;
  s.previous_sibling = previous;
  std::array<uint8_t, catalog::kSubjectRecordLength> buf{};
  s.Store(buf.data());
  int32_t n = 0;
  store::AddRec(catalog::Db().files.sbj, n, buf.data());
  if (level == 1) {
    std::string k = catalog::NameKey(name).str();
    int32_t at = n;
    store::AddKey(catalog::Db().files.snx, at, k);
  } else if (previous != 0) {
    catalog::SubjectRecord p = ReadSubject(previous);
    p.next_sibling = n;
    WriteSubject(previous, p);
  } else {
    catalog::SubjectRecord p = ReadSubject(parent);
    p.first_child = n;
    WriteSubject(parent, p);
  }
  return n;
}

void OpenDatabase(const catalog::DatabaseListRecord& db) {
  catalog::FileGroups& f = catalog::Db().files;
  for (catalog::FileGroup g :
       {catalog::FileGroup::kCitations, catalog::FileGroup::kAuthors, catalog::FileGroup::kKeywords,
        catalog::FileGroup::kJournals, catalog::FileGroup::kSubjects})
    catalog::MakeGroupFiles(db, g);
  store::DataFile* data[] = {&f.cit,  nullptr, nullptr, &f.au,   nullptr, nullptr, &f.key,
                             nullptr, nullptr, &f.jnl,  nullptr, nullptr, &f.sbj,  nullptr};
  store::IndexFile* index[] = {nullptr, &f.ckx, &f.cax,  nullptr, &f.acx, &f.anx,  nullptr,
                               &f.kcx,  &f.knx, nullptr, &f.jcx,  &f.jnx, nullptr, &f.snx};
  for (int i = 0; i < catalog::kDatabaseFileCount; ++i) {
    const catalog::DatabaseFileEntry& e = catalog::kDatabaseFiles[static_cast<size_t>(i)];
    std::string name = catalog::DatabaseFileName(db, e.file);
    if (e.kind == catalog::FileKind::kData) {
      store::OpenFile(*data[i], name, e.length);
    } else {
      store::OpenIndex(*index[i], name, e.length, catalog::DuplicatesFlag(e));
    }
    Check(store::State().ok, "cannot open a database file");
  }
  Check(catalog::OpenJournalIndex(db.drive.view(), db.name.view(), f.cit, f.cjx), "cannot make the journal index");
}

Data Build(std::mt19937& rng) {
  Data d;
  catalog::FileGroups& f = catalog::Db().files;
  AddEntries<catalog::AuthorRecord, catalog::kAuthorRecordLength>(kAuthors, "Au", &catalog::AuthorRecord::name, f.au,
                                                                  f.acx, f.anx, &d.authors, &d.author_names);
  AddEntries<catalog::JournalRecord, catalog::kJournalRecordLength>(
      kJournals, "J", &catalog::JournalRecord::abbreviation, f.jnl, f.jcx, f.jnx, &d.journals, &d.journal_names);
  AddEntries<catalog::KeyRecord, catalog::kKeyRecordLength>(kKeys, "K", &catalog::KeyRecord::phrase, f.key, f.kcx,
                                                            f.knx, &d.keys, nullptr);
  // Subjects: 12 headings, 4 sub-topics each, 5 below each of those.
  int32_t previous_top = 0;
  for (int t = 0; t < kTopSubjects; ++t) {
    int32_t top = AddSubject("Topic" + Letters(t), 1, 0, previous_top);
    previous_top = 0;  // level 1 is ordered by its index
    d.subjects.push_back(top);
    d.parent.push_back(-1);
    int top_index = static_cast<int>(d.subjects.size()) - 1;
    int32_t previous_child = 0;
    for (int c = 0; c < kChildren; ++c) {
      int32_t child = AddSubject("Sub" + Letters(c), 2, top, previous_child);
      previous_child = child;
      d.subjects.push_back(child);
      d.parent.push_back(top_index);
      int child_index = static_cast<int>(d.subjects.size()) - 1;
      int32_t previous_grand = 0;
      for (int g = 0; g < kGrandchildren; ++g) {
        int32_t grand = AddSubject("Leaf" + Letters(g), 3, child, previous_grand);
        previous_grand = grand;
        d.subjects.push_back(grand);
        d.parent.push_back(child_index);
      }
    }
  }
  // The first heading's subtree (25 subjects) gets a fifth of the citations.
  const int subtree = 1 + kChildren * (1 + kGrandchildren);
  std::uniform_int_distribution<int> pick_subtree(0, subtree - 1), pick_other(subtree, 299), percent(0, 99);
  std::uniform_int_distribution<int> author(1, kAuthors - 1), journal(0, kJournals - 1), key(1, kKeys - 1);
  std::uniform_int_distribution<int> year(1950, 2023), count_authors(1, 4), count_keys(0, 3);
  int prolific_left = kProlificCitations;
  catalog::CitationFiles files = catalog::DatabaseCitationFiles();
  for (int i = 0; i < kCitations; ++i) {
    Data::Cit c;
    c.subject = percent(rng) < 20 ? pick_subtree(rng) : pick_other(rng);
    int na = count_authors(rng);
    for (int a = 0; a < na; ++a) c.authors.push_back(author(rng));
    // Author 0 writes about 2,000 citations, in any place of the list.
    if (prolific_left > 0 && percent(rng) < 2) {
      c.authors[static_cast<size_t>(percent(rng) % na)] = 0;
      prolific_left--;
    }
    c.journal = journal(rng);
    c.year = static_cast<int16_t>(year(rng));
    c.sentinel = percent(rng) < 10;
    int nk = count_keys(rng);
    if (percent(rng) < 25) c.keys.push_back(0);  // key 0 is in a quarter of the citations
    for (int k = 0; k < nk; ++k) c.keys.push_back(key(rng));

    int32_t s = d.subjects[static_cast<size_t>(c.subject)];
    catalog::SubjectRecord subject = ReadSubject(s);
    catalog::CitationRecord r;
    r.subject = s;
    r.previous_citation = subject.last_citation;
    r.author1 = d.authors[static_cast<size_t>(c.authors[0])];
    if (na > 1) r.author2 = d.authors[static_cast<size_t>(c.authors[1])];
    catalog::OtherAuthors others;
    for (int a = 2; a < na; ++a)
      others.codes[static_cast<size_t>(a - 2)] = d.authors[static_cast<size_t>(c.authors[a])];
    r.journal = d.journals[static_cast<size_t>(c.journal)];
    r.year = c.year;
    r.sentinel = c.sentinel ? 1 : 0;
    for (size_t k = 0; k < c.keys.size() && k < 6; ++k) r.keywords[k] = d.keys[static_cast<size_t>(c.keys[k])];
    catalog::Notes notes;
    catalog::TitleLines t;
    c.title = "Citation " + std::to_string(i) + " of the benchmark, a title of a usual length";
    if (i % 3 == 0) c.title2 = "with a second title line";
    t.lines[0] = c.title;
    t.lines[1] = c.title2;
    c.n = 0;
    catalog::Citation citation{r, t, others, notes, false};
    catalog::SaveCitation(files, false, c.n, citation, true);
    catalog::FileUnderSubject(files, subject, s, c.n, citation.record);
    catalog::IndexCitation(files, catalog::IndexMode::kAdd, c.n, citation.others, citation.record);
    d.cits.push_back(std::move(c));
  }
  return d;
}

void FillSqlite(sqlite3* db, const Data& d) {
  Exec(db,
       "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
       " PRAGMA cache_size=-65536; PRAGMA mmap_size=1073741824;");
  Exec(db,
       "CREATE TABLE authors(code INTEGER PRIMARY KEY, namekey TEXT);"
       "CREATE INDEX authors_name ON authors(namekey);"
       "CREATE TABLE journals(code INTEGER PRIMARY KEY, namekey TEXT);"
       "CREATE INDEX journals_name ON journals(namekey);"
       "CREATE TABLE subjects(id INTEGER PRIMARY KEY, parent INTEGER);"
       "CREATE INDEX subjects_parent ON subjects(parent);"
       "CREATE TABLE cit(id INTEGER PRIMARY KEY, subject INTEGER, author1 INTEGER, author2 INTEGER,"
       " sentinel INTEGER, journal INTEGER, year INTEGER, title TEXT, title2 TEXT);"
       "CREATE INDEX cit_journal ON cit(journal, id);"
       "CREATE INDEX cit_subject ON cit(subject, author1, journal, year);"
       "CREATE TABLE cax(code INTEGER, cit INTEGER, PRIMARY KEY (code, cit)) WITHOUT ROWID;"
       "CREATE TABLE ckx(code INTEGER, cit INTEGER, PRIMARY KEY (code, cit)) WITHOUT ROWID;");
  Exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO authors VALUES(?,?)", -1, &st, nullptr);
  for (size_t i = 0; i < d.authors.size(); ++i) {
    sqlite3_bind_int(st, 1, d.authors[i]);
    sqlite3_bind_text(st, 2, d.author_names[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO journals VALUES(?,?)", -1, &st, nullptr);
  for (size_t i = 0; i < d.journals.size(); ++i) {
    sqlite3_bind_int(st, 1, d.journals[i]);
    sqlite3_bind_text(st, 2, d.journal_names[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO subjects VALUES(?,?)", -1, &st, nullptr);
  for (size_t i = 0; i < d.subjects.size(); ++i) {
    sqlite3_bind_int(st, 1, d.subjects[i]);
    if (d.parent[i] < 0) {
      sqlite3_bind_null(st, 2);
    } else {
      sqlite3_bind_int(st, 2, d.subjects[static_cast<size_t>(d.parent[i])]);
    }
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_stmt* ci = nullptr;
  sqlite3_stmt* ax = nullptr;
  sqlite3_stmt* kx = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO cit VALUES(?,?,?,?,?,?,?,?,?)", -1, &ci, nullptr);
  sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO cax VALUES(?,?)", -1, &ax, nullptr);
  sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO ckx VALUES(?,?)", -1, &kx, nullptr);
  for (const Data::Cit& c : d.cits) {
    sqlite3_bind_int(ci, 1, c.n);
    sqlite3_bind_int(ci, 2, d.subjects[static_cast<size_t>(c.subject)]);
    sqlite3_bind_int(ci, 3, d.authors[static_cast<size_t>(c.authors[0])]);
    sqlite3_bind_int(ci, 4, c.authors.size() > 1 ? d.authors[static_cast<size_t>(c.authors[1])] : 0);
    sqlite3_bind_int(ci, 5, c.sentinel ? 1 : 0);
    sqlite3_bind_int(ci, 6, d.journals[static_cast<size_t>(c.journal)]);
    sqlite3_bind_int(ci, 7, c.year);
    sqlite3_bind_text(ci, 8, c.title.c_str(), -1, SQLITE_TRANSIENT);
    if (c.title2.empty()) {
      sqlite3_bind_null(ci, 9);
    } else {
      sqlite3_bind_text(ci, 9, c.title2.c_str(), -1, SQLITE_TRANSIENT);
    }
    sqlite3_step(ci);
    sqlite3_reset(ci);
    for (int a : c.authors) {
      sqlite3_bind_int(ax, 1, d.authors[static_cast<size_t>(a)]);
      sqlite3_bind_int(ax, 2, c.n);
      sqlite3_step(ax);
      sqlite3_reset(ax);
    }
    for (size_t k = 0; k < c.keys.size() && k < 6; ++k) {
      sqlite3_bind_int(kx, 1, d.keys[static_cast<size_t>(c.keys[k])]);
      sqlite3_bind_int(kx, 2, c.n);
      sqlite3_step(kx);
      sqlite3_reset(kx);
    }
  }
  sqlite3_finalize(ci);
  sqlite3_finalize(ax);
  sqlite3_finalize(kx);
  Exec(db, "COMMIT; ANALYZE;");
}

std::vector<int32_t> Query(sqlite3* db, sqlite3_stmt* st) {
  (void)db;
  std::vector<int32_t> out;
  while (sqlite3_step(st) == SQLITE_ROW) out.push_back(sqlite3_column_int(st, 0));
  sqlite3_reset(st);
  return out;
}

// Ours: the search and the ordering stage.
std::vector<int32_t> Ours(const search::SearchCriteria& c) {
  search::MatchList matches;
  Check(search::GatherMatches(c, matches), "the heap reserve ran short");
  search::ResultList results;
  Check(search::OrderMatches(c, matches, results, false), "the heap reserve ran short while ordering");
  std::vector<int32_t> out;
  out.reserve(results.nodes.size());
  for (const search::ResultNode& n : results.nodes) out.push_back(n.record);
  search::FreeResultList(results);
  search::FreeMatchList(matches);
  return out;
}

struct Timing {
  double ours = 1e9, theirs = 1e9;
};

// Best time of a plain read of the bytes: the sum of their 64-bit words.
double MemoryRead(const std::vector<uint64_t>& words, int runs) {
  double best = 1e9;
  volatile uint64_t sink = 0;
  for (int run = 0; run < runs; ++run) {
    Clock::time_point a = Clock::now();
    uint64_t sum = 0;
    for (uint64_t w : words) sum += w;
    sink = sink + sum;
    best = std::min(best, Seconds(a, Clock::now()));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = kDefaultRuns;
  std::string only;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      kCitations = std::max(1000, std::atoi(argv[++i]));
      kProlificCitations = kCitations / 50;
    } else if (positional++ == 0) {
      runs = std::max(1, std::atoi(argv[i]));
    } else {
      only = arg;
    }
  }
  setenv("QUILL_NOSYNC", "1", 1);
  std::string dir = (std::filesystem::temp_directory_path() / "bench-search-XXXXXX").string();
  Check(mkdtemp(dir.data()) != nullptr, "cannot make a directory");
  bench::StartHeadless(dir);
  screen::ResetScreen();
  screen::InitWindows(7, true);
  catalog::DatabaseListRecord dbrec;
  dbrec.name = "BENCH";
  dbrec.drive = "C";
  OpenDatabase(dbrec);

  std::mt19937 rng(20240611);
  Clock::time_point b0 = Clock::now();
  Data d = Build(rng);
  std::fprintf(stderr, "built %d citations in %.1f s\n", kCitations, Seconds(b0, Clock::now()));

  sqlite3* sql = nullptr;
  Check(sqlite3_open((dir + "/reference.db").c_str(), &sql) == SQLITE_OK, "cannot open SQLite");
  FillSqlite(sql, d);

  // The searches.
  search::SearchCriteria journal;
  journal.journal_given = true;
  journal.journal = d.journals[7];
  search::SearchCriteria sentinel;
  sentinel.sentinel_only = true;
  search::SearchCriteria author_key;
  author_key.author1_given = true;
  author_key.author1 = d.authors[0];
  author_key.keys_given = true;
  author_key.keys = {d.keys[0], 0, 0};
  search::SearchCriteria subject;
  subject.by_subject = true;
  subject.sorted = true;
  subject.sort_fields = {search::kSortByAuthor1, search::kSortByJournal, search::kSortByYear, 0};

  sqlite3_stmt* q_journal = nullptr;
  sqlite3_prepare_v2(sql, "SELECT id FROM cit WHERE journal = ?1 ORDER BY id DESC", -1, &q_journal, nullptr);
  sqlite3_bind_int(q_journal, 1, journal.journal);
  sqlite3_stmt* q_sentinel = nullptr;
  sqlite3_prepare_v2(sql, "SELECT id FROM cit WHERE sentinel = 1 ORDER BY id DESC", -1, &q_sentinel, nullptr);
  sqlite3_stmt* q_author = nullptr;
  sqlite3_prepare_v2(sql,
                     "SELECT a.cit FROM cax a WHERE a.code = ?1"
                     " AND EXISTS (SELECT 1 FROM ckx k WHERE k.code = ?2 AND k.cit = a.cit) ORDER BY a.cit DESC",
                     -1, &q_author, nullptr);
  sqlite3_bind_int(q_author, 1, author_key.author1);
  sqlite3_bind_int(q_author, 2, author_key.keys[0]);
  sqlite3_stmt* q_subject = nullptr;
  sqlite3_prepare_v2(sql,
                     "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT s.id FROM subjects s JOIN sub ON"
                     " s.parent = sub.id) SELECT c.id FROM sub JOIN cit c INDEXED BY cit_subject ON c.subject = sub.id"
                     " JOIN authors a ON a.code = c.author1 JOIN journals j ON j.code = c.journal"
                     " ORDER BY a.namekey, j.namekey, c.year",
                     -1, &q_subject, nullptr);
  sqlite3_bind_int(q_subject, 1, d.subjects[0]);

  struct Case {
    const char* name;
    search::SearchCriteria* criteria;
    sqlite3_stmt* query;
    bool exact_order;  // ties of the sorted search are not ordered by SQLite's query
  } cases[] = {{"journal_scan", &journal, q_journal, true},
               {"sentinel_scan", &sentinel, q_sentinel, true},
               {"author_and_key", &author_key, q_author, true},
               {"subject_sorted", &subject, q_subject, false}};
  // The citation file's bytes in memory, for the plain read.
  std::vector<uint64_t> words;
  {
    std::string path = dir + "/" + catalog::DatabaseFileName(dbrec, catalog::DatabaseFile::kCit).substr(2);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Check(in.good(), "cannot read the citation file");
    size_t bytes = static_cast<size_t>(in.tellg());
    words.resize(bytes / sizeof(uint64_t));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(words.size() * sizeof(uint64_t)));
  }
  const double memory_read = MemoryRead(words, std::min(runs, 20));
  // And a copy of the same bytes in memory, as a block read copies them.
  double memory_copy = 1e9;
  {
    std::vector<uint64_t> copy(words.size());
    for (int run = 0; run < std::min(runs, 20); ++run) {
      Clock::time_point a = Clock::now();
      std::memcpy(copy.data(), words.data(), words.size() * sizeof(uint64_t));
      memory_copy = std::min(memory_copy, Seconds(a, Clock::now()));
    }
    std::fprintf(stderr, "copy of the citation file in memory: %8.3f ms (%d)\n", memory_copy * 1e3,
                 static_cast<int>(copy[copy.size() / 2] & 1));
  }
  std::fprintf(stderr, "plain memory read of the citation file (%zu bytes): %8.3f ms\n", words.size() * 8,
               memory_read * 1e3);
  for (Case& c : cases) {
    if (!only.empty() && only != c.name) continue;
    Timing t;
    std::vector<int32_t> ours, theirs;
    for (int run = 0; run < runs; ++run) {
      Clock::time_point a = Clock::now();
      if (c.criteria == &subject) {
        subject.subject_heads.first_citations.clear();
        search::BuildSubjectHeadList(d.subjects[0], subject.subject_heads);
      }
      ours = Ours(*c.criteria);
      Clock::time_point b = Clock::now();
      theirs = Query(sql, c.query);
      Clock::time_point e = Clock::now();
      t.ours = std::min(t.ours, Seconds(a, b));
      t.theirs = std::min(t.theirs, Seconds(b, e));
    }
    if (!c.exact_order) {
      std::vector<int32_t> a = ours, b = theirs;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      Check(a == b, "the sorted search found other records than SQLite");
    } else {
      Check(ours == theirs, "the search found other records or another order than SQLite");
    }
    std::fprintf(stderr, "%-16s %6zu matches  ours %8.3f ms  sqlite %8.3f ms\n", c.name, ours.size(), t.ours * 1e3,
                 t.theirs * 1e3);
    std::printf("ratio %s %.3f\n", c.name, t.ours / t.theirs);
    if (c.criteria == &journal) std::printf("ratio journal_memory %.3f\n", t.ours / memory_read);
    if (c.criteria == &sentinel) {
      std::printf("ratio sentinel_scan_memory %.3f\n", t.ours / memory_read);
      std::printf("ratio sentinel_scan_memcpy %.3f\n", t.ours / memory_copy);
    }
    std::fflush(stdout);
  }
  sqlite3_finalize(q_journal);
  sqlite3_finalize(q_sentinel);
  sqlite3_finalize(q_author);
  sqlite3_finalize(q_subject);
  sqlite3_close(sql);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
