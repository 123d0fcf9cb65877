// Word search against SQLite on the same texts: a database of N citations
// (default 100,000) whose titles and abstracts come from the records of the
// MEDLINE files in the shared data folder, varied (each copy of a record
// takes its title words rotated by the copy's number and the abstract of
// another record), filed through the citation storage functions with the
// abstracts in the side store, and its word index built by the word index
// module. The same titles and abstracts go into a plain SQLite FTS5 table:
//
//   one_word     protein
//   two_words    breast cancer            (both words)
//   phrase       "systematic review"
//   prefix       metabol*
//
// Ours is the whole word search of the database in use as the Extended
// Search runs it (reading the query, folding it, the match on the index),
// giving the citations' record numbers in record order; the reference is the
// straightforward program a competent SQLite user writes for the same job:
// one FTS5 table (title, abstract) with the same tokenizer and prefix
// indexes, filled in one transaction with FTS5's own merging as it goes (its
// defaults), the query written by hand, one prepared statement reused, each
// match's rowid read as the statement steps to it, WAL, a page cache and a
// memory map as large as ours.
//
// For title words only (the citation file holds the titles), the same
// queries written as title:... are also compared with a scan of the citation
// file for the words: its bytes read from the file, every main record's
// title lines (line 1 in the record, lines 2 and 3 in its continuation
// records) split into words and compared case-blind (title_one_word_scan,
// title_two_words_scan, title_phrase_scan, title_prefix_scan).
//
// Prints "ratio NAME VALUE" per query, VALUE = our time / the reference's
// time (the best of several runs of each, ours and the reference's in turn,
// after one untimed run of each). Run:
// build/bench_words [--size N] [RUNS] (default 100,000 citations, 5 runs)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "core/catalog/citation_storage.h"
#include "core/catalog/database.h"
#include "core/catalog/database_files.h"
#include "core/catalog/record_layouts.h"
#include "core/catalog/side_store.h"
#include "core/catalog/text_convert.h"
#include "core/catalog/word_index.h"
#include "core/platform/backend.h"
#include "core/platform/dos_names.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"

namespace {

using bench::Check;
using bench::Clock;
using bench::Exec;
using bench::Seconds;

struct Text {
  std::string title;
  std::string abstract_text;
};

// The TI and AB fields of every record of the MEDLINE files (continuation
// lines joined).
std::vector<Text> ReadSampleTexts(const std::string& folder) {
  std::vector<Text> out;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    Text current;
    std::string* field = nullptr;
    auto flush = [&] {
      if (!current.title.empty() && !current.abstract_text.empty()) out.push_back(current);
      current = Text{};
      field = nullptr;
    };
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) {
        flush();
      } else if (line.size() > 6 && line.compare(0, 6, "      ") == 0) {
        if (field) *field += " " + line.substr(6);
      } else if (line.size() >= 6 && line[4] == '-') {
        std::string tag = line.substr(0, 4);
        field = tag == "TI  " ? &current.title : tag == "AB  " ? &current.abstract_text : nullptr;
        if (field) *field = line.substr(6);
      } else {
        field = nullptr;
      }
    }
    flush();
  }
  return out;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

std::string Join(const std::vector<std::string>& w, size_t from) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += w[(from + i) % w.size()];
  }
  return out;
}

// The citation's title as three lines of at most 80 characters, cut at blanks.
catalog::TitleLines TitleLinesOf(const std::string& title) {
  catalog::TitleLines t;
  std::vector<std::string> words = Words(title);
  size_t line = 0;
  std::string current;
  for (const std::string& w : words) {
    if (!current.empty() && current.size() + 1 + w.size() > 80) {
      t.lines[line] = current;
      current.clear();
      if (++line == 3) return t;
    }
    current += (current.empty() ? "" : " ") + w.substr(0, 80);
  }
  if (line < 3) t.lines[line] = current;
  return t;
}

// --- the scan of the citation file for title words

