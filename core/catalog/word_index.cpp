#include "core/catalog/word_index.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>

#include "core/catalog/database.h"
#include "core/catalog/database_files.h"
#include "core/catalog/side_store.h"
#include "core/catalog/text_convert.h"
#include "core/platform/dos_names.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/store/change_log.h"

namespace catalog {

namespace {

namespace le = platform::le;
namespace co = continuation_offset;

// Written into the stamp: a change of what a document holds makes every
// older index out of date.
constexpr std::string_view kDocumentVersion = "words 2";

constexpr const char* kCreateSql =
    "CREATE VIRTUAL TABLE IF NOT EXISTS word_index USING fts5("
    "title, author, journal, keyword, notes, abstract, mesh, "
    "tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3');"
    "CREATE TABLE IF NOT EXISTS word_index_stamp (id INTEGER PRIMARY KEY CHECK (id = 1), stamp TEXT NOT NULL);";

constexpr std::array<std::string_view, kWordFieldCount> kColumnNames = {"title", "author",   "journal", "keyword",
                                                                        "notes", "abstract", "mesh"};

// Weights of the columns for the ranking: a word of the title says more about
// a citation than a word of its abstract.
constexpr const char* kRankedSql =
    "SELECT rowid FROM word_index WHERE word_index MATCH ?1 "
    "ORDER BY bm25(word_index, 10.0, 4.0, 2.0, 5.0, 2.0, 1.0, 3.0), rowid";
// The record numbers of the matches are gathered inside the statement by
// kCollectFunction into the vector bound to ?2, so that the statement steps
// once instead of once per match (each step and column read costs about as
// much as the match itself finding the row). FTS5 gives rowid order itself
// when no other order is asked for: no sorting step.
constexpr const char* kCollectFunction = "quill_collect_rowids";
constexpr const char* kCollectPointerType = "quill_rowids";
constexpr const char* kMatchSql = "SELECT quill_collect_rowids(rowid, ?2) FROM word_index WHERE word_index MATCH ?1";
constexpr const char* kDeleteSql = "DELETE FROM word_index WHERE rowid = ?1";
constexpr const char* kInsertSql =
    "INSERT INTO word_index (rowid, title, author, journal, keyword, notes, abstract, mesh) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

// ---------------------------------------------------------------- folding

struct Folding {
  std::unique_ptr<icu::Transliterator> to_ascii;
  bool failed = false;
};

Folding& Fold() {
  static Folding folding;  // immutable once made; shared by every run
  if (!folding.to_ascii && !folding.failed) {
    UErrorCode status = U_ZERO_ERROR;
    folding.to_ascii.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
      folding.to_ascii.reset();
      folding.failed = true;
    }
  }
  return folding;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// As Cp437ToUtf8Text, with the blanks of a fixed field (NUL and 255) as spaces.
std::string Cp437Text(std::string_view cp437) {
  std::string blanked(cp437);
  std::replace_if(
      blanked.begin(), blanked.end(), [](char c) { return c == '\0' || c == '\xFF'; }, ' ');
  return Cp437ToUtf8Text(blanked);
}

// ---------------------------------------------------------------- statements

struct Statement {
  sqlite3_stmt* st = nullptr;
  explicit Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
  ~Statement() { sqlite3_finalize(st); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return st != nullptr; }
};

bool Exec(sqlite3* db, const char* sql, std::string* error = nullptr) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK && error) *error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

// ---------------------------------------------------------------- files

// The records of one data file, read from the host file (never through the
// store): whole into memory for a build, or one record at a time.
class RecordSource {
 public:
  bool Open(const std::string& host, int record_length, bool whole) {
    store::WriteBackChanges();  // the committed changes the store holds go to the files first
    length_ = record_length;
    fd_ = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return false;
    count_ = static_cast<int32_t>(st.st_size / record_length);
    if (whole) {
      bytes_.resize(static_cast<size_t>(count_) * static_cast<size_t>(record_length));
      size_t done = 0;
      while (done < bytes_.size()) {
        ssize_t got = pread(fd_, bytes_.data() + done, bytes_.size() - done, static_cast<off_t>(done));
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
      }
      whole_ = true;
    }
    return true;
  }
  ~RecordSource() {
    if (fd_ >= 0) ::close(fd_);
  }
  int32_t count() const { return count_; }
  // Record n (1 .. count - 1) into out; false when it is not in the file.
  bool Get(int32_t n, uint8_t* out) const {
    if (n <= 0 || n >= count_) return false;
    size_t at = static_cast<size_t>(n) * static_cast<size_t>(length_);
    if (whole_) {
      std::copy_n(bytes_.data() + at, length_, out);
      return true;
    }
    return pread(fd_, out, static_cast<size_t>(length_), static_cast<off_t>(at)) == length_;
  }

 private:
  int fd_ = -1;
  int length_ = 0;
  int32_t count_ = 0;
  bool whole_ = false;
  std::vector<uint8_t> bytes_;
};

// The host paths of the files whose words the index holds.
struct SourcePaths {
  std::string cit, au, jnl, key;

  static constexpr std::array<DatabaseFile, 4> kStampedFiles = {DatabaseFile::kCit, DatabaseFile::kAu,
                                                                DatabaseFile::kJnl, DatabaseFile::kKey};
  std::string& Of(DatabaseFile f) {
    return f == DatabaseFile::kCit ? cit : f == DatabaseFile::kAu ? au : f == DatabaseFile::kJnl ? jnl : key;
  }
  static SourcePaths Of(const DatabaseListRecord& db) {
    SourcePaths p;
    for (DatabaseFile f : kStampedFiles) platform::ResolveDosName(DatabaseFileName(db, f), &p.Of(f));
    return p;
  }
  // The files named stem + extension in the folder, in any case (as a
  // replay of the change log knows them).
  static SourcePaths InFolder(const std::string& folder, const std::string& stem) {
    SourcePaths p;
    for (DatabaseFile f : kStampedFiles) {
      const std::string name = stem + std::string(FileEntry(f).extension);
      std::string found;
      p.Of(f) = folder + "/" + (platform::MatchCaseBlind(folder, name, &found) ? found : name);
    }
    return p;
  }
};

// The files whose words the index holds, and the names of the codes they use.
struct WordSources {
  RecordSource cit, au, jnl, key;
  // Code -> name, read whole for a build; empty when looked up record by record.
  std::map<int16_t, std::string> authors, journals, keywords;
  bool whole = false;

