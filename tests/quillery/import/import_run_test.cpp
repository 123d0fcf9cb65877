// Whole-program tests of the MEDLINE import, and its code resolution and
// filing on a database of the test's own.
#include "quillery/import/import_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalog/database_checker.h"
#include "core/catalog/database_files.h"
#include "core/catalog/keys.h"
#include "core/exchange/code_resolution.h"
#include "core/platform/le_bytes.h"
#include "core/screen/windows.h"
#include "core/store/store_state.h"
#include "quillery/quillery.h"
#include "tests/catalog/database_fixture.h"
#include "tests/quillery/import/fake_tables.h"
#include "tests/support/shared_data.h"

namespace medline {
namespace {

using testing_support::Session;
using Bytes = std::vector<uint8_t>;

// Picks the first database, starts the import, answers yes, closes the last box and leaves the
// program. Tests that end with "8" expect script_ended() to be false: the program returned by
// itself and did not ask for a key beyond the script.
constexpr const char* kImportKeys = "\"1\" Enter \"5\" \"Y\" Esc \"8\"";

std::string SharedFile(const std::string& name) { return testing_support::ReadSharedMedline(name); }

void WriteText(const Session& s, const std::string& name, const std::string& text) {
  s.WriteFile(name, Bytes(text.begin(), text.end()));
}

// Bytes are passed on unchanged, so a test can state the CR LF of each written line.
std::string ReadText(const Session& s, const std::string& name) {
  Bytes b = s.ReadFile(name);
  return std::string(b.begin(), b.end());
}

// What a parse of the file with fake tables accepts: per record, the author
// names in slot order, the journal and the first title line.
struct Expected {
  std::vector<std::string> authors;
  std::string journal;
  std::string title;
  int16_t year;
};

// Runs the same reader and parser as a dry run, so what the program files is compared with what a
// parse of the same bytes accepts. Format errors go to rejected_texts, which may be null. A record
// that is neither accepted nor a format error shows up in neither list.
std::vector<Expected> ExpectedCitations(const std::string& bytes, std::vector<std::string>* rejected_texts) {
  testing::FakeTables tables;
  ImportInput input = InputFromMemory(bytes);
  std::vector<Expected> out;
  int64_t line = 0;
  do {
    TextBuffer record = ReadImportRecord(&input, &line, nullptr);
    // The log of calls grows over the whole input; the entries from this index on belong to the
    // record parsed next.
    size_t first_call = tables.calls.size();
    ParseResult r = ParseImportRecord(record, line, tables.Fn());
    if (r.format_error && rejected_texts) rejected_texts->push_back(record.text);
    if (!r.accepted) continue;
    Expected e;
    // An entry starts with a letter for its table, and the name begins at the third character.
    // Entries not marked A set the journal, the last one winning.
    for (size_t i = first_call; i < tables.calls.size(); ++i) {
      const std::string& c = tables.calls[i];
      (c[0] == 'A' ? e.authors.push_back(c.substr(2)) : void(e.journal = c.substr(2)));
    }
    // Only the first line is kept, because the main citation record holds no more; further title
    // lines are in continuation records.
    e.title = r.title.lines[0].str();
    e.year = r.record.year;
    out.push_back(e);
  } while (!AtEndOfInput(&input));
  return out;
}

// The files of C:TEST opened with the store after a run, for reading.
struct OpenedDatabase {
  store::DataFile cit, au, jnl, sbj;
  store::IndexFile cax, anx, acx, jcx, snx;