// The lower-case words of a text, split at every character other than a
// letter or digit (as the tokenizer splits).
std::vector<std::string> Tokens(std::string_view s) {
  std::vector<std::string> out;
  std::string w;
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || b >= 128) {
      w += static_cast<char>(std::tolower(b));
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

struct TitleQuery {
  std::vector<std::string> words;  // all must occur (phrase: in this order, together)
  bool phrase = false;
  bool prefix = false;  // the last word is a prefix
};

bool TitleMatches(const std::vector<std::string>& tokens, const TitleQuery& q) {
  auto word_matches = [&](const std::string& t, size_t i) {
    const std::string& w = q.words[i];
    bool last = i + 1 == q.words.size();
    return (q.prefix && last) ? t.compare(0, w.size(), w) == 0 : t == w;
  };
  if (q.phrase) {
    for (size_t at = 0; at + q.words.size() <= tokens.size(); ++at) {
      size_t i = 0;
      while (i < q.words.size() && word_matches(tokens[at + i], i)) ++i;
      if (i == q.words.size()) return true;
    }
    return false;
  }
  for (size_t i = 0; i < q.words.size(); ++i) {
    if (std::none_of(tokens.begin(), tokens.end(), [&](const std::string& t) { return word_matches(t, i); }))
      return false;
  }
  return true;
}

// Reads the citation file and returns the main records whose title lines
// hold the words.
std::vector<int32_t> ScanTitles(const std::string& host, const TitleQuery& q) {
  std::ifstream in(host, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t len = catalog::kCitationRecordLength;
  const int32_t count = static_cast<int32_t>(bytes.size() / len);
  auto text_of = [&](int32_t n) {
    const uint8_t* r = bytes.data() + static_cast<size_t>(n) * len;
    return std::string_view(reinterpret_cast<const char*>(r + 10), std::min<size_t>(r[9], 80));
  };
  std::vector<int32_t> found;
  for (int32_t n = 1; n < count; ++n) {
    const uint8_t* r = bytes.data() + static_cast<size_t>(n) * len;
    if (!catalog::IsMainCitationRecord(r)) continue;
    std::string title(text_of(n));
    int32_t link = platform::le::GetI32(r + catalog::citation_offset::kFirstTitleContinuation);
    int32_t back = n;
    for (int i = 0; i < 2 && link > 0 && link < count; ++i) {
      const uint8_t* c = bytes.data() + static_cast<size_t>(link) * len;
      if (c[0] != catalog::kKindTitleContinuation || platform::le::GetI32(c + 1) != back) break;
      title += ' ';
      title += text_of(link);
      back = link;
      link = platform::le::GetI32(c + 5);
    }
    if (TitleMatches(Tokens(title), q)) found.push_back(n);
  }
  return found;
}

// --- the reference

std::vector<int32_t> RunReference(sqlite3_stmt* st, const std::string& match) {
  std::vector<int32_t> out;
  sqlite3_bind_text(st, 1, match.data(), static_cast<int>(match.size()), SQLITE_STATIC);
  while (sqlite3_step(st) == SQLITE_ROW) out.push_back(static_cast<int32_t>(sqlite3_column_int64(st, 0)));
  sqlite3_reset(st);
  return out;
}

double Best(int runs, const std::function<size_t()>& run, size_t* found) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point a = Clock::now();
    *found = run();
    best = std::min(best, Seconds(a, Clock::now()));
  }
  return best;
}