  bool Open(const DatabaseListRecord& db, bool read_whole) { return Open(SourcePaths::Of(db), read_whole); }
  bool Open(const SourcePaths& paths, bool read_whole) {
    whole = read_whole;
    if (!cit.Open(paths.cit, kCitationRecordLength, whole)) return false;
    if (!au.Open(paths.au, kAuthorRecordLength, whole)) return false;
    if (!jnl.Open(paths.jnl, kJournalRecordLength, whole)) return false;
    if (!key.Open(paths.key, kKeyRecordLength, whole)) return false;
    if (whole) {
      for (CodeTableKind t : {CodeTableKind::kAuthors, CodeTableKind::kJournals, CodeTableKind::kKeys}) {
        const RecordSource& src = Source(t);
        std::vector<uint8_t> buf(static_cast<size_t>(RecordLength(t)));
        for (int32_t n = 1; n < src.count(); ++n) {
          int16_t code = 0;
          std::string name;
          if (src.Get(n, buf.data()) && Decode(t, buf.data(), code, name)) Names(t).emplace(code, name);
        }
      }
    }
    return true;
  }

  const RecordSource& Source(CodeTableKind t) const {
    return t == CodeTableKind::kAuthors ? au : t == CodeTableKind::kJournals ? jnl : key;
  }
  std::map<int16_t, std::string>& Names(CodeTableKind t) {
    return t == CodeTableKind::kAuthors ? authors : t == CodeTableKind::kJournals ? journals : keywords;
  }
  static int RecordLength(CodeTableKind t) { return CodeRecordLength(t); }
  // The code and the words of an entry record in use.
  static bool Decode(CodeTableKind t, const uint8_t* bytes, int16_t& code, std::string& name) {
    if (!IsRecordInUse(bytes)) return false;
    CodeEntry e = LoadCodeEntry(t, bytes);
    code = e.code;
    name = t == CodeTableKind::kJournals ? e.name + " " + e.full_name : e.name;
    return code > 0;
  }

  // The words of a code (code page 437); empty when no entry has it.
  std::string Name(CodeTableKind t, int16_t code) {
    if (code <= 0) return {};
    if (whole) {
      auto it = Names(t).find(code);
      return it == Names(t).end() ? std::string() : it->second;
    }
    // The tables never free a record: an entry's code is its record number
    // + 1. Files that break the rule are searched through.
    const RecordSource& src = Source(t);
    std::vector<uint8_t> buf(static_cast<size_t>(RecordLength(t)));
    int16_t found = 0;
    std::string name;
    if (src.Get(code - 1, buf.data()) && Decode(t, buf.data(), found, name) && found == code) return name;
    for (int32_t n = 1; n < src.count(); ++n) {
      if (src.Get(n, buf.data()) && Decode(t, buf.data(), found, name) && found == code) return name;
    }
    return {};
  }
};

void AppendWords(std::string& to, std::string_view words) {
  while (!words.empty() && words.back() == ' ') words.remove_suffix(1);
  if (words.empty()) return;
  if (!to.empty()) to += " ; ";
  to += words;
}

// The record of a continuation chain at n when it is of the kind and links
// back to `back`.
bool ChainRecord(const RecordSource& cit, int32_t n, uint8_t kind, int32_t back, ContinuationRecord& r) {
  uint8_t buf[kCitationRecordLength];
  if (!cit.Get(n, buf)) return false;
  if (buf[co::kKind] != kind || le::GetI32(buf + co::kBackLink) != back) return false;
  r.Load(buf);
  return true;
}

void AppendAll(std::string& to, const std::vector<std::string>& words) {
  for (const std::string& w : words) AppendWords(to, w);
}

// The document of citation n, or nothing when n is not a main record. The
// side store's words of it are added when its row agrees with the record.
std::optional<WordDocument> DocumentOf(WordSources& src, int32_t n, SideStore* side) {
  uint8_t buf[kCitationRecordLength];
  if (!src.cit.Get(n, buf) || !IsMainCitationRecord(buf)) return std::nullopt;
  CitationRecord rec;
  rec.Load(buf);
  std::array<std::string, kWordFieldCount> text;  // code page 437 until folded
  std::string& title = text[static_cast<int>(WordField::kTitle)];
  title = rec.title.str();
  int32_t back = n;
  int32_t link = rec.first_title_continuation;
  ContinuationRecord cont;
  for (int i = 0; i < kMaxTitleContinuations && link != 0; ++i) {
    if (!ChainRecord(src.cit, link, kKindTitleContinuation, back, cont)) break;
    AppendWords(title, cont.text.view());
    back = link;
    link = cont.next_link;
  }
  std::string notes;
  back = n;
  link = rec.first_notes;
  for (int i = 0; i < kMaxNotesRecords && link != 0; ++i) {
    if (!ChainRecord(src.cit, link, kKindNotes, back, cont)) break;
    notes += cont.text.view();
    back = link;
    link = cont.next_link;
  }
  notes = notes.substr(0, std::min(notes.find(static_cast<char>(kNotesEnd)), static_cast<size_t>(kNotesLength)));
  text[static_cast<int>(WordField::kNotes)] = notes;

  std::string& authors = text[static_cast<int>(WordField::kAuthor)];
  AppendWords(authors, src.Name(CodeTableKind::kAuthors, rec.author1));
  AppendWords(authors, src.Name(CodeTableKind::kAuthors, rec.author2));
  if (rec.other_authors != 0 && src.cit.Get(rec.other_authors, buf) && buf[0] == kKindOtherAuthors &&
      le::GetI32(buf + other_authors_offset::kMainRecord) == n) {
    OtherAuthorsRecord others;
    others.Load(buf);
    for (int16_t c : others.authors.codes) AppendWords(authors, src.Name(CodeTableKind::kAuthors, c));
  }
  text[static_cast<int>(WordField::kJournal)] = src.Name(CodeTableKind::kJournals, rec.journal);
  for (int16_t c : rec.keywords)
    AppendWords(text[static_cast<int>(WordField::kKeyword)], src.Name(CodeTableKind::kKeys, c));

  WordDocument doc;
  for (size_t i = 0; i < doc.columns.size(); ++i) doc.columns[i] = Cp437Text(text[i]);
  if (side) {
    if (std::optional<SideRecord> more = side->Load(n, rec)) {
      auto column = [&](WordField f) -> std::string& { return doc.columns[static_cast<size_t>(f)]; };
      for (const SideAuthor& a : more->authors) AppendWords(column(WordField::kAuthor), a.full_name);
      AppendWords(column(WordField::kJournal), more->journal_title);
      AppendAll(column(WordField::kKeyword), more->keywords);
      AppendWords(column(WordField::kAbstract), more->abstract_text);
      AppendAll(column(WordField::kMesh), more->mesh);
    }
  }
  for (std::string& c : doc.columns) c = FoldWords(c);
  return doc;
}

// Whether citation record r uses the code of the table.
bool UsesCode(const RecordSource& cit, int32_t n, const CitationRecord& r, CodeTableKind t, int16_t code) {
  if (t == CodeTableKind::kJournals) return r.journal == code;
  if (t == CodeTableKind::kKeys) return std::find(r.keywords.begin(), r.keywords.end(), code) != r.keywords.end();
  if (r.author1 == code || r.author2 == code) return true;
  uint8_t buf[kCitationRecordLength];
  if (r.other_authors == 0 || !cit.Get(r.other_authors, buf) || buf[0] != kKindOtherAuthors ||
      le::GetI32(buf + other_authors_offset::kMainRecord) != n)
    return false;
  OtherAuthorsRecord others;
  others.Load(buf);
  return std::find(others.authors.codes.begin(), others.authors.codes.end(), code) != others.authors.codes.end();
}

// ---------------------------------------------------------------- stamp

uint32_t Checksum(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

std::string StampOf(SourcePaths paths) {
  store::WriteBackChanges();  // the stamp is of the files with every committed change in them
  std::string stamp(kDocumentVersion);
  for (DatabaseFile f : SourcePaths::kStampedFiles) {
    const std::string& host = paths.Of(f);
    struct stat st {};
    uint8_t header[14] = {};
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      stamp += "; missing";
      continue;
    }
    ssize_t got = pread(fd, header, sizeof header, 0);
    ::close(fd);
    char part[128];
    std::snprintf(part, sizeof part, "; %s %lld %lld.%09ld %08x", std::string(FileEntry(f).extension).c_str(),
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long>(st.st_mtim.tv_nsec), Checksum(header, got > 0 ? static_cast<size_t>(got) : 0));
    stamp += part;
  }
  return stamp;
}

// The stamp a query of one row and one column reads (the stored one or the
// one before it).
std::optional<std::string> ReadStamp(sqlite3* db, const char* select_sql) {
  Statement st(db, select_sql);
  if (!st || sqlite3_step(st.st) != SQLITE_ROW) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st.st, 0)));
}

