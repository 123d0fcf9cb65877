/*
 * Runs one quill command from start to exit code. Main reads the options before the command word,
 * resets the program-wide state and calls Dispatch, which parses the rest and hands it to one
 * function per command. Most commands find the database, open it through OpenForCommand, work on
 * catalog::Db() and print. They report trouble by throwing, and Main turns the exception into a
 * message and a code, then closes files and releases locks in one place. Commands therefore leave
 * their locks to Main; Databases, which visits several databases in turn, unlocks them itself.
 */
#include "quill/quill.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/catalog/add_database.h"
#include "core/catalog/citation_storage.h"
#include "core/catalog/control_file.h"
#include "core/catalog/database.h"
#include "core/catalog/database_checker.h"
#include "core/catalog/database_files.h"
#include "core/catalog/duplicate_scan.h"
#include "core/catalog/keys.h"
#include "core/catalog/side_store.h"
#include "core/catalog/subject_tree.h"
#include "core/catalog/text_convert.h"
#include "core/catalog/word_index.h"
#include "core/exchange/citation_output.h"
#include "core/exchange/export_citation.h"
#include "core/exchange/exporters.h"
#include "core/exchange/format_definition.h"
#include "core/platform/dos_names.h"
#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/platform/runner.h"
#include "core/query/gather_matches.h"
#include "core/query/record_reader.h"
#include "core/query/result_list.h"
#include "core/store/change_log.h"
#include "core/store/data_file.h"
#include "core/store/error_report.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"
#include "quill/database_access.h"
#include "quill/import_command.h"
#include "quill/options.h"
#include "quill/shipped_files.h"

namespace quill {

namespace {

constexpr const char* kVersion = "quill (Nimbrel Quillery System) 3.00";

constexpr const char* kUsage =
    "usage: quill [-C DIR] COMMAND [ARGUMENTS]\n"
    "\n"
    "Works on the databases listed in DBList of the current directory (or DIR).\n"
    "\n"
    "commands:\n"
    "  init                         make the directory ready (Default.FMT, CONTROL)\n"
    "  new NAME [--drive D]         make a new, empty database\n"
    "  databases                    list the databases with drive and citation count\n"
    "  import NAME FILE...          import MEDLINE or RIS files ('-' reads standard input)\n"
    "  search NAME [CRITERIA]       list the matching citations\n"
    "  show NAME ID                 show one citation\n"
    "  export NAME [CRITERIA] --format FORMAT [-o FILE]\n"
    "                               write citations in an exchange format\n"
    "  subjects NAME                the subject tree\n"
    "  check NAME [--rebuild-indexes]\n"
    "                               check the database's files\n"
    "  dups NAME [--delete]         list (or delete) citations filed twice under a subject\n"
    "\n"
    "FORMAT: text, json, bibtex, ris, csljson, medline, fmt:FILE\n"
    "Run 'quill COMMAND --help' for a command's options; see quill(1).\n"
    "Exit status: 0 success, 1 nothing found or records rejected, 2 usage or error.\n";

constexpr const char* kCriteriaHelp =
    "  --author TEXT      an author by name as stored or by code (twice for two authors)\n"
    "  --journal TEXT     a journal by abbreviation or code\n"
    "  --key TEXT         a keyword by phrase or code (up to three)\n"
    "  --subject PATH     a subject such as Neuro/Hippocampus\n"
    "  --subtree          with --subject: the subject and every subject below it\n"
    "  --sentinel         sentinel articles only\n"
    "  --words QUERY      words of the title, authors, journal, keywords, notes, abstract or\n"
    "                     MeSH headings: words (all of them), OR, NOT, \"a phrase\", prefix*,\n"
    "                     (groups), field:word with title, author, journal, keyword, notes,\n"
    "                     abstract or mesh; case and accents do not matter\n"
    "  --rank             with --words: the best matches first (instead of --sort)\n"
    "  --sort FIELDS      up to four of author1, author2, journal, year, comma-separated\n"
    "  --format FORMAT    text (default), json, bibtex, ris, csljson, medline, fmt:FILE\n";

struct CommandHelp {
  const char* name;
  // Null for search and export, whose help Dispatch puts together from kCriteriaHelp because the
  // two share their options.
  const char* text;
};

const CommandHelp kHelp[] = {
    {"init",
     "usage: quill init\n  Writes Default.FMT and a colour CONTROL where they are missing; never overwrites.\n"},
    {"new",
     "usage: quill new NAME [--drive D]\n"
     "  Makes the database NAME (up to 8 letters or digits) on drive D (A to E, default C):\n"
     "  its entry in DBList and its fourteen empty files.\n"},
    {"databases", "usage: quill databases [--format text|json]\n  Lists NAME, drive and citation count.\n"},
    {"import",
     "usage: quill import NAME FILE... [--subject PATH]\n"
     "  Imports MEDLINE (old or PubMed layout) and RIS files, recognised by content;\n"
     "  '-' reads standard input. Citations are filed under PATH (default Imported),\n"
     "  made where missing. A summary goes to standard error.\n"},
    {"search", nullptr},
    {"show", "usage: quill show NAME ID [--format FORMAT]\n  Shows the citation whose record number is ID.\n"},
    {"export", nullptr},
    {"subjects", "usage: quill subjects NAME [--format text|json]\n  The subject tree, indented by level.\n"},
    {"dups",
     "usage: quill dups NAME [--delete]\n"
     "  Lists the citations filed twice under the same subject (same first author, journal,\n"
     "  volume and pages): the copy's record number, the first one's, the subject. With\n"
     "  --delete the later copies are deleted.\n"},
    {"check",
     "usage: quill check NAME [--rebuild-indexes]\n"
     "  Checks every file of the database, the side store and the word index, and prints\n"
     "  a summary with the counts of what was checked; --rebuild-indexes first completes a\n"
     "  change a stopped program left in the change log, then makes the nine index files\n"
     "  (old ones kept as .bak), the word index and the side store's indexes anew.\n"},
};

// Writes to standard output or the -o file.
class Output {
 public:
  // The file is opened, and an existing one emptied, as soon as the object is made. Callers
  // therefore create it after the database lookups that may fail, so that a search that finds no
  // such author leaves an older file as it was.
  explicit Output(const std::string& path) {
    if (path.empty() || path == "-") {
      file_ = stdout;
    } else {
      file_ = std::fopen(path.c_str(), "wb");
      if (!file_) throw CommandError(kExitError, "cannot write " + path + ": " + std::strerror(errno));
      owned_ = true;
      // Set only for a file opened here; for standard output it stays empty and Finish speaks of
      // "the output".
      path_ = path;
    }
  }
  ~Output() {
    if (owned_) std::fclose(file_);
  }
  // Callers append to one text and call this after each citation. Below 65536 bytes nothing
  // happens and the text keeps growing; from there on, or with force, it is written and emptied. A
  // failed write is remembered rather than thrown, and the text is cleared all the same.
  void Write(std::string& text, bool force = false) {
    if (text.size() < (1u << 16) && !force) return;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
    text.clear();
  }
  // Has to be the last call on a successful path: it writes what is still held back and flushes
  // it, and it is the one place where a failed write becomes an error. The destructor only closes
  // the file.
  void Finish(std::string& text) {
    Write(text, true);
    if (std::fflush(file_) != 0) failed_ = true;
    if (failed_) throw CommandError(kExitError, "cannot write " + (path_.empty() ? "the output" : path_));
  }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  bool failed_ = false;
  std::string path_;
};

// The search's notices on standard error.
class QuietEvents : public search::SearchEvents {
 public:
  void CodeNeverUsed(catalog::CodeTableKind table) override {
    std::fprintf(stderr, "quill: that %s has never been used in a citation\n",
                 table == catalog::CodeTableKind::kAuthors ? "author" : "keyword");
  }
  void WordIndexBuilding(int32_t done, int32_t total) override {
    // The build's progress, now and then, on one line of standard error.
    if (done != total && done - shown_ < 4096) return;
    // Counted from the last line shown: if the build reports after each of 10000 records, lines
    // appear at 4096, 8192 and 10000, and the last one ends with a line break.
    shown_ = done;
    std::fprintf(stderr, "\rquill: building the word index: %d of %d%s", done, total, done == total ? "\n" : "");
  }
  // The search goes on after this call, so the message is kept here and RunQuery looks at it once
  // CollectMatches has returned.
  void WordsFailed(const std::string& message) override { words_error = message; }