  // Starts from a reset store, since the program ran in this same process, and sets up the page
  // stack before an index is opened. Only .CAX is opened with 1 as the last argument: there the
  // same key stands once for each citation of an author, as CaxHolds relies on. Create this object
  // only between runs of the program and let it go before the next one.
  OpenedDatabase() {
    store::ResetStore();
    store::AllocatePageStack();
    store::OpenFile(cit, "C:TEST.CIT", catalog::kCitationRecordLength);
    store::OpenFile(au, "C:TEST.AU", catalog::kAuthorRecordLength);
    store::OpenFile(jnl, "C:TEST.Jnl", catalog::kJournalRecordLength);
    store::OpenFile(sbj, "C:TEST.Sbj", catalog::kSubjectRecordLength);
    store::OpenIndex(cax, "C:TEST.CAX", catalog::kCodeKeyLength, 1);
    store::OpenIndex(anx, "C:TEST.ANX", catalog::kAuthorNameKeyLength, 0);
    store::OpenIndex(acx, "C:TEST.ACX", catalog::kCodeKeyLength, 0);
    store::OpenIndex(jcx, "C:TEST.JCX", catalog::kCodeKeyLength, 0);
    store::OpenIndex(snx, "C:TEST.SNX", catalog::kSubjectNameKeyLength, 0);
  }
  // Undoes the constructor in reverse: the page stack is released only after the indexes that work
  // on it are closed.
  ~OpenedDatabase() {
    for (auto* f : {&cit, &au, &jnl, &sbj}) store::CloseFile(*f);
    for (auto* i : {&cax, &anx, &acx, &jcx, &snx}) store::CloseIndex(*i);
    store::ReleasePageStack();
  }