std::optional<std::string> StoredStamp(sqlite3* db) {
  return ReadStamp(db, "SELECT stamp FROM word_index_stamp WHERE id = 1");
}

std::string StampOf(const DatabaseListRecord& db) { return StampOf(SourcePaths::Of(db)); }

// Runs an insert of the stamp as ?1.
bool PutStamp(sqlite3* db, const char* insert_sql, const std::string& stamp) {
  Statement st(db, insert_sql);
  if (!st) return false;
  sqlite3_bind_text(st.st, 1, stamp.data(), static_cast<int>(stamp.size()), SQLITE_TRANSIENT);
  return sqlite3_step(st.st) == SQLITE_DONE;
}

bool WriteStamp(sqlite3* db, const std::string& stamp) {
  return PutStamp(db, "INSERT OR REPLACE INTO word_index_stamp (id, stamp) VALUES (1, ?1)", stamp);
}

// ---------------------------------------------------------------- query parser

struct Token {
  enum Kind { kWord, kPhrase, kOpen, kClose, kAnd, kOr, kNot, kField } kind;
  std::string text;  // the words (folded), or the column of a field prefix
  bool prefix = false;
};

bool HasWordCharacter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 128 || std::isalnum(b);
  });
}

std::optional<std::string> ColumnOfField(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::map<std::string, std::string, std::less<>> kFields = {
      {"title", "title"},     {"author", "author"},     {"authors", "author"}, {"journal", "journal"},
      {"keyword", "keyword"}, {"keywords", "keyword"},  {"key", "keyword"},    {"notes", "notes"},
      {"note", "notes"},      {"abstract", "abstract"}, {"mesh", "mesh"}};
  auto it = kFields.find(name);
  if (it == kFields.end()) return std::nullopt;
  return it->second;
}

bool Tokenize(std::string_view q, std::vector<Token>& out, std::string& error) {
  size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < q.size()) {
    char c = q[i];
    if (space(c)) {
      ++i;
    } else if (c == '(' || c == ')') {
      out.push_back({c == '(' ? Token::kOpen : Token::kClose, {}, false});
      ++i;
    } else if (c == '"') {
      size_t end = q.find('"', i + 1);
      if (end == std::string_view::npos) {
        error = "A phrase is not closed: add the closing \"";
        return false;
      }
      std::string words(q.substr(i + 1, end - i - 1));
      i = end + 1;
      bool prefix = i < q.size() && q[i] == '*';
      if (prefix) ++i;
      if (HasWordCharacter(words)) out.push_back({Token::kPhrase, FoldWords(words), prefix});
    } else if (c == '*') {
      error = "A * must follow a word, as in leuk*";
      return false;
    } else {
      size_t end = i;
      while (end < q.size() && !space(q[end]) && q[end] != '(' && q[end] != ')' && q[end] != '"') ++end;
      std::string word(q.substr(i, end - i));
      i = end;
      size_t colon = word.find(':');
      if (colon != std::string::npos && colon > 0) {
        std::string name = word.substr(0, colon);
        bool letters = std::all_of(name.begin(), name.end(), [](unsigned char ch) { return std::isalpha(ch); });
        if (std::optional<std::string> column = ColumnOfField(name)) {
          out.push_back({Token::kField, *column, false});
          word = word.substr(colon + 1);
        } else if (letters) {
          error = "Unknown field " + name + ": use title: author: journal: keyword: notes: abstract: or mesh:";
          return false;
        }
      }
      if (word.empty()) continue;
      if (word == "AND" || word == "OR" || word == "NOT") {
        out.push_back({word == "AND" ? Token::kAnd : word == "OR" ? Token::kOr : Token::kNot, {}, false});
        continue;
      }
      bool prefix = word.back() == '*';
      if (prefix) word.pop_back();
      if (word.find('*') != std::string::npos) {
        error = "A * may only end a word, as in leuk*";
        return false;
      }
      if (HasWordCharacter(word))
        out.push_back({Token::kWord, FoldWords(word), prefix});
      else if (prefix)
        return (error = "A * must follow a word, as in leuk*"), false;
    }
  }
  return true;
}