  // One notice is enough for a whole sort, which may meet the same missing code many times; told_
  // lasts as long as the events object, that is, one query.
  void SortNameMissing(bool journal) override {
    if (told_) return;
    told_ = true;
    std::fprintf(stderr, "quill: a citation names a %s code its table does not hold; it sorts as blank\n",
                 journal ? "journal" : "author");
  }

  std::string words_error;  // why the words could not be searched

 private:
  bool told_ = false;
  int32_t shown_ = 0;
};

// The two flags of a rule are takes_value and repeatable. ParseOptions knows no upper limit for a
// repeatable option, so BuildCriteria checks the limits of two authors and three keys.
std::vector<OptionRule> CriteriaRules() {
  return {{"--author", true, true},   {"--journal", true, false},  {"--key", true, true},
          {"--subject", true, false}, {"--subtree", false, false}, {"--sentinel", false, false},
          {"--sort", true, false},    {"--format", true, false},   {"-o", true, false},
          {"--words", true, false},   {"--rank", false, false},    {"--help", false, false}};
}

// The criteria of the options, as the search form fills them; false when
// none is given (the whole database).
bool BuildCriteria(const ParsedOptions& o, search::SearchCriteria* c) {
  // The counts are checked first, so a wrong command line is reported as such before any lookup in
  // the database can fail.
  std::vector<std::string> authors = o.All("--author"), keys = o.All("--key");
  if (authors.size() > 2) throw UsageError("at most two --author");
  if (keys.size() > search::kKeyCriteria) throw UsageError("at most three --key");
  if (o.Has("--subtree") && !o.Has("--subject")) throw UsageError("--subtree needs --subject");
  // An unknown name is not a usage error: it ends the command with the same code as a search that
  // finds nothing.
  auto code_of = [](catalog::CodeTableKind kind, const std::string& text, const char* what) {
    int16_t code = LookUpCode(kind, text);
    if (code == 0) throw CommandError(kExitNothing, std::string("no ") + what + " " + text + " in the database");
    return code;
  };
  if (authors.size() >= 1) {
    c->author1_given = true;
    c->author1 = code_of(catalog::CodeTableKind::kAuthors, authors[0], "author");
  }
  if (authors.size() >= 2) {
    c->author2_given = true;
    c->author2 = code_of(catalog::CodeTableKind::kAuthors, authors[1], "author");
  }
  if (o.Has("--journal")) {
    c->journal_given = true;
    c->journal = code_of(catalog::CodeTableKind::kJournals, o.Value("--journal"), "journal");
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    c->keys_given = true;
    c->keys[i] = code_of(catalog::CodeTableKind::kKeys, keys[i], "key");
  }
  if (o.Has("--subject")) {
    // Called with make_missing false, since a search must not add subjects to a database it opened
    // for reading.
    int32_t s = FindSubjectPath(o.Value("--subject"), false);
    if (s == 0) throw CommandError(kExitNothing, "no subject " + o.Value("--subject") + " in the database");
    c->by_subject = true;
    c->subject_heads = SubjectHeads(s, o.Has("--subtree"));
  }
  c->sentinel_only = o.Has("--sentinel");
  if (o.Has("--words")) {
    c->words = catalog::DecodeInputText(o.Value("--words"));
    std::string match, error;
    // Parsed here only to refuse a malformed query as a usage error before the search starts; the
    // match text it produces is not used further.
    if (!catalog::ParseWords(c->words, match, error)) throw UsageError("--words: " + error);
    c->words_given = true;
  }
  if (o.Has("--rank") && !o.Has("--words")) throw UsageError("--rank needs --words");
  if (o.Has("--rank") && o.Has("--sort")) throw UsageError("--rank and --sort choose two orders: give one");
  if (o.Has("--sort")) {
    std::string fields = o.Value("--sort");
    int count = 0;
    size_t start = 0;
    // "author1,year" gives "author1" with the comma at 7, then "year" from 8, where no comma is
    // left and the loop ends. The test is <= so that a trailing comma yields one more, empty
    // field, which is refused as unknown.
    while (start <= fields.size()) {
      size_t comma = fields.find(',', start);
      std::string f = fields.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      int16_t field = f == "author1" || f == "author" ? search::kSortByAuthor1
                      : f == "author2"                ? search::kSortByAuthor2
                      : f == "journal"                ? search::kSortByJournal
                      : f == "year"                   ? search::kSortByYear
                                                      : search::kNoSortField;
      if (field == search::kNoSortField) throw UsageError("unknown sort field '" + f + "'");
      // Tested before the field is stored, so a fifth one never reaches sort_fields.
      if (count >= search::kSortFieldCount) throw UsageError("at most four sort fields");
      for (int i = 0; i < count; ++i)
        if (c->sort_fields[static_cast<size_t>(i)] == field) throw UsageError("sort field " + f + " given twice");
      c->sort_fields[static_cast<size_t>(count++)] = field;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // A sort order is not a criterion: "--sort year" alone sets this but still returns false, and
    // RunQuery then sorts the whole database.
    c->sorted = true;
  }
  return c->by_subject || c->sentinel_only || c->author1_given || c->author2_given || c->journal_given ||
         c->keys_given || c->words_given;
}

// The matches in the order of relevance of the words, best first.
std::vector<int32_t> Ranked(const std::string& words, const std::vector<int32_t>& matches) {
  // The ranking looks at the words alone, while matches also satisfies the other criteria. Walking
  // the ranked list and keeping what is in matches joins the two: ranked 9, 4, 7 with matches 4, 9
  // gives 9, 4. The sorted copy is there for the binary search and has no effect on the order of
  // the result.
  std::vector<int32_t> ranked;
  std::string error;
  if (!catalog::FindCitationsByWords(words, true, nullptr, ranked, error)) throw CommandError(kExitError, error);
  std::vector<int32_t> wanted(matches);
  std::sort(wanted.begin(), wanted.end());
  std::vector<int32_t> out;
  for (int32_t n : ranked)
    if (std::binary_search(wanted.begin(), wanted.end(), n)) out.push_back(n);
  return out;
}

// The matches of the options in the order the Extended Search gives them;
// without a criterion every citation, in record order unless sorted.
std::vector<int32_t> RunQuery(const ParsedOptions& o) {
  search::SearchCriteria c;
  bool any = BuildCriteria(o, &c);
  QuietEvents events;
  search::MatchList matches;
  if (any) {
    if (!search::CollectMatches(c, matches, &events))
      throw CommandError(kExitError, "the matches are more than the memory reserve holds (QUILL_HEAP)");
    // Must be checked before the matches are used: a failed word search is known from this text,
    // not from the return value above.
    if (!events.words_error.empty()) throw CommandError(kExitError, events.words_error);
    // Leaves before SortMatches, because the relevance order would be lost in it.
    if (o.Has("--rank")) return Ranked(c.words, matches.records);
  } else {
    matches.records = AllCitations();
    if (!c.sorted) return matches.records;
  }
  search::ResultList results;
  bool ok = search::SortMatches(c, matches, results, &events);
  std::vector<int32_t> records;
  records.reserve(results.nodes.size());
  // The record numbers are copied out before the list is freed, and ok is tested after the freeing
  // so that a failed sort releases its memory too.
  for (const search::ResultNode& n : results.nodes) records.push_back(n.record);
  search::FreeResultList(results);
  search::FreeMatchList(matches);
  if (!ok) throw CommandError(kExitError, "the matches are more than the memory reserve holds (QUILL_HEAP)");
  return records;
}

// Collects what WriteCitationText writes for a file, code page 437 turned
// into UTF-8 (line ends kept).
class Utf8Sink : public search::TextSink {
 public:
  explicit Utf8Sink(std::string& out) : out_(out) {}
  bool Write(std::string_view bytes) override {
    for (char ch : bytes) {
      // Bytes below 128 pass unchanged, which keeps the line ends. In code page 437 one byte is
      // one character, so the rest can be converted singly: byte 0x82 becomes the two UTF-8 bytes
      // C3 A9, an e with an acute accent.
      if (static_cast<uint8_t>(ch) < 128)
        out_.push_back(ch);
      else
        out_ += catalog::Cp437ToUtf8Text(std::string_view(&ch, 1));
    }
    return true;
  }

 private:
  // A reference to the caller's text: WriteCitations empties that text through Output between
  // citations, and the sink goes on filling the same string.
  std::string& out_;
};

// Writes the citations in the format: an exchange format, or fmt:FILE
// rendered as the Extended Search writes its file output.
void WriteCitations(const std::vector<int32_t>& records, const std::string& format_name, Output& out,
                    catalog::SideStore* side) {
  std::string text;
  // Tested before the named formats, since what follows "fmt:" is a path and not a name
  // ExportFormatOfName could know.
  if (format_name.rfind("fmt:", 0) == 0) {
    std::string path = format_name.substr(4);
    search::FormatDefinition format;
    if (path.empty() || !search::LoadFormat(path, &format))
      throw CommandError(kExitError, "cannot read the format file " + path);
    search::DatabaseNames names;
    Utf8Sink sink(text);
    search::CitationOutput output;
    output.file = &sink;
    for (int32_t n : records) {
      catalog::Citation citation;
      catalog::LoadCitation(catalog::DatabaseCitationFiles(), n, citation);
      search::TextBuffer rendered;
      search::RenderCitation(citation, format, names, &rendered);
      // Goes through the sink into text, which the next line passes on once it is large enough.
      search::WriteCitationText(output, rendered);
      out.Write(text);
    }
    out.Finish(text);
    return;
  }
  exchange::ExportFormat format;
  if (!exchange::ExportFormatOfName(format_name, &format)) throw UsageError("unknown format " + format_name);
  std::unique_ptr<exchange::Exporter> exporter = exchange::MakeExporter(format);
  exchange::ExportLoader loader(side);
  // Many citations name most of the authors and journals: read them all at once.
  if (records.size() > 1000) loader.PreloadNames();
  // One read of the side store for the whole export rather than one per
  // citation (nothing writes the database while the lock is held).
  bool side_read = side && side->Begin();
  int unnamed = 0;  // citations naming a code whose table gives no name
  // Begin and End enclose the citations even when there are none, so an export without matches
  // still gets whatever frame the format has.
  exporter->Begin(text);
  for (int32_t n : records) {
    exchange::ExportCitation c = loader.Load(n);
    // Adds 1 for a citation however many of its codes lack a name, so the notice below counts
    // citations and not codes.
    unnamed += !c.unnamed_authors.empty() || c.unnamed_journal > 0 || !c.unnamed_keys.empty();
    exporter->Add(c, text);
    out.Write(text);
  }
  exporter->End(text);
  // Ends the read begun above, and only if Begin succeeded; a failed Begin does not stop the
  // export.
  if (side_read) side->Commit();
  out.Finish(text);
  // Reported after Finish, so the notice on standard error follows a complete output.
  if (unnamed > 0)
    std::fprintf(stderr,
                 "quill: %d citation%s an author, journal or key code whose table gives no name: %s "
                 "(quill check names them)\n",
                 unnamed, unnamed == 1 ? " names" : "s name",
                 format == exchange::ExportFormat::kText ? "shown as such" : "left out of the output");
}

// A null result is normal and means the citations are shown from their fixed fields alone. A
// missing file is noticed before opening, so a database that never kept side data causes no
// message; a file that cannot be opened is reported but does not stop the command.
std::unique_ptr<catalog::SideStore> OpenSide(const catalog::DatabaseListRecord& db) {
  std::string path = catalog::SideStorePath(db);
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return nullptr;  // no side data kept yet
  std::string error;
  std::unique_ptr<catalog::SideStore> side = catalog::SideStore::Open(db, false, &error);
  if (!side && !error.empty()) std::fprintf(stderr, "quill: the side store is not read: %s\n", error.c_str());
  if (side && side->Rows().empty()) side.reset();  // it keeps no citation's data: nothing to look up
  return side;
}

// For commands that take a single operand; what names it in the message when it is missing, and a
// second one is refused rather than ignored.
std::string OneOperand(const ParsedOptions& o, const char* what) {
  if (o.operands.empty()) throw UsageError(std::string("missing ") + what);
  if (o.operands.size() > 1) throw UsageError("unexpected argument " + o.operands[1]);
  return o.operands[0];
}

// ---- commands ----

// Writes a shipped file where none of that name exists; true when written.
template <size_t N>
bool WriteShipped(const char* name, const unsigned char (&bytes)[N]) {
  if (catalog::FileExists(name)) return false;
  std::string host;
  // The name is a DOS name and has to be resolved to a path of the host before it can be opened;
  // if that fails, f is null and the error below is thrown.
  std::FILE* f = platform::ResolveDosName(name, &host) ? std::fopen(host.c_str(), "wb") : nullptr;
  bool ok = f && std::fwrite(bytes, 1, N, f) == N;
  // The close is checked as well because buffered bytes may be written only then, so a full disk
  // can show up here after fwrite has succeeded.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) throw CommandError(kExitError, std::string("cannot write ") + name);
  std::printf("wrote %s\n", name);
  return true;
}

int Init(const ParsedOptions& o) {
  if (!o.operands.empty()) throw UsageError("unexpected argument " + o.operands[0]);
  // Taken before the two existence tests, so another program that honours the lock cannot create
  // the files between test and write. Main releases it.
  LockDirectoryForCommand();
  WriteShipped("Default.FMT", kShipped_Default_FMT);
  WriteShipped("CONTROL", kShipped_CONTROL);
  return kExitOk;
}

int New(const ParsedOptions& o) {
  std::string name = OneOperand(o, "database name");
  std::string drive = o.Value("--drive", "C");
  // Done before the checks, so "new neuro --drive d" makes NEURO on drive D.
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (char& ch : drive) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (drive.size() != 1 || drive[0] < 'A' || drive[0] > 'E') throw UsageError("the drive is a letter A to E");
  if (name.size() > 8 || !catalog::ValidNewDatabaseName(name))
    throw CommandError(kExitError, name + " is not a valid new database name");
  LockDirectoryForCommand();
  catalog::DatabaseListRecord rec;
  rec.name = name;
  // The length test comes first in the condition above, so by here the name has at most 8
  // characters and the drive exactly one.
  rec.drive = drive;
  switch (catalog::AddDatabase(rec, nullptr)) {
    case catalog::AddDatabaseResult::kAdded:
      std::printf("made database %s on drive %s\n", name.c_str(), drive.c_str());
      return kExitOk;
    case catalog::AddDatabaseResult::kCatalogUnreadable:
      throw CommandError(kExitError, "DBList could not be opened");
    case catalog::AddDatabaseResult::kCatalogFull:
      throw CommandError(kExitError, "the maximum number of databases already exist");
    case catalog::AddDatabaseResult::kExists:
      throw CommandError(kExitError, "database " + name + " already exists");
    case catalog::AddDatabaseResult::kFilesFailed:
      throw CommandError(kExitError, "the database files could not be made on drive " + drive + "; nothing was added");
  }
  // Reached only by a result not listed above, since the listed ones return or throw.
  return kExitError;
}

int Databases(const ParsedOptions& o) {
  if (!o.operands.empty()) throw UsageError("unexpected argument " + o.operands[0]);
  bool json = o.Value("--format", "text") == "json";
  if (!json && o.Value("--format", "text") != "text") throw UsageError("databases writes text or json");
  // A directory without DBList simply has no databases, which is "nothing found" here, while
  // FindDatabase treats it as an error.
  if (!catalog::FileExists(catalog::kCatalogFile)) return kExitNothing;
  std::vector<catalog::DatabaseListRecord> list = catalog::ReadCatalog();
  std::string text;
  for (const catalog::DatabaseListRecord& db : list) {
    // Stays -1 when the files cannot be locked or opened; it is then printed as null in JSON and
    // as "in use" in text, never as 0.
    long count = -1;
    // Locked shared and one database at a time, so one that is busy does not keep the others from
    // being listed.
    if (catalog::LockDatabaseFiles(db, true)) {
      store::DataFile cit;
      store::OpenFile(cit, catalog::DatabaseFileName(db, catalog::DatabaseFile::kCit), catalog::kCitationRecordLength);
      // OpenFile returns nothing used here; its outcome is in the store's state and has to be read
      // before another store call changes it.
      if (store::State().ok) {
        count = 0;
        search::RecordReader reader(cit);
        reader.Scan([&](int32_t, const uint8_t* bytes) {
          if (catalog::IsMainCitationRecord(bytes)) ++count;
          return true;
        });
        store::CloseFile(cit);
      }
      catalog::UnlockDatabaseFiles();
    }
    std::string name = db.name.str(), drive = db.drive.str();
    // This command does not replay a log as OpenForCommand does. It only warns that the count may
    // be out of date.
    store::LogContents waiting = store::ReadChangeLog(catalog::DatabaseLogName(db));
    if (waiting.present && waiting.stamps_match)
      std::fprintf(stderr, "quill: %s: a change log of %d changes waits to be replayed: counted without them\n",
                   name.c_str(), waiting.changes);
    if (json) {
      // One JSON object on a line of its own for each database, without an enclosing array, unlike
      // the output of Subjects.
      text += "{\"name\":" + exchange::JsonString(name) + ",\"drive\":" + exchange::JsonString(drive) +
              ",\"citations\":" + (count < 0 ? std::string("null") : std::to_string(count)) + "}\n";
    } else {
      text += name + "\t" + drive + "\t" + (count < 0 ? std::string("in use") : std::to_string(count)) + "\n";
    }
  }
  std::fputs(text.c_str(), stdout);
  return list.empty() ? kExitNothing : kExitOk;
}

// Serves both search and export. They part when nothing matches: search stops before Output is
// made, so no -o file appears, while export goes on and writes an output without citations. Both
// then return kExitNothing.
int Search(const ParsedOptions& o, bool export_all) {
  std::string name = OneOperand(o, "database name");
  if (export_all && !o.Has("--format")) throw UsageError("export needs --format");
  catalog::DatabaseListRecord db = FindDatabase(name);
  OpenForCommand(db, Access::kRead);
  std::vector<int32_t> records = RunQuery(o);
  if (records.empty()) {
    if (!export_all) {
      std::fprintf(stderr, "quill: no citations match\n");
      return kExitNothing;
    }
  }
  // Opened after the query, which does not need it, and declared before Output and WriteCitations
  // so that it outlives the loader using it.
  std::unique_ptr<catalog::SideStore> side = OpenSide(db);
  Output out(o.Value("-o"));
  WriteCitations(records, o.Value("--format", "text"), out, side.get());
  return records.empty() ? kExitNothing : kExitOk;
}

// Fields without a value are left out, so Show can call this for all of them without testing each
// one.
void ShowLine(std::string& out, const char* label, const std::string& value) {
  if (value.empty()) return;
  out += label;
  out += value;
  out += '\n';
}

int Show(const ParsedOptions& o) {
  if (o.operands.size() != 2) throw UsageError("show needs NAME and ID");
  catalog::DatabaseListRecord db = FindDatabase(o.operands[0]);
  OpenForCommand(db, Access::kRead);
  char* end = nullptr;
  long id = std::strtol(o.operands[1].c_str(), &end, 10);
  store::DataFile& cit = catalog::Db().files.cit;
  // All conditions are needed before the number is narrowed to 32 bits: "12x" leaves end at the x,
  // an empty word gives 0, and a number beyond the file fails the last test. That test is strict,
  // so with a record count of 10 the highest ID is 9.
  bool found = end && *end == 0 && id > 0 && id < store::RecordCount(cit);
  if (found) {
    uint8_t bytes[catalog::kCitationRecordLength];
    store::GetRec(cit, static_cast<int32_t>(id), bytes);
    // The file also holds records that are not the main record of a citation; their numbers are
    // answered like ones that do not exist.
    found = catalog::IsMainCitationRecord(bytes);
  }
  if (!found) throw CommandError(kExitNothing, "no citation " + o.operands[1] + " in " + o.operands[0]);
  std::unique_ptr<catalog::SideStore> side = OpenSide(db);
  Output out(o.Value("-o"));
  if (o.Has("--format")) {
    WriteCitations({static_cast<int32_t>(id)}, o.Value("--format"), out, side.get());
    return kExitOk;
  }
  exchange::ExportLoader loader(side.get());
  exchange::ExportCitation c = loader.Load(static_cast<int32_t>(id));
  std::string text;
  ShowLine(text, "Record:    ", std::to_string(c.record));
  ShowLine(text, "Subject:   ", c.subject);
  ShowLine(text, "Title:     ", c.title);
  // Authors in their order, a code without a name in its place.
  size_t unnamed = 0;
  // Merges two lists. The first member of an unnamed author is its place among all authors, and i
  // + unnamed is the place reached so far. With named A and B and an unnamed one at place 1, A is
  // printed at 0, then the unnamed one since 1 + 0 is 1, then B. The loop runs one step past the
  // last name so that unnamed authors at the end are printed too.
  for (size_t i = 0; i <= c.authors.size(); ++i) {
    for (; unnamed < c.unnamed_authors.size() && c.unnamed_authors[unnamed].first == static_cast<int>(i + unnamed);
         ++unnamed)
      ShowLine(text, "Author:    ",
               exchange::UnnamedCodeText(catalog::CodeTableKind::kAuthors, c.unnamed_authors[unnamed].second));
    if (i == c.authors.size()) break;
    const exchange::ExportName& a = c.authors[i];
    ShowLine(text, "Author:    ", exchange::FamilyCommaGiven(a) + (a.orcid.empty() ? "" : " (ORCID " + a.orcid + ")"));
  }
  if (c.unnamed_journal > 0)
    ShowLine(text, "Journal:   ", exchange::UnnamedCodeText(catalog::CodeTableKind::kJournals, c.unnamed_journal));
  // Empty when the citation has neither form of the journal's name, and ShowLine then prints
  // nothing.
  ShowLine(text, "Journal:   ", c.journal_full.empty() ? c.journal : c.journal + " (" + c.journal_full + ")");
  ShowLine(text, "Volume:    ", c.volume);
  ShowLine(text, "Issue:     ", c.issue);
  // A first page of 12 gives "12" when the last page is 0 and "12-19" when it is 19.
  if (c.first_page > 0)
    ShowLine(text,
             "Pages:     ", std::to_string(c.first_page) + (c.last_page > 0 ? "-" + std::to_string(c.last_page) : ""));
  ShowLine(text, "Page text: ", c.pages_text);
  ShowLine(text, "Article:   ", c.article_number);
  if (c.year > 0) ShowLine(text, "Year:      ", std::to_string(c.year));
  ShowLine(text, "Date:      ", c.date);
  if (c.sentinel) ShowLine(text, "Sentinel:  ", "yes");
  for (const std::string& k : c.keywords) ShowLine(text, "Keyword:   ", k);
  for (int16_t code : c.unnamed_keys)
    ShowLine(text, "Keyword:   ", exchange::UnnamedCodeText(catalog::CodeTableKind::kKeys, code));
  ShowLine(text, "Notes:     ", c.notes);
  ShowLine(text, "DOI:       ", c.doi);
  ShowLine(text, "PMID:      ", c.pmid);
  ShowLine(text, "Abstract:  ", c.abstract);
  for (const auto& [tag, value] : c.extra) {
    std::string label = tag + ":";
    // Pads to the 11 characters of the fixed labels above, so values line up: "XX:" gets eight
    // blanks. A longer label is cut to 11.
    label.resize(11, ' ');
    ShowLine(text, label.c_str(), value);
  }
  for (const auto& [tag, value] : c.ris_fields) {
    std::string label = "RIS " + tag + ":";
    label.resize(11, ' ');
    ShowLine(text, label.c_str(), value);
  }
  out.Finish(text);
  return kExitOk;
}

// Prints s and its following siblings, each with its subtree before the next. The budget is shared
// by reference through the whole recursion and drops by one for each subject, so links that form a
// ring end the listing instead of repeating it without end.
void SubjectLines(int32_t s, int depth, bool json, std::string& out, int32_t& budget) {
  bool first = true;
  while (s > 0 && catalog::SubjectInUse(s) && budget-- > 0) {
    catalog::SubjectRecord r = catalog::ReadSubject(s);
    std::string name = catalog::Cp437ToUtf8Text(r.name.view());
    if (json) {
      // The flag belongs to this one list of siblings, since every nested call starts its own;
      // commas thus stand between the members of the same "children" array.
      if (!first) out += ',';
      out += "{\"record\":" + std::to_string(s) + ",\"name\":" + exchange::JsonString(name) + ",\"children\":[";
      if (r.first_child > 0 && depth < catalog::kMaxSubjectLevels)
        SubjectLines(r.first_child, depth + 1, json, out, budget);
      out += "]}";
    } else {
      // Two blanks for each level: a subject directly below a level-1 subject has depth 1 and is
      // indented by two.
      out += std::string(static_cast<size_t>(depth) * 2, ' ') + name + "\n";
      if (r.first_child > 0 && depth < catalog::kMaxSubjectLevels)
        SubjectLines(r.first_child, depth + 1, json, out, budget);
    }
    first = false;
    s = r.next_sibling;
  }
}

int Subjects(const ParsedOptions& o) {
  std::string name = OneOperand(o, "database name");
  std::string format = o.Value("--format", "text");
  if (format != "text" && format != "json") throw UsageError("subjects writes text or json");
  OpenForCommand(FindDatabase(name), Access::kRead);
  catalog::FileGroups& f = catalog::Db().files;
  // The number of records is an upper limit for the subjects a sound tree can list.
  int32_t budget = store::RecordCount(f.sbj);
  std::string out = format == "json" ? "[" : "";
  bool first = true;
  bool any = false;
  // Puts the index back to its start so that the first NextKey gives the first key; the level-1
  // subjects then come in key order, not record order.
  store::ResetIndexPosition(f.snx);
  int32_t n = 0;
  std::string key;
  while (store::NextKey(f.snx, n, key)) {
    // Skipped before the comma is written, so an unused entry leaves no gap in the JSON array.
    if (!catalog::SubjectInUse(n)) continue;
    if (format == "json" && !first) out += ',';
    // Level-1 subjects come one by one from .SNX, each with its subtree.
    catalog::SubjectRecord r = catalog::ReadSubject(n);
    std::string text = catalog::Cp437ToUtf8Text(r.name.view());
    if (format == "json") {
      out += "{\"record\":" + std::to_string(n) + ",\"name\":" + exchange::JsonString(text) + ",\"children\":[";
      // Starts at depth 1 because the level-1 subject has just been written here at depth 0.
      if (r.first_child > 0) SubjectLines(r.first_child, 1, true, out, budget);
      out += "]}";
    } else {
      out += text + "\n";
      if (r.first_child > 0) SubjectLines(r.first_child, 1, false, out, budget);
    }
    first = false;
    any = true;
  }
  if (format == "json") out += "]\n";
  std::fputs(out.c_str(), stdout);
  // An empty tree still prints "[]" in JSON, but the exit code says nothing was found.
  return any ? kExitOk : kExitNothing;
}

int Check(const ParsedOptions& o) {
  std::string name = OneOperand(o, "database name");
  catalog::DatabaseListRecord db = FindDatabase(name);
  bool rebuild = o.Has("--rebuild-indexes");
  // The rebuild takes the directory lock and then an exclusive database lock, as a writing command
  // does. A plain check holds the database lock shared and does not go through OpenForCommand, so
  // it leaves a waiting log where it is.
  if (rebuild) LockDirectoryForCommand();
  if (!catalog::LockDatabaseFiles(db, !rebuild))
    throw CommandError(kExitError, "database " + name + " is in use by another program");
  if (rebuild) {
    platform::OrderlySignalScope signals;  // ends the rebuild between two indexes, never inside one
    std::vector<std::string> lines;
    std::string error;
    bool ok = catalog::RebuildIndexesAfterLog(db, &lines, &error);
    // Printed before the error is thrown, so the user sees how far a failed rebuild came.
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    if (!ok) throw CommandError(kExitError, error);
  }
  // Read after the rebuild, which deals with the log first, so a warning below is about a log that
  // is still there now.
  store::LogContents waiting = store::ReadChangeLog(catalog::DatabaseLogName(db));
  if (waiting.present && waiting.stamps_match)
    std::fprintf(stderr,
                 "quill: a change log of %d changes waits to be replayed: checked as the files will be after it\n",
                 waiting.changes);
  else if (waiting.present)
    std::fprintf(stderr, "quill: a change log waits that does not match the files: checked as they are\n");
  catalog::CheckedCounts counts;
  std::vector<std::string> notices;
  std::vector<std::string> problems = catalog::CheckDatabase(db, &counts, &notices, rebuild);
  for (const std::string& n : notices) std::printf("%s\n", n.c_str());
  std::string note;
  // The word index is checked separately and its problems are added to the same list, so the
  // summary's count and the exit code cover both.
  for (std::string& p : catalog::CheckWordIndex(db, &note)) problems.push_back(std::move(p));
  for (const std::string& p : problems) std::printf("%s\n", p.c_str());
  // Not a problem: the word index is made when it is first used.
  if (!note.empty()) std::fprintf(stderr, "quill: %s\n", note.c_str());
  std::printf("%s\n", catalog::CheckSummary(name, problems.size(), counts).c_str());
  // Problems found give kExitNothing, which a script can tell apart from a check that could not
  // run and threw kExitError.
  return problems.empty() ? kExitOk : kExitNothing;
}

// Lists each copy as the duplicate scan finds it.
class CopyLister : public catalog::DuplicateScanEvents {
 public:
  // Collects lines instead of printing them, so Dups writes them in one piece after the scan. A
  // line holds the copy's record, the first one's record and the subject, separated by tabs.
  void CopyFound(int32_t copy, int32_t original, const catalog::SubjectRecord& s) override {
    text +=
        std::to_string(copy) + "\t" + std::to_string(original) + "\t" + catalog::Cp437ToUtf8Text(s.name.view()) + "\n";
  }
  std::string text;
};

int Dups(const ParsedOptions& o) {
  std::string name = OneOperand(o, "database name");
  bool remove = o.Has("--delete");
  // Only a deletion needs the writer's locks and change log; a plain listing can run beside other
  // readers.
  OpenForCommand(FindDatabase(name), remove ? Access::kWrite : Access::kRead);
  CopyLister lister;
  catalog::DuplicateScanCounts counts =
      catalog::ScanForDuplicates(catalog::DatabaseCitationFiles(), catalog::Db().files.snx, remove, lister);
  std::fputs(lister.text.c_str(), stdout);
  // The deleted count also holds the copies found when nothing is removed, which is why the last
  // word of the line depends on remove.
  std::fprintf(stderr, "%d subjects, %d citations read: %d copies %s\n", counts.subjects, counts.citations,
               counts.deleted, remove ? "deleted" : "found");
  if (counts.memory_short)
    std::fprintf(stderr, "quill: memory ran short in a very large subject; some copies may remain\n");
  if (counts.damaged)
    std::fprintf(stderr, "quill: a subject or citation chain is damaged; nothing beyond it was scanned\n");
  // Copies found count as success, so the exit code answers whether there were any.
  return counts.deleted > 0 ? kExitOk : kExitNothing;
}

// Works in three steps: parse the arguments with the rules of the command, answer --help, run the
// command. A new command needs an entry in the rules, in kHelp and in the calls at the end.
int Dispatch(const std::string& command, const std::vector<std::string>& args) {
  std::vector<OptionRule> help_only = {{"--help", false, false}};
  // Takes the rules by value, so the addition of --help stays with this copy.
  auto with_help = [](std::vector<OptionRule> rules) {
    rules.push_back({"--help", false, false});
    return rules;
  };
  ParsedOptions o;
  if (command == "init") {
    o = ParseOptions(args, help_only);
  } else if (command == "new") {
    o = ParseOptions(args, with_help({{"--drive", true, false}}));
  } else if (command == "databases" || command == "subjects") {
    o = ParseOptions(args, with_help({{"--format", true, false}}));
  } else if (command == "import") {
    o = ParseOptions(args, with_help({{"--subject", true, false}}));
  } else if (command == "search" || command == "export") {
    o = ParseOptions(args, CriteriaRules());
  } else if (command == "show") {
    o = ParseOptions(args, with_help({{"--format", true, false}, {"-o", true, false}}));
  } else if (command == "check") {
    o = ParseOptions(args, with_help({{"--rebuild-indexes", false, false}}));
  } else if (command == "dups") {
    o = ParseOptions(args, with_help({{"--delete", false, false}}));
  } else {
    throw UsageError("unknown command " + command);
  }
  // Comes after parsing but before the command looks at its operands, so "quill show --help" works
  // without a database or an ID. An unknown option beside --help is still an error.
  if (o.Has("--help")) {
    for (const CommandHelp& h : kHelp) {
      if (command != h.name) continue;
      if (h.text) {
        std::fputs(h.text, stdout);
      } else {
        std::printf("usage: quill %s NAME [CRITERIA]%s\n", command.c_str(),
                    command == "export" ? " --format FORMAT [-o FILE]" : " [--format FORMAT] [-o FILE]");
        std::printf("  %s\n", command == "export"
                                  ? "Writes the matching citations (every citation without a criterion)."
                                  : "Lists the matching citations, one line each by default.");
        std::fputs(kCriteriaHelp, stdout);
        std::fputs("  -o FILE            write to FILE instead of standard output\n", stdout);
      }
    }
    return kExitOk;
  }
  if (command == "init") return Init(o);
  if (command == "new") return New(o);
  if (command == "databases") return Databases(o);
  if (command == "import") return Import(o);
  if (command == "search") return Search(o, false);
  if (command == "export") return Search(o, true);
  if (command == "show") return Show(o);
  if (command == "subjects") return Subjects(o);
  if (command == "dups") return Dups(o);
  // Only check is left here, as an unknown command has already thrown above.
  return Check(o);
}

}  // namespace

// Runs the whole program: options before the command word are handled here and may end the run at
// once, before any state is set up. From the resets onward control goes through CloseForCommand
// for each of the exceptions caught below.
int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string dir;
  size_t i = 0;
  // Stops at the first word without a dash, which is the command; options after it belong to the
  // command.
  while (i < args.size() && !args[i].empty() && args[i][0] == '-') {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (args[i] == "--version") {
      std::puts(kVersion);
      return kExitOk;
    }
    // Takes two words, and the last -C wins. As the final word it has no directory and falls
    // through to the unknown-option message.
    if (args[i] == "-C" && i + 1 < args.size()) {
      dir = args[i + 1];
      i += 2;
      continue;
    }
    std::fprintf(stderr, "quill: unknown option %s\n%s", args[i].c_str(), kUsage);
    return kExitError;
  }
  // Without a command the usage goes to standard error with an error code, while --help prints it
  // to standard output and succeeds.
  if (i >= args.size()) {
    std::fputs(kUsage, stderr);
    return kExitError;
  }
  std::string command = args[i];
  std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());