  // Returns raw bytes because .CIT mixes main, title continuation and other-authors records of one
  // length. The caller must know which kind stands at n and load it as that.
  Bytes Cit(int32_t n) {
    Bytes b(catalog::kCitationRecordLength);
    store::GetRec(cit, n, b.data());
    return b;
  }
  // Loads whatever is at n as a main record without looking at its kind, so n must come from the
  // chain or another link to a main record.
  catalog::CitationRecord Main(int32_t n) {
    catalog::CitationRecord r;
    r.Load(Cit(n).data());
    return r;
  }
  // Record number of the subject "Imported", 0 when .SNX lacks it.
  int32_t ImportSubject(catalog::SubjectRecord* s) {
    int32_t n = 0;
    std::string key = "IMPORTED";
    // On 0 the subject passed in is left as it was, so callers check the result before they use
    // it.
    if (!store::FindKey(snx, n, key)) return 0;
    Bytes b(catalog::kSubjectRecordLength);
    store::GetRec(sbj, n, b.data());
    s->Load(b.data());
    return n;
  }
  // Follows next_citation from the subject's first citation and checks on the way that each record
  // points back to the one before, the first to 0. The limit of 100000 ends the walk if damaged
  // links form a ring.
  std::vector<int32_t> Chain(const catalog::SubjectRecord& s) {
    std::vector<int32_t> out;
    int32_t prev = 0;
    for (int32_t n = s.first_citation; n != 0 && out.size() < 100000; n = Main(n).next_citation) {
      // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
      // returns a value.
      EXPECT_EQ(Main(n).previous_citation, prev) << "citation " << n;
      out.push_back(n);
      prev = n;
    }
    // Holds for an empty chain too: prev is still 0 and last_citation must be 0.
    EXPECT_EQ(prev, s.last_citation);
    return out;
  }
  // Goes through .ACX and does not work out the record number from the code, since the two need
  // not keep a fixed distance once a taken code was passed over.
  std::string AuthorName(int16_t code) {
    int32_t n = 0;
    std::string key = catalog::CodeKey(code).str();
    if (!store::FindKey(acx, n, key)) return "?";
    Bytes b(catalog::kAuthorRecordLength);
    store::GetRec(au, n, b.data());
    catalog::AuthorRecord a;
    a.Load(b.data());
    return a.name.str();
  }
  bool CaxHolds(int16_t code, int32_t citation) {
    int32_t n = 0;
    // The wanted key is kept apart because the store writes the key it arrived at into key; the
    // walk ends at the first entry with another one.
    std::string want = catalog::CodeKey(code).str();
    std::string key = want;
    for (bool ok = store::FindKey(cax, n, key); ok && key == want; ok = store::NextKey(cax, n, key))
      if (n == citation) return true;
    return false;
  }
  // Gives the codes in slot order: the two in the main record, then those of the other-authors
  // record if there is one. A code of 0 is an empty slot. A citation with 20 authors has 18 of
  // them in the second record.
  std::vector<int16_t> AuthorCodes(const catalog::CitationRecord& r) {
    std::vector<int16_t> codes;
    if (r.author1) codes.push_back(r.author1);
    if (r.author2) codes.push_back(r.author2);
    if (r.other_authors) {
      catalog::OtherAuthorsRecord o;
      o.Load(Cit(r.other_authors).data());
      for (int16_t c : o.authors.codes)
        if (c) codes.push_back(c);
    }
    return codes;
  }
};

// Every filed citation is on the subject's chain in file order, found by each
// of its authors in .CAX, and carries the authors, title and year expected.
void ExpectFiled(const std::vector<Expected>& expected, size_t runs) {
  OpenedDatabase db;
  catalog::SubjectRecord subject;
  // A failed ASSERT leaves only this function; the calling test goes on with its next line.
  ASSERT_NE(db.ImportSubject(&subject), 0);
  std::vector<int32_t> chain = db.Chain(subject);
  ASSERT_EQ(chain.size(), expected.size() * runs);
  for (size_t i = 0; i < chain.size(); ++i) {
    // Each run appends the same citations again. With 8 expected and 2 runs the chain has 16, and
    // entry 8 is compared with expected[0] once more.
    const Expected& e = expected[i % expected.size()];
    catalog::CitationRecord r = db.Main(chain[i]);
    SCOPED_TRACE("citation " + std::to_string(i) + " " + e.title);
    EXPECT_EQ(r.title.str(), e.title);
    EXPECT_EQ(r.year, e.year);
    std::vector<int16_t> codes = db.AuthorCodes(r);
    ASSERT_EQ(codes.size(), e.authors.size());
    for (size_t a = 0; a < codes.size(); ++a) {
      // Names are compared by key, because the author table keeps the spelling that came first
      // while later citations may write the name differently.
      EXPECT_EQ(catalog::NameKey(db.AuthorName(codes[a])).str(), catalog::NameKey(e.authors[a]).str());
      EXPECT_TRUE(db.CaxHolds(codes[a], chain[i])) << "author " << a;
    }
  }
}

TEST(ImportRun, FirstAndSecondRunOnTheOldMedlineFile) {
  QUILL_REQUIRE_SHARED_DATA();
  Session s;
  catalog::DatabaseListRecord db = testing_support::MakeTestDatabase(s);
  std::string file = SharedFile("pybliographer-medline.med");
  WriteText(s, "Output", file);
  std::vector<std::string> rejected;
  std::vector<Expected> expected = ExpectedCitations(file, &rejected);
  ASSERT_EQ(expected.size(), 8u);

  // The keys end at the closing box: it counts what was done and says where
  // the rejections went.
  s.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\"");
  EXPECT_TRUE(s.script_ended());
  EXPECT_TRUE(s.ScreenContains("The import has ended")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("8 citations filed, 2 records rejected")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("The reasons went to the printer: PRINTER.OUT"));
  EXPECT_TRUE(s.ScreenContains("The rejected records are in the file Problems"));
  EXPECT_TRUE(s.ScreenContains(" Press any key to continue "));
  EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "");
  ExpectFiled(expected, 1);
  // A rejected record is written as the reader joined it, all its fields on one line, followed by
  // CR LF.
  EXPECT_EQ(ReadText(s, "Problems"), rejected[0] + "\r\n" + rejected[1] + "\r\n");
  EXPECT_EQ(ReadText(s, "PRINTER.OUT"),
            "Format error missing Source Line 68\r\nFormat error in End Page Val Line 551     70.\r\n");
  int32_t authors_after_first = 0;
  {
    // The inner block closes the files and releases the page stack before the program runs again
    // below.
    OpenedDatabase o;
    authors_after_first = store::RecordCount(o.au);
  }