std::string Quoted(std::string_view words) {
  std::string out = "\"";
  for (char c : words) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// expr := and (OR and)* ; and := not ([AND] not)* ; not := unary (NOT unary)* ;
// unary := [field] primary ; primary := word | phrase | ( expr )
class Parser {
 public:
  Parser(const std::vector<Token>& t, std::string& error) : t_(t), error_(error) {}

  bool Parse(std::string& out) {
    if (t_.empty()) return Fail("Type one or more words to search for");
    if (!Expr(out)) return false;
    if (pos_ < t_.size())
      return Fail(t_[pos_].kind == Token::kClose ? "A ) has no ( before it" : "The query cannot be read");
    return true;
  }

 private:
  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool At(Token::Kind k) const { return pos_ < t_.size() && t_[pos_].kind == k; }
  bool StartsOperand() const { return At(Token::kWord) || At(Token::kPhrase) || At(Token::kOpen) || At(Token::kField); }

  bool Expr(std::string& out) {
    if (At(Token::kOr)) return Fail("OR needs words on both sides, as in mouse OR rat");
    std::string left;
    if (!And(left)) return false;
    while (At(Token::kOr)) {
      ++pos_;
      if (!StartsOperand()) return Fail("OR needs words on both sides, as in mouse OR rat");
      std::string right;
      if (!And(right)) return false;
      left = "(" + left + " OR " + right + ")";
    }
    out = left;
    return true;
  }

  bool And(std::string& out) {
    std::string left;
    if (!Not(left)) return false;
    for (;;) {
      if (At(Token::kAnd)) {
        ++pos_;
        if (!StartsOperand()) return Fail("AND needs words on both sides, as in mouse AND liver");
      } else if (!StartsOperand()) {
        break;
      }
      std::string right;
      if (!Not(right)) return false;
      left = "(" + left + " AND " + right + ")";
    }
    out = left;
    return true;
  }

  bool Not(std::string& out) {
    if (At(Token::kNot)) return Fail("NOT needs words before it, as in leukemia NOT mouse");
    if (At(Token::kAnd)) return Fail("AND needs words on both sides, as in mouse AND liver");
    std::string left;
    if (!Unary(left)) return false;
    while (At(Token::kNot)) {
      ++pos_;
      if (!StartsOperand()) return Fail("NOT needs words after it, as in leukemia NOT mouse");
      std::string right;
      if (!Unary(right)) return false;
      left = "(" + left + " NOT " + right + ")";
    }
    out = left;
    return true;
  }

  bool Unary(std::string& out) {
    if (At(Token::kField)) {
      std::string column = t_[pos_++].text;
      if (in_field_) return Fail("A field cannot hold another field");
      if (!At(Token::kWord) && !At(Token::kPhrase) && !At(Token::kOpen))
        return Fail(column + ": needs a word after it, as in " + column + ":word");
      in_field_ = true;
      std::string inner;
      bool ok = Primary(inner);
      in_field_ = false;
      if (!ok) return false;
      out = column + " : (" + inner + ")";
      return true;
    }
    return Primary(out);
  }

  bool Primary(std::string& out) {
    if (At(Token::kWord) || At(Token::kPhrase)) {
      const Token& t = t_[pos_++];
      out = Quoted(t.text) + (t.prefix ? " *" : "");
      return true;
    }
    if (At(Token::kOpen)) {
      ++pos_;
      if (At(Token::kClose)) return Fail("A ( ) holds no words");
      if (!Expr(out)) return false;
      if (!At(Token::kClose)) return Fail("A ( is not closed: add the closing )");
      ++pos_;
      out = "(" + out + ")";
      return true;
    }
    if (At(Token::kClose)) return Fail("A ) has no ( before it");
    return Fail("The query cannot be read");
  }

  const std::vector<Token>& t_;
  std::string& error_;
  size_t pos_ = 0;
  bool in_field_ = false;
};

// ---------------------------------------------------------------- state

// Beside the index, for keeping it in step: the citations to index again
// (filled by the side store's triggers whenever a side row changes, whoever
// changes it, and by a replay of the change log), and the stamp before the
// last one (what the change log's entries of a checkpoint that was cut off
// name). Triggers see a row of the citation table made, changed or deleted,
// and an author or term row changed or deleted (this system writes those
// only with their citation row).
constexpr const char* kUpdateTablesSql =
    "CREATE TABLE IF NOT EXISTS word_index_pending (record INTEGER PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS word_index_previous (id INTEGER PRIMARY KEY CHECK (id = 1), stamp TEXT NOT NULL);"
    "CREATE TRIGGER IF NOT EXISTS word_citation_made AFTER INSERT ON citation BEGIN "
    "INSERT OR IGNORE INTO word_index_pending (record) VALUES (NEW.record); END;"
    "CREATE TRIGGER IF NOT EXISTS word_citation_changed AFTER UPDATE ON citation BEGIN "
    "INSERT OR IGNORE INTO word_index_pending (record) VALUES (OLD.record), (NEW.record); END;"
    "CREATE TRIGGER IF NOT EXISTS word_citation_deleted AFTER DELETE ON citation BEGIN "
    "INSERT OR IGNORE INTO word_index_pending (record) VALUES (OLD.record); END;"
    "CREATE TRIGGER IF NOT EXISTS word_author_changed AFTER UPDATE ON author BEGIN "
    "INSERT OR IGNORE INTO word_index_pending (record) SELECT record FROM citation "
    "WHERE id IN (OLD.citation, NEW.citation); END;"
    "CREATE TRIGGER IF NOT EXISTS word_author_deleted AFTER DELETE ON author BEGIN "
    "INSERT OR IGNORE INTO word_index_pending (record) SELECT record FROM citation WHERE id = OLD.citation; END;"
    "CREATE TRIGGER IF NOT EXISTS word_term_changed AFTER UPDATE ON term BEGIN "
    "INSERT OR IGNORE INTO word_index_pending (record) SELECT record FROM citation "
    "WHERE id IN (OLD.citation, NEW.citation); END;"
    "CREATE TRIGGER IF NOT EXISTS word_term_deleted AFTER DELETE ON term BEGIN "
    "INSERT OR IGNORE INTO word_index_pending (record) SELECT record FROM citation WHERE id = OLD.citation; END;";

// A change log entry of the index: the citations a change wrote or deleted,
// for the index to take again; the side store's file name (in the log's
// folder) and the stamp the index held when the change was made.
constexpr uint16_t kWordLogEntry = 2;

void PutText(std::string& out, std::string_view text) {
  uint8_t n[4];
  le::PutU32(n, static_cast<uint32_t>(text.size()));
  out.append(reinterpret_cast<const char*>(n), sizeof n);
  out.append(text);
}

std::string EncodeWordEntry(std::string_view side_name, std::string_view stamp, const std::vector<int32_t>& records) {
  std::string out;
  PutText(out, side_name);
  PutText(out, stamp);
  for (int32_t n : records) {
    uint8_t b[4];
    le::PutI32(b, n);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  return out;
}

bool DecodeWordEntry(std::string_view in, std::string& side_name, std::string& stamp, std::vector<int32_t>& records) {
  auto text = [&](std::string& out) {
    if (in.size() < 4) return false;
    uint32_t n = le::GetU32(reinterpret_cast<const uint8_t*>(in.data()));
    in.remove_prefix(4);
    if (in.size() < n) return false;
    out.assign(in.substr(0, n));
    in.remove_prefix(n);
    return true;
  };
  if (!text(side_name) || !text(stamp) || in.size() % 4 != 0) return false;
  for (; !in.empty(); in.remove_prefix(4)) records.push_back(le::GetI32(reinterpret_cast<const uint8_t*>(in.data())));
  return true;
}

// The index of the database in use: the side store it lives in (whose
// connection the import writes its side rows through), whether it is in
// step with the files, and what is still to be written to it.
struct WordIndexState {
  std::unique_ptr<SideStore> side;
  sqlite3* db = nullptr;  // the side store's connection
  std::unique_ptr<WordMatcher> matcher;
  std::unique_ptr<Statement> marked;  // kMarkedSql, prepared once: every search reads the marks
  DatabaseListRecord database;
  std::string side_name;      // file name of the side store, as the log's entries name it
  SourcePaths sources;        // host paths of the files the index holds, found once (each search stamps them)
  std::string log_host;       // host path of the database's change log
  std::string stamp;          // the stored stamp, named by the log's entries
  std::set<int32_t> pending;  // citations changed since the index was last written
  bool in_step = false;
  bool database_open = false;  // OpenWordIndex was called for the database
  bool closing = false;        // closed: written at the next checkpoint, then closed
  std::string error;           // why the index could not be opened
  // A replay of the change log whose entries the index was in step with:
  // the side store's path and the folder of its files.
  std::string replayed_side, replayed_folder;
};

WordIndexState& State() {
  static WordIndexState state;
  return state;
}

std::optional<std::string> StoredPrevious(sqlite3* db) {
  return ReadStamp(db, "SELECT stamp FROM word_index_previous WHERE id = 1");
}

// The citations the side store's triggers (or a replay) marked.
constexpr const char* kMarkedSql = "SELECT record FROM word_index_pending";

std::vector<int32_t> MarkedRecords(Statement& st) {
  std::vector<int32_t> records;
  while (st && sqlite3_step(st.st) == SQLITE_ROW)
    records.push_back(static_cast<int32_t>(sqlite3_column_int64(st.st, 0)));
  if (st) sqlite3_reset(st.st);
  return records;
}

std::vector<int32_t> MarkedRecords(sqlite3* db) {
  Statement st(db, kMarkedSql);
  return MarkedRecords(st);
}

// Writes the new stamp (the old one kept as the previous) and forgets the
// marked citations; within the caller's transaction. The tables of the
// marks and of the stamp before are made first unless tables_made (the
// connection made them already).
bool Restamp(sqlite3* db, const std::string& old_stamp, const std::string& stamp, bool tables_made = false) {
  if ((!tables_made && !Exec(db, kUpdateTablesSql)) || !Exec(db, "DELETE FROM word_index_pending")) return false;
  if (!old_stamp.empty() && old_stamp != stamp &&
      !PutStamp(db, "INSERT OR REPLACE INTO word_index_previous (id, stamp) VALUES (1, ?1)", old_stamp))
    return false;
  return WriteStamp(db, stamp);
}

// The side store of the database with the index's tables; null (and the
// error) when it cannot be opened.
std::unique_ptr<SideStore> OpenStore(const DatabaseListRecord& database, bool create, std::string& error) {
  std::unique_ptr<SideStore> side = SideStore::Open(database, create, &error);
  // The index's pages are read through a memory map and a page cache large
  // enough for the posting lists of common words.
  if (side) Exec(side->Connection(), "PRAGMA cache_size = -16000; PRAGMA mmap_size = 268435456");
  return side;
}

// The step of kCollectFunction: appends the row id to the vector passed as a
// pointer of kCollectPointerType (nothing for any other value).
void CollectRowid(sqlite3_context* context, int, sqlite3_value** values) {
  auto* records = static_cast<std::vector<int32_t>*>(sqlite3_value_pointer(values[1], kCollectPointerType));
  if (!records) return;
  try {
    records->push_back(static_cast<int32_t>(sqlite3_value_int64(values[0])));
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  }
}

void CollectDone(sqlite3_context* context) { sqlite3_result_null(context); }

// Binds and runs the prepared insert for citation n (texts folded).
bool InsertDocument(sqlite3_stmt* insert, int32_t n, const WordDocument& doc) {
  sqlite3_bind_int64(insert, 1, n);
  std::array<std::string, kWordFieldCount> folded;
  for (size_t i = 0; i < folded.size(); ++i) {
    folded[i] = FoldWords(doc.columns[i]);
    sqlite3_bind_text(insert, static_cast<int>(i) + 2, folded[i].data(), static_cast<int>(folded[i].size()),
                      SQLITE_STATIC);
  }
  int rc = sqlite3_step(insert);
  sqlite3_reset(insert);
  return rc == SQLITE_DONE;
}

// Runs the prepared delete for citation n.
bool RemoveDocument(sqlite3_stmt* remove, int32_t n) {
  sqlite3_bind_int64(remove, 1, n);
  int rc = sqlite3_step(remove);
  sqlite3_reset(remove);
  return rc == SQLITE_DONE;
}

// Indexes the citations again from the files (and the side rows, queued
// ones included), within the caller's transaction.
bool IndexAgain(sqlite3* db, WordSources& src, SideStore* side, const std::set<int32_t>& records) {
  // One pair of statements for all of them.
  Statement insert(db, kInsertSql);
  Statement remove(db, kDeleteSql);
  if (!insert || !remove) return false;
  for (int32_t n : records) {
    if (!RemoveDocument(remove.st, n)) return false;
    if (std::optional<WordDocument> doc = DocumentOf(src, n, side))
      if (!InsertDocument(insert.st, n, *doc)) return false;
  }
  return true;
}

// The files hold every committed change: a checkpoint of the store's log
// has written them there (or no log is open).
bool FilesCurrent() {
  store::CommitPending();
  if (!store::ChangeLogOpen()) return true;
  if (store::InChange()) return false;
  store::Checkpoint();
  return true;
}

// Marks the index out of date for good: the next open builds it anew.
void GiveUp(WordIndexState& s) {
  Exec(s.db, "DELETE FROM word_index_stamp");
  s.stamp.clear();
  s.pending.clear();
  s.in_step = false;
}

// Writes the queued side rows, the documents of the changed citations and
// the stamp of the files in one transaction. The files must hold every
// committed change (a checkpoint, or no log). False only when side rows
// could not be written; an index that cannot be written is given up (built
// anew on first use).
bool WriteDown(WordIndexState& s) {
  if (!s.side) return true;
  if (!s.in_step) return s.side->Flush();
  std::set<int32_t> records = std::move(s.pending);
  s.pending.clear();
  if (!s.marked || !*s.marked) s.marked = std::make_unique<Statement>(s.db, kMarkedSql);
  for (int32_t n : MarkedRecords(*s.marked)) records.insert(n);
  for (int32_t n : s.side->QueuedRecords()) records.insert(n);
  std::string stamp = StampOf(s.sources);
  if (records.empty() && !s.side->HasQueued() && stamp == s.stamp) return true;
  WordSources src;
  if (!src.Open(s.sources, false)) {
    GiveUp(s);
    return s.side->Flush();
  }
  if (!s.side->Begin()) return false;  // the queued rows could not be written
  // An index in step has its tables on this connection: OpenWordIndex or
  // BuildAll made them when it came in step.
  bool ok = IndexAgain(s.db, src, s.side.get(), records) && Restamp(s.db, s.stamp, stamp, true);
  if (!ok) GiveUp(s);
  if (!s.side->Commit()) return false;
  if (ok) s.stamp = stamp;
  return true;
}

void CloseConnection(WordIndexState& s) {
  // Queued side rows are never left behind by an orderly close.
  if (s.side) s.side->Flush();
  s.database_open = false;
  s.closing = false;
  s.matcher.reset();
  s.marked.reset();
  s.side.reset();
  s.db = nullptr;
  s.in_step = false;
  s.pending.clear();
  s.stamp.clear();
}

// Brings the index up to date with every committed change: through the
// checkpoint of the log (which writes it down, SyncWordIndexOfLog), then
// (what a checkpoint with nothing logged left, or without a log) at once.
// Nothing is written while a change runs.
void BringUpToDate(WordIndexState& s) {
  // A checkpoint with nothing logged leaves the index to be written here.
  if (FilesCurrent()) WriteDown(s);
}

// Fills the index anew from the files (one transaction with the stamp).
bool BuildAll(SideStore* side, const DatabaseListRecord& database, const WordProgress& progress, std::string& error,
              std::string* stamp_written) {
  FilesCurrent();  // the sources are read from the files: what was written goes there first
  sqlite3* db = side->Connection();
  WordSources src;
  if (!src.Open(database, true)) {
    error = "The citation files cannot be read";
    return false;
  }
  if (!side->Begin()) {
    error = side->LastError();
    return false;
  }
  // The table is made anew rather than emptied: dropping it frees its pages
  // at once where deleting every row writes as much as it removes, and an
  // index of an older definition takes the current one. The build merges
  // nothing as it goes (automerge 0): it merges the whole index once at the
  // end, which takes less time than the merges on the way.
  bool ok = Exec(db, "DROP TABLE IF EXISTS word_index", &error) && CreateWordTables(db, error) &&
            Exec(db, "INSERT INTO word_index (word_index, rank) VALUES ('automerge', 0)", &error);
  int32_t total = std::max(0, src.cit.count() - 1);
  Statement insert(db, kInsertSql);
  ok = ok && insert;
  for (int32_t n = 1; ok && n < src.cit.count(); ++n) {
    if (std::optional<WordDocument> doc = DocumentOf(src, n, side)) ok = InsertDocument(insert.st, n, *doc);
    if (progress && (n % 256 == 0 || n == total)) progress(n, total);
  }
  // Unmerged, the index is many segments, each searched for every word of a
  // query; merged into one, a word's matches are one list. Later changes add
  // small segments that FTS5 merges as they come (automerge back at 4, its
  // default; crisismerge at its default).
  ok = ok && Exec(db, "INSERT INTO word_index (word_index) VALUES ('optimize')", &error);
  ok = Exec(db, "INSERT INTO word_index (word_index, rank) VALUES ('automerge', 4)", &error) && ok;
  // The marks of the side store's triggers go with the build.
  std::string stamp = StampOf(database);
  ok = ok && Restamp(db, "", stamp);
  if (!ok) {
    if (error.empty()) error = sqlite3_errmsg(db);
    Exec(db, "DELETE FROM word_index_stamp");
  }
  bool committed = side->Commit() && ok;
  if (committed && stamp_written) *stamp_written = stamp;
  return committed;
}

// The citations changed by the running change: taken again when the index
// is next written, and named in the change's log entry so that a replay
// after a crash marks them too.
void NoteChanged(const std::vector<int32_t>& records) {
  WordIndexState& s = State();
  if (!s.db || !s.in_step || s.closing || records.empty()) return;
  s.pending.insert(records.begin(), records.end());
  if (store::InChange()) store::AddLogicalEntry(kWordLogEntry, EncodeWordEntry(s.side_name, s.stamp, records));
}

// A replay's entry: the citations are marked in the side store when the
// index was in step with the files as this log found them (its stamp is
// the one the entry names, or the one before it when a checkpoint that had
// written the index was cut off before it emptied the log).
void ReplayWordEntry(const std::string& folder, std::string_view payload) {
  std::string name, base;
  std::vector<int32_t> records;
  if (!DecodeWordEntry(payload, name, base, records) || name.empty() || name.find('/') != std::string::npos) return;
  std::string path = folder + "/" + name;
  SideStore* store = ReplayingSideStore(path, false);
  if (!store) return;
  sqlite3* db = store->Connection();
  std::optional<std::string> stamp = StoredStamp(db);
  if (!stamp || (base != *stamp && base != StoredPrevious(db))) return;
  if (!Exec(db, kUpdateTablesSql)) return;
  Statement mark(db, "INSERT OR IGNORE INTO word_index_pending (record) VALUES (?1)");
  for (int32_t n : records) {
    sqlite3_bind_int64(mark.st, 1, n);
    sqlite3_step(mark.st);
    sqlite3_reset(mark.st);
  }
  WordIndexState& s = State();
  s.replayed_side = path;
  s.replayed_folder = folder;
}

// After a replay whose entries the index was in step with: the marked
// citations are indexed again from the replayed files and the stamp
// renewed, since the replayed log proves no other program changed them.
void RenewAfterReplay(const std::string& path, const SourcePaths& paths) {
  std::unique_ptr<SideStore> side = SideStore::OpenPath(path, false, nullptr);
  if (!side) return;
  sqlite3* db = side->Connection();
  std::optional<std::string> old_stamp = StoredStamp(db);
  WordSources src;
  if (!old_stamp || !src.Open(paths, false) || !side->Begin()) return;
  std::vector<int32_t> marked = MarkedRecords(db);
  bool ok = IndexAgain(db, src, side.get(), std::set<int32_t>(marked.begin(), marked.end())) &&
            Restamp(db, *old_stamp, StampOf(paths));
  if (!ok) Exec(db, "DELETE FROM word_index_stamp");
  side->Commit();
}

// At every checkpoint of a log (and after its replay): the index of the
// log's database is written down (and closed when the program closed it),
// then the side store synced.
bool SyncWordIndexOfLog(const std::string& log_host) {
  WordIndexState& s = State();
  if (!s.replayed_side.empty()) {
    // The replay's connection is committed first.
    if (!SyncSideStoreOfLog(log_host)) return false;
    RenewAfterReplay(s.replayed_side,
                     SourcePaths::InFolder(s.replayed_folder, std::filesystem::path(s.replayed_side).stem().string()));
    s.replayed_side.clear();
    s.replayed_folder.clear();
  }
  bool ok = true;
  if (s.side && s.log_host == log_host) {
    // The files lack the writes of a change that runs: its citations wait
    // for the next checkpoint; the queued rows never wait.
    if (store::InChange()) {
      ok = s.side->Flush();
    } else {
      ok = WriteDown(s);
      if (s.closing) CloseConnection(s);
    }
  }
  return SyncSideStoreOfLog(log_host) && ok;
}

}  // namespace

// ---------------------------------------------------------------- public

std::string FoldWords(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  Folding& f = Fold();
  if (!f.to_ascii) return std::string(utf8);
  // Word by word (a word ends at an ASCII blank): only the words with a
  // letter outside ASCII go through the transliterator, whose cost grows
  // with the text it is given; a word comes out as it does within the whole
  // text, since the rules of Any-Latin and Latin-ASCII look at the letters
  // around a letter, never past a blank.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    size_t end = i;
    bool ascii = true;
    for (; end < utf8.size() && !blank(utf8[end]); ++end) ascii = ascii && static_cast<unsigned char>(utf8[end]) < 128;
    std::string_view word = utf8.substr(i, end - i);
    if (ascii) {
      out += word;
    } else {
      icu::UnicodeString u =
          icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
      f.to_ascii->transliterate(u);
      u.toUTF8String(out);
    }
    for (i = end; i < utf8.size() && blank(utf8[i]); ++i) out += utf8[i];
  }
  return out;
}