// The best times of ours and the reference on the same query, run in turn
// (so that a busy moment of the machine falls on both), after one untimed run
// of each that brings their pages into memory.
std::pair<double, double> BestOfBoth(int runs, const std::function<size_t()>& ours, size_t* ours_found,
                                     const std::function<size_t()>& reference, size_t* reference_found) {
  ours();
  reference();
  std::pair<double, double> best(1e30, 1e30);
  for (int i = 0; i < runs; ++i) {
    best.first = std::min(best.first, Best(1, ours, ours_found));
    best.second = std::min(best.second, Best(1, reference, reference_found));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int size = 100000;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc)
      size = std::max(1000, std::atoi(argv[++i]));
    else
      runs = std::max(1, std::atoi(argv[i]));
  }
  std::vector<Text> texts = ReadSampleTexts(std::string(QUILL_SHARED_DATA) + "/medline");
  Check(texts.size() > 100, "the shared MEDLINE files are missing");
  std::fprintf(stderr, "%zu records with a title and an abstract\n", texts.size());

  setenv("QUILL_NOSYNC", "1", 1);
  std::string dir = (std::filesystem::temp_directory_path() / "bench-words-XXXXXX").string();
  Check(mkdtemp(dir.data()) != nullptr, "cannot make a directory");
  bench::StartHeadless(dir);
  catalog::DatabaseListRecord db;
  db.name = "BENCH";
  db.drive = "C";
  for (catalog::FileGroup g :
       {catalog::FileGroup::kCitations, catalog::FileGroup::kAuthors, catalog::FileGroup::kKeywords,
        catalog::FileGroup::kJournals, catalog::FileGroup::kSubjects})
    catalog::MakeGroupFiles(db, g);

  // The citations, and the same texts for the reference.
  Clock::time_point b0 = Clock::now();
  store::DataFile cit, sbj;
  store::IndexFile ckx, cax;
  store::OpenFile(cit, catalog::DatabaseFileName(db, catalog::DatabaseFile::kCit), catalog::kCitationRecordLength);
  store::OpenFile(sbj, catalog::DatabaseFileName(db, catalog::DatabaseFile::kSbj), catalog::kSubjectRecordLength);
  store::OpenIndex(ckx, catalog::DatabaseFileName(db, catalog::DatabaseFile::kCkx), catalog::kCodeKeyLength, 1);
  store::OpenIndex(cax, catalog::DatabaseFileName(db, catalog::DatabaseFile::kCax), catalog::kCodeKeyLength, 1);
  Check(store::State().ok, "cannot open the database files");
  catalog::CitationFiles files{&cit, &ckx, &cax, &sbj, nullptr};
  std::string error;
  std::unique_ptr<catalog::SideStore> side = catalog::SideStore::Open(db, true, &error);
  Check(side != nullptr, "cannot make the side store");
  Check(side->Begin(), "cannot begin the side store's transaction");
  struct Row {
    int32_t n;
    std::string title;  // as the citation file holds it
    std::string abstract_text;
  };
  std::vector<Row> rows;
  rows.reserve(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) {
    const Text& t = texts[static_cast<size_t>(i) % texts.size()];
    size_t copy = static_cast<size_t>(i) / texts.size();
    catalog::Citation c;
    c.title = TitleLinesOf(catalog::Utf8ToCp437(Join(Words(t.title), copy)));
    c.record.year = static_cast<int16_t>(1990 + i % 30);
    int32_t n = 0;
    catalog::SaveCitation(files, false, n, c, false);
    catalog::SideRecord s;
    s.record = n;
    s.abstract_text = texts[(static_cast<size_t>(i) * 7 + copy) % texts.size()].abstract_text;
    Check(side->Save(s, c.record), "cannot keep the abstract");
    std::string title;
    for (const auto& line : c.title.lines) {
      if (line.size() == 0) continue;
      if (!title.empty()) title += ' ';
      title += catalog::Cp437ToUtf8Text(line.view());
    }
    rows.push_back({n, title, s.abstract_text});
  }
  Check(side->Commit(), "cannot commit the side store");
  side.reset();
  store::CloseFile(cit);
  store::CloseFile(sbj);
  store::CloseIndex(ckx);
  store::CloseIndex(cax);
  std::fprintf(stderr, "filed %d citations in %.1f s\n", size, Seconds(b0, Clock::now()));

  Clock::time_point w0 = Clock::now();
  Check(catalog::RebuildWordIndex(db, nullptr, error), "cannot build the word index");
  double build_ours = Seconds(w0, Clock::now());
  catalog::OpenWordIndex(db);
  Check(catalog::WordIndexInStep(), "the word index is not in step");

  sqlite3* ref = nullptr;
  Check(sqlite3_open((dir + "/reference.db").c_str(), &ref) == SQLITE_OK, "cannot open SQLite");
  Exec(ref,
       "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16000; PRAGMA mmap_size = "
       "268435456;");
  Exec(ref,
       "CREATE VIRTUAL TABLE ref USING fts5(title, abstract, tokenize = 'unicode61 remove_diacritics 2', "
       "prefix = '2 3')");
  Clock::time_point r0 = Clock::now();
  {
    Exec(ref, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(ref, "INSERT INTO ref (rowid, title, abstract) VALUES (?1, ?2, ?3)", -1, &ins, nullptr);
    for (const Row& r : rows) {
      sqlite3_bind_int64(ins, 1, r.n);
      sqlite3_bind_text(ins, 2, r.title.data(), static_cast<int>(r.title.size()), SQLITE_STATIC);
      sqlite3_bind_text(ins, 3, r.abstract_text.data(), static_cast<int>(r.abstract_text.size()), SQLITE_STATIC);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Exec(ref, "COMMIT");
  }
  double build_ref = Seconds(r0, Clock::now());
  std::fprintf(stderr, "word index built in %.2f s (whole database), reference table filled in %.2f s\n", build_ours,
               build_ref);
  sqlite3_stmt* q = nullptr;
  Check(sqlite3_prepare_v2(ref, "SELECT rowid FROM ref WHERE ref MATCH ?1", -1, &q, nullptr) == SQLITE_OK,
        "cannot prepare the reference query");

  struct Query {
    const char* name;
    const char* ours;       // as the user types it
    const char* reference;  // as the reference program writes it
    const char* title_ours;
    const char* title_reference;
    TitleQuery scan;
  };
  const Query queries[] = {
      {"one_word", "protein", "protein", "title:protein", "title : protein", {{"protein"}, false, false}},
      {"two_words",
       "breast cancer",
       "breast cancer",
       "title:(breast cancer)",
       "title : (breast cancer)",
       {{"breast", "cancer"}, false, false}},
      {"phrase",
       "\"systematic review\"",
       "\"systematic review\"",
       "title:\"systematic review\"",
       "title : \"systematic review\"",
       {{"systematic", "review"}, true, false}},
      {"prefix", "metabol*", "metabol*", "title:metabol*", "title : metabol*", {{"metabol"}, false, true}},
  };
  std::string cit_host;
  platform::ResolveDosName(catalog::DatabaseFileName(db, catalog::DatabaseFile::kCit), &cit_host);
  for (const Query& query : queries) {
    size_t ours_found = 0, ref_found = 0, scan_found = 0, title_found = 0, title_ref_found = 0;
    std::vector<int32_t> records;
    auto ours = [&](const char* text) {
      std::string e;
      Check(catalog::FindCitationsByWords(text, false, nullptr, records, e), "our word search failed");
      return records.size();
    };
    auto [t_ours, t_ref] = BestOfBoth(
        runs, [&] { return ours(query.ours); }, &ours_found, [&] { return RunReference(q, query.reference).size(); },
        &ref_found);
    auto [t_title, t_title_ref] = BestOfBoth(
        runs, [&] { return ours(query.title_ours); }, &title_found,
        [&] { return RunReference(q, query.title_reference).size(); }, &title_ref_found);
    double t_scan = Best(
        runs, [&] { return ScanTitles(cit_host, query.scan).size(); }, &scan_found);
    std::fprintf(stderr,
                 "%-10s ours %8.3f ms (%zu)  fts5 %8.3f ms (%zu)  | title: ours %8.3f ms (%zu)  fts5 %8.3f ms (%zu)  "
                 "scan %8.3f ms (%zu)\n",
                 query.name, t_ours * 1e3, ours_found, t_ref * 1e3, ref_found, t_title * 1e3, title_found,
                 t_title_ref * 1e3, title_ref_found, t_scan * 1e3, scan_found);
    Check(ours_found == ref_found, "ours and the reference found different citations");
    Check(title_found == title_ref_found, "ours and the reference found different titles");
    Check(title_found == scan_found, "ours and the scan found different titles");
    std::printf("ratio %s %.3f\n", query.name, t_ours / t_ref);
    std::printf("ratio title_%s %.3f\n", query.name, t_title / t_title_ref);
    std::printf("ratio title_%s_scan %.3f\n", query.name, t_title / t_scan);
  }
  sqlite3_finalize(q);
  sqlite3_close(ref);
  catalog::ResetWordIndex();
  std::filesystem::remove_all(dir);
  return 0;
}