  s.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\" \"x\" \"8\"");  // any key closes the box
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "");
  ExpectFiled(expected, 2);
  OpenedDatabase o;
  EXPECT_EQ(store::RecordCount(o.au), authors_after_first) << "known authors are found, not added again";
  // The count includes record 0, which is no entry, so 2 means a single subject.
  EXPECT_EQ(store::RecordCount(o.sbj), 2) << "one subject, made once";
  EXPECT_EQ(ReadText(s, "Problems"), rejected[0] + "\r\n" + rejected[1] + "\r\n") << "made empty at each run";
}

TEST(ImportRun, AnswerNLeavesTheDatabaseUnchanged) {
  QUILL_REQUIRE_SHARED_DATA();
  Session s;
  testing_support::MakeTestDatabase(s);
  WriteText(s, "Output", SharedFile("pybliographer-medline.med"));
  // Old content shows whether the file is emptied: at the end it must exist and be empty although
  // the answer was N.
  WriteText(s, "Problems", "left from before\r\n");
  std::map<std::string, Bytes> before;
  // Whole files are compared byte for byte, so even a changed header or a subject made too early
  // would be noticed.
  for (const auto& e : catalog::kDatabaseFiles)
    before[std::string(e.extension)] = s.ReadFile("TEST" + std::string(e.extension));
  s.Run(quillery::Main, "\"1\" Enter \"5\" \"N\" \"8\"");
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  for (const auto& [ext, bytes] : before) EXPECT_EQ(s.ReadFile("TEST" + ext), bytes) << ext;
  EXPECT_TRUE(s.Exists("Problems"));
  EXPECT_EQ(ReadText(s, "Problems"), "");
}

TEST(ImportRun, QuestionAndProgressScreen) {
  Session s;
  testing_support::MakeTestDatabase(s);
  WriteText(s, "Output", "");
  s.Run(quillery::Main, "\"1\" Enter \"5\"");  // the keys end at the question
  EXPECT_TRUE(s.script_ended());
  EXPECT_EQ(s.Row(24).substr(0, 11), "Using: TEST");
  EXPECT_NE(s.Row(2).find("Quillery MedLine Import"), std::string::npos);
  EXPECT_NE(s.Dump().find("Are you ready to import into TEST"), std::string::npos) << s.Dump();
  // The number is set right in five places after the blank; a longer one widens the text and is
  // not cut.
  EXPECT_EQ(LineCounterText(7), "Output File Line:     7");
  EXPECT_EQ(LineCounterText(1234567), "Output File Line: 1234567");
}

TEST(ImportRun, WithoutADatabaseOrWithoutOutput) {
  Session s;
  // No database was picked, so menu item 5 shows a message in place of the question.
  s.Run(quillery::Main, "\"5\"");
  EXPECT_TRUE(s.ScreenContains("Please select a database with")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("the 'Pick Database' menu option"));

  Session t;
  testing_support::MakeTestDatabase(t);
  t.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\"");
  EXPECT_TRUE(t.ScreenContains("The file Output is not in the current directory")) << t.Dump();
  // The first run stops at the message so that the screen can be looked at; this one goes on, to
  // show that Esc closes the message and the program can still be left.
  t.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\" Esc \"8\"");
  EXPECT_FALSE(t.script_ended());
  OpenedDatabase o;
  // An empty file counts 1, for record 0.
  EXPECT_EQ(store::RecordCount(o.cit), 1) << "nothing imported";
}