std::string Cp437ToUtf8Words(std::string_view cp437) { return Cp437Text(cp437); }

bool ParseWords(std::string_view query, std::string& match, std::string& error) {
  error.clear();
  std::vector<Token> tokens;
  if (!Tokenize(query, tokens, error)) return false;
  Parser p(tokens, error);
  return p.Parse(match);
}

std::vector<std::string> WordQueryHelp() {
  return {
      "Words:    hippocampal replay      (both words)",
      "Either:   mouse OR rat            Without:  leukemia NOT child",
      "Phrase:   \"hippocampal replay\"    Prefix:   leuk*",
      "Groups:   (mouse OR rat) liver",
      "Fields:   title: author: journal: keyword: notes: abstract:",
      "          mesh:    as in  author:mrozek  title:(leuk* OR myel*)",
      "Case and accents do not matter: mrozek finds Mr\xA2zek.",
  };
}

bool CreateWordTables(sqlite3* db, std::string& error) { return Exec(db, kCreateSql, &error); }

bool PutWordDocument(sqlite3* db, int32_t n, const WordDocument& doc) {
  if (!RemoveWordDocument(db, n)) return false;
  Statement st(db, kInsertSql);
  return st && InsertDocument(st.st, n, doc);
}

bool RemoveWordDocument(sqlite3* db, int32_t n) {
  Statement st(db, kDeleteSql);
  return st && RemoveDocument(st.st, n);
}