  platform::ResetMachine(nullptr);
  store::ResetStore();
  catalog::ResetDatabase();
  store::InstallFatalReportHook(&store::CommandLineReport);
  // Set after ResetMachine, so the reset cannot undo it, and before Dispatch, so DBList is looked
  // for in this directory.
  if (!dir.empty()) platform::M().current_dir = dir;

  int code = kExitOk;
  // Stays true after a usage or command error: what was done before it is closed in the regular
  // way.
  bool write_back = true;
  try {
    code = Dispatch(command, rest);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quill %s: %s\nRun 'quill %s --help' for its usage.\n", command.c_str(), e.what(),
                 command.c_str());
    code = kExitError;
  } catch (const CommandError& e) {
    std::fprintf(stderr, "quill: %s\n", e.what());
    code = e.code;
  } catch (const platform::ProgramExit& e) {
    // A signal ends a rebuild of the indexes between two of them; otherwise
    // the store's report has written KEYSTORE.ERR and its line on standard error.
    if (e.close_database)
      std::fprintf(stderr, "quill: stopped by a signal; every index is whole (the old ones kept as .bak)\n");
    // A program exit with code 0 still means the command did not finish, so it becomes an error
    // code.
    code = e.code == 0 ? kExitError : e.code;
    // After such a stop the state in memory may be half changed, so the open groups are not
    // written back.
    write_back = false;
  }
  // Also reached by commands that opened no database; for init and new this is where the directory
  // lock is released.
  CloseForCommand(write_back);
  return code;
}

}  // namespace quill