// "Output" that is no regular file is refused before anything is read: a
// device that never ends, a FIFO no program writes (opening it must not wait),
// a directory.
TEST(ImportRun, OutputThatIsNoRegularFileIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"/dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
  };
  for (const Case& c : cases) {
    // A fresh session for each case, so the Output made for one is not in the way of the next.
    Session s;
    catalog::DatabaseListRecord db = testing_support::MakeTestDatabase(s);
    c.make(s.Path("Output"));
    s.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\"");
    EXPECT_TRUE(s.ScreenContains("The file Output is not a regular file")) << c.what << "\n" << s.Dump();
    EXPECT_TRUE(s.ScreenContains("Nothing was imported")) << c.what;
    // Run again with the keys that close the message, since the run above ended while it was still
    // shown.
    s.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\" Esc \"8\"");
    EXPECT_FALSE(s.script_ended()) << c.what << "\n" << s.Dump();
    EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "") << c.what;
    OpenedDatabase o;
    EXPECT_EQ(store::RecordCount(o.cit), 1) << c.what << ": nothing imported";
  }
}

// Rejections that cannot be written (a full disk under "Problems" and under
// the printer file) do not stop the run; its closing box says so.
TEST(ImportRun, UnwrittenRejectionsAreReportedAtTheEnd) {
  QUILL_REQUIRE_SHARED_DATA();
  Session s;
  catalog::DatabaseListRecord db = testing_support::MakeTestDatabase(s);
  WriteText(s, "Output", SharedFile("pybliographer-medline.med"));
  // /dev/full can be opened but refuses each write, so the failure comes up while rejections are
  // written and not at the start.
  std::filesystem::create_symlink("/dev/full", s.Path("Problems"));
  setenv("QUILL_PRINTER", "file:/dev/full", 1);
  s.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\"");
  // The variable holds for the whole process; left set, it would redirect the printing of later
  // tests.
  unsetenv("QUILL_PRINTER");
  // The counts are the same as with a working disk: a rejection that cannot be written is still
  // counted.
  EXPECT_TRUE(s.ScreenContains("8 citations filed, 2 records rejected")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("Not every reason could be printed: /dev/full")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("Not every rejected record could be written to the file Problems")) << s.Dump();
  EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "");
}

TEST(ImportRun, EmptyOutputImportsNothing) {
  Session s;
  catalog::DatabaseListRecord db = testing_support::MakeTestDatabase(s);
  WriteText(s, "Output", "");
  s.Run(quillery::Main, kImportKeys);
  EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "");
  OpenedDatabase o;
  catalog::SubjectRecord subject;
  // The subject is made even when no citation follows; its chain is then empty.
  EXPECT_NE(o.ImportSubject(&subject), 0);
  EXPECT_EQ(subject.first_citation, 0);
  EXPECT_EQ(store::RecordCount(o.cit), 1);
}

// Repeats "word " up to at least n characters, cuts to n - 1 and adds a full stop, so the length
// is exactly n. For 60, twelve words give 60 characters and the cut takes off the last blank. n
// must be at least 1, or the resize would ask for a huge size.
std::string TitleOfLength(int n) {
  std::string t;
  while (static_cast<int>(t.size()) < n) t += "word ";
  t.resize(n - 1);
  return t + ".";
}