WordMatcher::WordMatcher(sqlite3* db) : db_(db) {
  // The function is added once per connection (adding it again would make
  // every statement of the connection prepare itself anew); only a
  // statement of ours can hand it a vector to fill.
  if (sqlite3_prepare_v3(db, kMatchSql, -1, SQLITE_PREPARE_PERSISTENT, &match_, nullptr) != SQLITE_OK) {
    sqlite3_create_function_v2(db, kCollectFunction, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr, CollectRowid,
                               CollectDone, nullptr);
    sqlite3_prepare_v3(db, kMatchSql, -1, SQLITE_PREPARE_PERSISTENT, &match_, nullptr);
  }
  sqlite3_prepare_v3(db, kRankedSql, -1, SQLITE_PREPARE_PERSISTENT, &ranked_, nullptr);
}

WordMatcher::~WordMatcher() {
  sqlite3_finalize(match_);
  sqlite3_finalize(ranked_);
}

bool WordMatcher::Run(const std::string& match, bool ranked, std::vector<int32_t>& records, std::string& error) {
  records.clear();
  sqlite3_stmt* st = ranked ? ranked_ : match_;
  if (!st) {
    error = std::string("The word index cannot be searched: ") + sqlite3_errmsg(db_);
    return false;
  }
  sqlite3_bind_text(st, 1, match.data(), static_cast<int>(match.size()), SQLITE_STATIC);
  int rc = 0;
  if (ranked) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) records.push_back(static_cast<int32_t>(sqlite3_column_int64(st, 0)));
  } else {
    sqlite3_bind_pointer(st, 2, &records, kCollectPointerType, nullptr);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) {
    records.clear();
    error = std::string("The word index could not run the query: ") + sqlite3_errmsg(db_);
    return false;
  }
  // Ascending already (see kMatchSql); one pass makes sure of it.
  if (!ranked && !std::is_sorted(records.begin(), records.end())) std::sort(records.begin(), records.end());
  return true;
}

bool RunWordMatch(sqlite3* db, const std::string& match, bool ranked, std::vector<int32_t>& records,
                  std::string& error) {
  WordMatcher matcher(db);
  return matcher.Run(match, ranked, records, error);
}

std::string WordIndexPath(const DatabaseListRecord& db) { return SideStorePath(db); }

void OpenWordIndex(const DatabaseListRecord& database) {
  WordIndexState& s = State();
  if (s.side) {
    // Another database's index still waiting for its checkpoint.
    BringUpToDate(s);
    if (!s.pending.empty() && s.db) GiveUp(s);
    CloseConnection(s);
  }
  s.error.clear();
  s.database = database;
  s.database_open = true;
  s.side_name = std::filesystem::path(SideStorePath(database)).filename().string();
  s.sources = SourcePaths::Of(database);
  platform::ResolveDosName(DatabaseLogName(database), &s.log_host);
  // A database without a side store gets one when the index is first built.
  s.side = OpenStore(database, false, s.error);
  if (!s.side) return;
  s.db = s.side->Connection();
  std::optional<std::string> stamp = StoredStamp(s.db);
  s.in_step = stamp && *stamp == StampOf(s.sources);
  if (!s.in_step) return;
  s.stamp = *stamp;
  // An index made before the side store's rows were watched starts now.
  if (!Exec(s.db, kUpdateTablesSql)) {
    GiveUp(s);
    return;
  }
  // Rows changed while the database was closed; later changes of rows in
  // this program note their citations themselves.
  for (int32_t n : MarkedRecords(s.db)) s.pending.insert(n);
}

void CloseWordIndex() {
  WordIndexState& s = State();
  // The files take their last state when the running change (the headers
  // the close wrote) is committed and a checkpoint has written it to them;
  // within a change that goes on, the index waits for the checkpoint after
  // it.
  store::CommitPending();
  if (s.side && store::InChange()) {
    s.closing = true;
    s.database_open = false;
    return;
  }
  BringUpToDate(s);
  CloseConnection(s);
}

void ResetWordIndex() {
  WordIndexState& s = State();
  // Queued rows stay in the change log, whose next open replays them. The
  // statements are finalized before their connection closes: the assignment
  // alone would replace the side store (closing it) first.
  s.matcher.reset();
  s.marked.reset();
  s.side.reset();
  s = WordIndexState{};
}

bool WordIndexInStep() { return State().db && State().in_step; }

SideStore* DatabaseSideStore(bool create, std::string* error) {
  WordIndexState& s = State();
  if (!s.side && s.database_open && create) {
    s.side = OpenStore(s.database, true, s.error);
    if (s.side) s.db = s.side->Connection();
  }
  if (s.closing) return nullptr;
  if (!s.side && error) *error = s.error.empty() ? "the database has no side store" : s.error;
  return s.side.get();
}

bool FlushSideRows() {
  WordIndexState& s = State();
  return !s.side || s.side->Flush();
}