// Title continuation records and other-authors records as the title and author counts need them.
TEST(ImportRun, ContinuationAndOtherAuthorsRecords) {
  Session s;
  catalog::DatabaseListRecord db = testing_support::MakeTestDatabase(s);
  std::string out;
  // Author names differ by one letter from A on, and each record starts again at A. Later
  // citations therefore share authors with earlier ones, and one code gets several entries in
  // .CAX.
  auto add = [&](int title_length, int authors) {
    out += "UI  - 1\r\n";
    for (int a = 0; a < authors; ++a) out += "AU  - Author" + std::string(1, static_cast<char>('A' + a)) + " X\r\n";
    out += "TI  - " + TitleOfLength(title_length) + "\r\nSO  - Gut 1999;1:1-2\r\n\r\n";
  };
  add(60, 1);   // one title line, one author
  add(130, 2);  // two lines, two authors
  add(200, 3);  // three lines, three authors
  add(200, 20);
  WriteText(s, "Output", out);
  s.Run(quillery::Main, kImportKeys);
  EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "");

  OpenedDatabase o;
  catalog::SubjectRecord subject;
  int32_t sn = o.ImportSubject(&subject);
  std::vector<int32_t> chain = o.Chain(subject);
  ASSERT_EQ(chain.size(), 4u);
  catalog::CitationRecord first = o.Main(chain[0]);
  EXPECT_EQ(chain[0], 1);
  EXPECT_EQ(first.subject, sn);
  EXPECT_EQ(first.previous_citation, 0);
  EXPECT_EQ(subject.first_citation, chain[0]);
  // A link of 0 means there is no such record: a title of one line needs no continuation, and up
  // to two authors fit in the main record.
  EXPECT_EQ(first.first_title_continuation, 0);
  EXPECT_EQ(first.other_authors, 0);

  // Two lines: main, then the line-2 record at the next number.
  catalog::CitationRecord second = o.Main(chain[1]);
  EXPECT_EQ(second.first_title_continuation, chain[1] + 1);
  catalog::ContinuationRecord line2;
  line2.Load(o.Cit(second.first_title_continuation).data());
  EXPECT_EQ(line2.kind, 2);
  EXPECT_EQ(line2.back_link, chain[1]);
  EXPECT_EQ(line2.next_link, 0);
  EXPECT_EQ(second.other_authors, 0);

  // Three lines and a third author: main n, line 2 n+1, line 3 n+2, other authors n+3.
  int32_t n = chain[2];
  catalog::CitationRecord third = o.Main(n);
  EXPECT_EQ(third.first_title_continuation, n + 1);
  line2.Load(o.Cit(n + 1).data());
  EXPECT_EQ(line2.next_link, n + 2);
  catalog::ContinuationRecord line3;
  line3.Load(o.Cit(n + 2).data());
  EXPECT_EQ(line3.kind, 2);
  EXPECT_EQ(line3.back_link, n + 1);
  EXPECT_EQ(third.other_authors, n + 3);
  // Read as raw bytes to pin the layout: the kind 4 in the first byte, the main record's number in
  // the next four, then author codes of two bytes each. The third author is in the first slot and
  // the slot after it is empty.
  Bytes others = o.Cit(n + 3);
  EXPECT_EQ(others[0], 4);
  EXPECT_EQ(platform::le::GetI32(others.data() + 1), n);
  EXPECT_GT(platform::le::GetI16(others.data() + 5), 0);
  EXPECT_EQ(platform::le::GetI16(others.data() + 7), 0);
  // The third citation takes the four numbers n to n + 3, so the next main record follows without
  // a gap.
  EXPECT_EQ(chain[3], n + 4);
  EXPECT_EQ(o.AuthorCodes(o.Main(chain[3])).size(), 20u);
  for (int16_t code : o.AuthorCodes(o.Main(chain[3]))) EXPECT_TRUE(o.CaxHolds(code, chain[3]));
}

TEST(ImportRun, ConvertedFileWithAFailingPrinter) {
  QUILL_REQUIRE_SHARED_DATA();
  Session s;
  catalog::DatabaseListRecord db = testing_support::MakeTestDatabase(s);
  std::string file = SharedFile("converted-old-format.txt");
  WriteText(s, "Output", file);
  std::vector<std::string> rejected;
  std::vector<Expected> expected = ExpectedCitations(file, &rejected);
  // Fixed totals, so that a change in the parser which shifts records between accepted and
  // rejected is seen here, even though the program would shift along with the expected list.
  ASSERT_EQ(expected.size(), 584u);
  ASSERT_EQ(rejected.size(), 205u);
  // The printer cannot be written: the import goes on.
  setenv("QUILL_PRINTER", "file:no-such-directory/printer", 1);
  s.Run(quillery::Main, kImportKeys);
  unsetenv("QUILL_PRINTER");
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "");
  ExpectFiled(expected, 1);
  std::string problems;
  for (const std::string& r : rejected) problems += r + "\r\n";
  EXPECT_EQ(ReadText(s, "Problems"), problems);
}