SideStore* ExistingDatabaseSideStore(std::unique_ptr<SideStore>* owned) {
  if (SideStore* shared = DatabaseSideStore(false, nullptr)) return shared;
  std::string path = SideStorePath(Db().in_use);
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return nullptr;
  FlushSideRows();  // what a closing index still holds is read from the file
  *owned = SideStore::OpenPath(path, false, nullptr);
  return owned->get();
}

bool WordIndexMatchesFiles(const DatabaseListRecord& database) {
  std::string path = SideStorePath(database);
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return false;
  std::unique_ptr<SideStore> side = SideStore::OpenPath(path, false, nullptr);
  if (!side) return false;
  std::optional<std::string> stamp = StoredStamp(side->Connection());
  return stamp && *stamp == StampOf(database);
}

void RenewWordIndexAfterReplay(const DatabaseListRecord& database) {
  if (WordIndexMatchesFiles(database)) return;  // renewed by the replay's own entries
  RenewAfterReplay(SideStorePath(database), SourcePaths::Of(database));
}

void RegisterWordIndexReplay() {
  // The index's sync ends with the side store's (SyncSideStoreOfLog), after
  // the index and the queued side rows are written: it serves the side rows'
  // entries too, so the side store is synced once per checkpoint.
  store::RegisterLogicalEntry(kSideRowLogEntry, &ReplaySideRow);
  store::RegisterLogicalEntry(kWordLogEntry, &ReplayWordEntry);
  store::RegisterLogicalSync(kWordLogEntry, &SyncWordIndexOfLog);
}

bool EnsureWordIndex(const WordProgress& progress, std::string& error) {
  WordIndexState& s = State();
  if (!s.db && s.database_open) {
    s.side = OpenStore(s.database, true, s.error);
    if (s.side) s.db = s.side->Connection();
  }
  if (!s.db) {
    error = "The word index cannot be opened: " + s.error;
    return false;
  }
  if (s.in_step) {
    // A search costs nothing more when nothing waits to be written.
    if (!s.pending.empty() || s.side->HasQueued()) BringUpToDate(s);
    if (s.in_step) return true;
  }
  if (!BuildAll(s.side.get(), s.database, progress, error, &s.stamp)) return false;
  s.pending.clear();
  s.in_step = true;
  return true;
}

bool FindCitationsByWords(std::string_view query, bool ranked, const WordProgress& progress,
                          std::vector<int32_t>& records, std::string& error) {
  std::string match;
  if (!ParseWords(query, match, error)) return false;
  if (!EnsureWordIndex(progress, error)) return false;
  WordIndexState& s = State();
  if (!s.matcher) s.matcher = std::make_unique<WordMatcher>(s.db);
  return s.matcher->Run(match, ranked, records, error);
}

void WordIndexCitationSaved(int32_t n) { NoteChanged({n}); }

void WordIndexCitationDeleted(int32_t n) { NoteChanged({n}); }

void WordIndexNameChanged(CodeTableKind table, int16_t code) {
  WordIndexState& s = State();
  if (!s.db || !s.in_step) return;
  // The citations are found in the files: the renaming goes there first.
  if (!FilesCurrent()) {
    GiveUp(s);
    return;
  }
  WordSources src;
  if (!src.Open(s.database, true)) {
    GiveUp(s);
    return;
  }
  std::vector<int32_t> records;
  uint8_t buf[kCitationRecordLength];
  for (int32_t n = 1; n < src.cit.count(); ++n) {
    if (!src.cit.Get(n, buf) || !IsMainCitationRecord(buf)) continue;
    CitationRecord r;
    r.Load(buf);
    if (UsesCode(src.cit, n, r, table, code)) records.push_back(n);
  }
  // Written down at once: the renaming was committed before.
  s.pending.insert(records.begin(), records.end());
  BringUpToDate(s);
}

bool RebuildWordIndex(const DatabaseListRecord& database, const WordProgress& progress, std::string& error) {
  std::unique_ptr<SideStore> side = OpenStore(database, true, error);
  return side && BuildAll(side.get(), database, progress, error, nullptr);
}

std::vector<std::string> CheckWordIndex(const DatabaseListRecord& database, std::string* note) {
  std::vector<std::string> problems;
  std::string path = WordIndexPath(database);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (note) *note = "no word index yet: it is built on first use";
    return problems;
  }
  std::string error;
  std::unique_ptr<SideStore> side = OpenStore(database, false, error);
  if (!side) {
    problems.push_back("word index: cannot be opened: " + error);
    return problems;
  }
  sqlite3* db = side->Connection();
  std::optional<std::string> stamp = StoredStamp(db);
  if (!stamp || *stamp != StampOf(database)) {
    if (note)
      *note = stamp ? "word index out of date: it is built anew on first use"
                    : "no word index yet: it is built on first use";
    return problems;
  }
  WordSources src;
  if (!src.Open(database, true)) {
    problems.push_back("word index: the citation files cannot be read");
    return problems;
  }
  // Citations whose side rows changed after they were indexed are indexed
  // again when the database is next used: no problem either.
  std::vector<int32_t> marked_list = MarkedRecords(db);
  std::set<int32_t> marked(marked_list.begin(), marked_list.end());
  if (note && !marked.empty())
    *note = std::to_string(marked.size()) + " citations of the word index are indexed again on first use";
  std::map<int32_t, WordDocument> held;
  {
    Statement rows(db, "SELECT rowid, title, author, journal, keyword, notes, abstract, mesh FROM word_index");
    if (!rows) {
      problems.push_back(std::string("word index: cannot be read: ") + sqlite3_errmsg(db));
    } else {
      while (sqlite3_step(rows.st) == SQLITE_ROW) {
        WordDocument d;
        for (int i = 0; i < kWordFieldCount; ++i) {
          const unsigned char* t = sqlite3_column_text(rows.st, i + 1);
          d.columns[static_cast<size_t>(i)] = t ? reinterpret_cast<const char*>(t) : "";
        }
        held.emplace(static_cast<int32_t>(sqlite3_column_int64(rows.st, 0)), std::move(d));
      }
    }
  }
  for (int32_t n = 1; n < src.cit.count(); ++n) {
    std::optional<WordDocument> doc = DocumentOf(src, n, side.get());
    auto it = held.find(n);
    if (marked.count(n)) {
      if (it != held.end()) held.erase(it);
      continue;
    }
    if (!doc) continue;
    if (it == held.end()) {
      problems.push_back("word index: citation " + std::to_string(n) + " is not indexed");
      continue;
    }
    for (int i = 0; i < kWordFieldCount; ++i) {
      if (it->second.columns[static_cast<size_t>(i)] != doc->columns[static_cast<size_t>(i)]) {
        problems.push_back("word index: citation " + std::to_string(n) + " is indexed with other " +
                           std::string(kColumnNames[static_cast<size_t>(i)]) + " words");
        break;
      }
    }
    held.erase(it);
  }
  for (const auto& [n, d] : held)
    if (!marked.count(n))
      problems.push_back("word index: record " + std::to_string(n) + " is indexed but holds no citation");
  return problems;
}

}  // namespace catalog