// A full author table stops the import with a message; the format error of
// the record before it is still on row 3 and nothing more is filed.
TEST(ImportRun, FullAuthorTableStopsTheImport) {
  Session s;
  testing_support::MakeTestDatabase(s);
  // 32765 entries: the next new author gets 32767, the one after that none.
  Bytes au = s.ReadFile("TEST.AU");
  // Record 0 and 32765 entries make 32766 records. A new entry's code is the record count plus
  // one, so one more author can be added, with 32767, the largest value of a 16-bit code.
  au.resize(32766 * catalog::kAuthorRecordLength, 0);
  s.WriteFile("TEST.AU", au);
  // The first record is rejected for its page "e1", but its author has been added by then and
  // takes the last code. The second record needs another new author and stops the run. The third
  // has a known author and good pages, so it would be filed if the import went on.
  WriteText(s, "Output",
            "UI  - 1\r\nAU  - First New\r\nTI  - T\r\nSO  - Gut 1999;1:e1\r\n\r\n"
            "UI  - 2\r\nAU  - Second New\r\nTI  - T\r\nSO  - Gut 1999;1:1\r\n\r\n"
            "UI  - 3\r\nAU  - First New\r\nTI  - T\r\nSO  - Gut 1999;1:1\r\n");
  s.Run(quillery::Main, "\"1\" Enter \"5\" \"Y\"");  // the keys end at the message
  EXPECT_TRUE(s.script_ended());
  EXPECT_EQ(s.Row(3).substr(0, 22), "Format error in Line5 ") << s.Dump();
  EXPECT_TRUE(s.ScreenContains("The author table has no code left")) << s.Dump();
  // The line given is the counter after the record was read: four field lines and the empty line
  // that ends it make 5.
  EXPECT_EQ(ReadText(s, "PRINTER.OUT"), "Format error in First Page only Val Line 5     e1\r\n");
  s.Run(quillery::Main, "\"1\" Enter \"8\"");
  OpenedDatabase o;
  EXPECT_EQ(store::RecordCount(o.au), 32767);
  EXPECT_EQ(store::RecordCount(o.cit), 1) << "nothing filed, not even the third record";
}

TEST(ImportRun, ClosingTextCountsAndNamesWhereTheRejectionsWent) {
  ImportSummary none;
  // With nothing rejected or skipped, the text leaves out the skipped count and where the
  // rejections went, although a printer name is passed in. Two blanks mark where a new line of the
  // box begins.
  EXPECT_EQ(ImportClosingText(none, "PRINTER.OUT"), "The import has ended  0 citations filed, 0 records rejected");
  ImportSummary one;
  one.filed = 1;
  one.rejected = 1;
  one.skipped = 3;
  EXPECT_EQ(ImportClosingText(one, "the command lp"),
            "The import has ended  1 citation filed, 1 record rejected, 3 records skipped  "
            "The reasons went to the printer: the command lp  The rejected records are in the file Problems");
  // A long path keeps its end within a line of the box.
  std::string text = ImportClosingText(one, "/very/" + std::string(100, 'd') + "/printer.txt");
  std::vector<std::string> lines = screen::SplitLines(text, 10, screen::kMaxBoxLine);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_LE(lines[2].size(), static_cast<size_t>(screen::kMaxBoxLine));
  // rfind with position 0 can match only at the start, so this asks whether the line begins with
  // the text.
  EXPECT_EQ(lines[2].rfind("The reasons went to the printer: ...", 0), 0u) << lines[2];
  EXPECT_EQ(lines[2].substr(lines[2].size() - 15), "ddd/printer.txt") << lines[2];
}

TEST(ResolveCode, FindsByNameKeyAndTakesTheNextFreeCode) {
  testing_support::TestDatabase t;
  catalog::CodeTable authors = catalog::DatabaseCodeTable(catalog::CodeTableKind::kAuthors);
  // Case, commas, full stops and blanks at the end do not matter: both spellings lead to the key
  // of the author already in the table, and no entry is added.
  EXPECT_EQ(ResolveCode(authors, "Smith JA "), 2);
  EXPECT_EQ(ResolveCode(authors, "SMITH, J.A."), 2);
  // A code already in the code index (an entry deleted and its record reused) is passed over.
  std::string taken = catalog::CodeKey(3).str();
  int32_t any = 1;
  // The table's next code by count is 3. With 3 already in the index the search goes on to 4, or
  // two authors would share a code.
  store::AddKey(t.groups().acx, any, taken);
  EXPECT_EQ(ResolveCode(authors, "Doe B"), 4);
  EXPECT_EQ(ResolveCode(authors, "doe b"), 4);
  catalog::CodeTable journals = catalog::DatabaseCodeTable(catalog::CodeTableKind::kJournals);
  std::string long_name = "A Journal Abbreviated";  // 21 characters
  // The first journal goes into record 1 and gets code 2, one above its record number. The 20
  // characters are used for both the abbreviation and the full name.
  EXPECT_EQ(ResolveCode(journals, long_name.substr(0, 20)), 2);
  Bytes rec(catalog::kJournalRecordLength);
  store::GetRec(t.groups().jnl, 1, rec.data());
  catalog::JournalRecord j;
  j.Load(rec.data());
  EXPECT_EQ(j.status, 1);
  EXPECT_EQ(j.abbreviation.str(), "A Journal Abbreviate");
  EXPECT_EQ(j.full_name.str(), "A Journal Abbreviate");
  rec.resize(catalog::kAuthorRecordLength);
  // Record 2 holds code 4 and not 3, since a code was passed over. A record must therefore be
  // looked up through the code index.
  store::GetRec(t.groups().au, 2, rec.data());
  catalog::AuthorRecord a;
  a.Load(rec.data());
  EXPECT_EQ(a.code, 4);
  EXPECT_EQ(a.name.str(), "Doe B");
  any = 1;
  // The made-up entry has to go before the check, because no author record carries code 3.
  store::DeleteKey(t.groups().acx, any, taken);
  EXPECT_EQ(testing_support::Lines(t.Check()), "");
}

TEST(ResolveCode, NeverAbove32767) {
  testing_support::TestDatabase t;
  catalog::CodeTable authors = catalog::DatabaseCodeTable(catalog::CodeTableKind::kAuthors);
  // A table of 32765 entries: the rule's next code is 32767, the last one.
  t.groups().au.record_count = 32766;
  EXPECT_EQ(ResolveCode(authors, "Last Name"), 32767);
  EXPECT_EQ(t.groups().au.record_count, 32767);
  // 0 stands for no code, and the table must be left as it was. A caller has to test for it before
  // filing.
  EXPECT_EQ(ResolveCode(authors, "One Too Many"), 0);
  EXPECT_EQ(t.groups().au.record_count, 32767) << "nothing added";
  EXPECT_EQ(ResolveCode(authors, "LAST NAME"), 32767) << "known names are still found";
  // With the rule's code taken and nothing above it free, no code either.
  catalog::CodeTable journals = catalog::DatabaseCodeTable(catalog::CodeTableKind::kJournals);
  t.groups().jnl.record_count = 32766;
  std::string taken = catalog::CodeKey(32767).str();
  int32_t any = 1;
  store::AddKey(t.groups().jcx, any, taken);
  // The count would still give 32767, but the index has that code and the next would not fit in 16
  // bits. The code is settled before a record is added, so the count stays at 32766.
  EXPECT_EQ(ResolveCode(journals, "Gut"), 0);
  EXPECT_EQ(t.groups().jnl.record_count, 32766);
}

}  // namespace
}  // namespace medline
