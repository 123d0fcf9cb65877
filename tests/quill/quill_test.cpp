// The quill command line: making databases, importing, exit codes and
// messages, locks, and exports that real consumers read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/catalog/database_checker.h"
#include "core/catalog/database_files.h"
#include "core/catalog/record_layouts.h"
#include "core/catalog/side_store.h"
#include "core/exchange/import_reader.h"
#include "quillcheck/quillcheck.h"
#include "tests/quill/quill_support.h"
#include "tests/support/session.h"
#include "tests/support/shared_data.h"

namespace {

using testing_support::QuillRun;
using testing_support::RunQuill;
using testing_support::Session;

// The sample holds eight records, and the counts 8, 9, 16 and 24 in the tests below are built on
// that.
std::string SampleFile() { return std::string(QUILL_SOURCE_DIR) + "/data/sample.medline"; }

// WriteFile takes bytes, so the text is copied into a byte vector; its line ends are the ones
// spelled out in the literal.
void Write(const Session& s, const std::string& name, const std::string& text) {
  s.WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Splits at LF and keeps a CR at the end of a line. A final LF opens no further line, so
// "a\n\nb\n" gives a, an empty line and b, and an empty text gives none. The tests count citations
// this way.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // For a last line without LF this steps past the size, which ends the loop.
    at = end + 1;
  }
  return lines;
}

// The session is not read: the checker gets just a name and drive C, so it looks in the directory
// that drive C stands for at that moment. Callers pass the name in upper case, as the database
// list stores it.
std::vector<std::string> Problems(const Session& s, const std::string& name) {
  catalog::DatabaseListRecord db;
  db.name = name;
  db.drive = "C";
  (void)s;
  return catalog::CheckDatabase(db);
}

TEST(Quill, InitAndNewMakeWhatTheMenuProgramsMake) {
  Session s(false);
  QuillRun init = RunQuill(s.dir(), {"init"});
  EXPECT_EQ(init.code, 0) << init.err;
  std::vector<uint8_t> shipped_fmt;
  {
    FILE* f = std::fopen((std::string(QUILL_SOURCE_DIR) + "/data/Default.FMT").c_str(), "rb");
    // The variable is an int so that a 0xFF byte in the file is not taken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) shipped_fmt.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  EXPECT_EQ(s.ReadFile("Default.FMT"), shipped_fmt);
  EXPECT_EQ(s.ReadFile("CONTROL").size(), 10u);
  // Four bytes in place of the ten that init wrote: a second init that replaced the file would
  // change the size back.
  Write(s, "CONTROL", "mine");
  EXPECT_EQ(RunQuill(s.dir(), {"init"}).out, "") << "nothing is overwritten";
  EXPECT_EQ(s.ReadFile("CONTROL").size(), 4u);

  QuillRun made = RunQuill(s.dir(), {"new", "neuro"});
  EXPECT_EQ(made.code, 0) << made.err;
  for (const catalog::DatabaseFileEntry& e : catalog::kDatabaseFiles) {
    // DatabaseFileName puts the drive in front, as in "C:NEURO" and the extension; the session
    // knows its files without those two characters.
    std::string name = catalog::DatabaseFileName("C", "NEURO", e.extension).substr(2);
    EXPECT_TRUE(s.Exists(name)) << name;
  }
  EXPECT_TRUE(Problems(s, "NEURO").empty());
  std::vector<uint8_t> list = s.ReadFile("DBList");
  // One database makes the list two records long, and its entry is the second, at index 1. The
  // first record is no database, as the listing below shows.
  ASSERT_EQ(list.size(), 2u * catalog::kDatabaseListRecordLength);
  catalog::DatabaseListRecord rec;
  rec.Load(list.data() + catalog::kDatabaseListRecordLength);
  EXPECT_EQ(rec.name.str(), "NEURO");
  EXPECT_EQ(rec.drive.str(), "C");
  QuillRun listed = RunQuill(s.dir(), {"databases"});
  // The columns are name, drive and number of citations, separated by tabs. The name given as
  // neuro comes back in upper case.
  EXPECT_EQ(listed.out, "NEURO\tC\t0\n");

  // The four refusals are a name already taken, a name with a space, one of eleven characters, and
  // a drive letter outside the range.
  struct Refusal {
    std::vector<std::string> args;
    const char* message;
  } refusals[] = {{{"new", "neuro"}, "not a valid new database name"},
                  {{"new", "a b"}, "not a valid new database name"},
                  {{"new", "toolongname"}, "not a valid new database name"},
                  {{"new", "other", "--drive", "Z"}, "the drive is a letter A to E"}};
  for (const Refusal& r : refusals) {
    QuillRun run = RunQuill(s.dir(), r.args);
    EXPECT_EQ(run.code, 2) << r.args[1];
    EXPECT_NE(run.err.find(r.message), std::string::npos) << r.args[1] << ": " << run.err;
  }
  EXPECT_EQ(s.ReadFile("DBList").size(), 2u * catalog::kDatabaseListRecordLength) << "nothing added";
}

// A database SAMPLE holding the project's sample MEDLINE file.
void MakeSample(const Session& s, const std::string& name = "sample") {
  // A failed ASSERT returns from this helper alone. The calling test goes on and would then fail
  // on the database that is not there.
  ASSERT_EQ(RunQuill(s.dir(), {"new", name}).code, 0);
  QuillRun imported = RunQuill(s.dir(), {"import", name, SampleFile()});
  ASSERT_EQ(imported.code, 0) << imported.err;
}

TEST(Quill, ImportFilesUnderTheSubjectPathAndSummarises) {
  Session s(false);
  ASSERT_EQ(RunQuill(s.dir(), {"new", "neuro"}).code, 0);
  // The slash separates levels, so the records go to Streams, a child of Ecology. The import makes
  // both subjects, as the indented listing below shows.
  QuillRun r = RunQuill(s.dir(), {"import", "neuro", SampleFile(), "--subject", "Ecology/Streams"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The summary goes to standard error, apart from the output that a script would read.
  EXPECT_NE(r.err.find("8 filed, 0 rejected, 0 skipped"), std::string::npos) << r.err;
  EXPECT_EQ(RunQuill(s.dir(), {"subjects", "neuro"}).out, "Ecology\n  Streams\n");
  // A second run files under the same subject.
  EXPECT_EQ(RunQuill(s.dir(), {"import", "neuro", SampleFile(), "--subject", "ecology/streams"}).code, 0);
  // The same eight records are filed a second time and none is skipped, which makes 16. The path
  // in lower case has to find the existing subjects, or the listing would show a second pair.
  EXPECT_EQ(Lines(RunQuill(s.dir(), {"search", "neuro", "--subject", "Ecology/Streams"}).out).size(), 16u);
  EXPECT_EQ(RunQuill(s.dir(), {"subjects", "neuro"}).out, "Ecology\n  Streams\n");
  EXPECT_TRUE(Problems(s, "NEURO").empty()) << testing::PrintToString(Problems(s, "NEURO"));
  // "-" reads standard input (the program itself, as a script runs it).
  QuillRun piped = testing_support::RunShell("cat " + SampleFile() + " | " + std::string(QUILL_BINARY_DIR) +
                                             "/quill -C " + s.dir() + " import neuro - --subject Ecology");
  // RunShell joins standard error to the output, so the summary is looked for in out. The status
  // of a pipeline is that of its last command, here quill.
  EXPECT_EQ(piped.code, 0) << piped.out;
  EXPECT_NE(piped.out.find("standard input: 8 filed, 0 rejected, 0 skipped"), std::string::npos) << piped.out;
  EXPECT_EQ(RunQuill(s.dir(), {"subjects", "neuro"}).out, "Ecology\n  Streams\n");
  // With --subtree the eight records filed under Ecology itself are added to the sixteen under
  // Streams.
  EXPECT_EQ(Lines(RunQuill(s.dir(), {"search", "neuro", "--subject", "ecology", "--subtree"}).out).size(), 24u);
}

// One run of several files: a record a MEDLINE file filed is known to a RIS
// file after it (the MEDLINE rows are written many at a time).
TEST(Quill, ImportOfSeveralFilesKnowsTheRecordsOfTheFilesBefore) {
  Session s(false);
  ASSERT_EQ(RunQuill(s.dir(), {"new", "dup"}).code, 0);
  // The two records agree in their DOI. The RIS one has no PMID, writes the author's given name in
  // full and leaves out the full stop of the title, so comparing the raw text of those fields
  // would not match them.
  Write(s, "a.medline",
        "PMID- 31234567\nTI  - Shared record title.\nAU  - Smith J\nTA  - J Test\nDP  - 2020\n"
        "LID - 10.1000/shared.1 [doi]\n\n");
  Write(s, "b.ris",
        "TY  - JOUR\r\nTI  - Shared record title\r\nAU  - Smith, John\r\nJO  - J Test\r\nPY  - 2020\r\n"
        "DO  - 10.1000/shared.1\r\nER  - \r\n");
  // The order matters: the MEDLINE record must already be known when the RIS file is read in the
  // same run.
  QuillRun r = RunQuill(s.dir(), {"import", "dup", s.Path("a.medline"), s.Path("b.ris")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("b.ris: 0 filed, 0 rejected, 1 skipped"), std::string::npos) << r.err;
  EXPECT_EQ(Lines(RunQuill(s.dir(), {"search", "dup", "--author", "smith j"}).out).size(), 1u);
}

// A file larger than the piece the import reads at a time is filed as the
// same records given in files of one record each; a file that cannot be
// read stops the run before anything is filed.
TEST(Quill, ImportOfFilesLargerThanAPieceFilesWhatSmallFilesFile) {
  Session s(false);
  ASSERT_EQ(RunQuill(s.dir(), {"new", "big"}).code, 0);
  ASSERT_EQ(RunQuill(s.dir(), {"new", "small"}).code, 0);
  // More than 700 bytes in each record bring 250 of them to over 175,000 bytes, enough to pass the
  // size checks below.
  const std::string abstract(700, 'w');
  std::string medline, ris;
  std::vector<std::string> small = {"import", "small"};
  constexpr int kRecords = 250;
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    // The PMIDs run from 40000 to 40249 and the RIS records each have a DOI of their own, so that
    // none is skipped as known. The title is continued on a second line to test the joining too.
    std::string m = "PMID- " + std::to_string(40000 + i) + "\r\nTI  - Streamed title " + n +
                    "\r\n      over two lines.\r\nAU  - Author" + std::to_string(i % 7) +
                    " J\r\nTA  - J Test\r\nDP  - 2020\r\nAB  - " + abstract + " " + n + "\r\n\r\n";
    std::string r = "TY  - JOUR\r\nTI  - RIS title " + n + "\r\nAU  - Writer" + std::to_string(i % 5) +
                    ", Anna\r\nJO  - J Test\r\nPY  - 2021\r\nDO  - 10.1000/stream." + n + "\r\nAB  - " + abstract +
                    "\r\nER  - \r\n";
    medline += m;
    ris += r;
    Write(s, "m" + n + ".medline", m);
    Write(s, "r" + n + ".ris", r);
    small.push_back(s.Path("m" + n + ".medline"));
  }
  // The RIS files follow after all the MEDLINE files. This is the order in which the large import
  // reads the records, and the two exports can be equal only if the order agrees.
  for (int i = 0; i < kRecords; ++i) small.push_back(s.Path("r" + std::to_string(i) + ".ris"));
  // The files must be longer than three pieces, or the import would hardly cross a piece boundary
  // and the comparison would show nothing.
  ASSERT_GT(medline.size(), 3 * medline::kImportPieceSize);
  ASSERT_GT(ris.size(), 3 * medline::kImportPieceSize);
  Write(s, "all.medline", medline);
  Write(s, "all.ris", ris);

  // The second argument is a directory, which cannot be read as a file. It stands after a good
  // file on purpose: the run must find it before it files the first one.
  QuillRun refused = RunQuill(s.dir(), {"import", "big", s.Path("all.medline"), s.dir()});
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("cannot read " + s.dir()), std::string::npos) << refused.err;
  // The author belongs to the first record of the good file, so finding the name would mean that
  // something was filed before the refusal.
  QuillRun nothing = RunQuill(s.dir(), {"search", "big", "--author", "author0 j"});
  EXPECT_NE(nothing.code, 0) << "nothing was filed: " << nothing.out;

  QuillRun big = RunQuill(s.dir(), {"import", "big", s.Path("all.medline"), s.Path("all.ris")});
  ASSERT_EQ(big.code, 0) << big.err;
  EXPECT_NE(big.err.find("all.medline: 250 filed, 0 rejected, 0 skipped"), std::string::npos) << big.err;
  EXPECT_NE(big.err.find("all.ris: 250 filed, 0 rejected, 0 skipped"), std::string::npos) << big.err;
  QuillRun one_by_one = RunQuill(s.dir(), small);
  ASSERT_EQ(one_by_one.code, 0) << one_by_one.err;
  for (const char* format : {"medline", "ris"}) {
    QuillRun a = RunQuill(s.dir(), {"export", "big", "--format", format});
    QuillRun b = RunQuill(s.dir(), {"export", "small", "--format", format});
    ASSERT_EQ(a.code, 0) << a.err;
    // Compared inside EXPECT_TRUE so that a difference does not print two exports of hundreds of
    // kilobytes.
    EXPECT_TRUE(a.out == b.out) << format << " exports differ";
    EXPECT_NE(a.out.find("Streamed title 249 over two lines."), std::string::npos) << format;
    // In the MEDLINE export a record imported from RIS is expected to open with PMID- as well,
    // although it came without one. Both formats therefore have to count 500 records.
    const std::string opening = std::string(format) == "ris" ? "TY  - " : "PMID- ";
    size_t records = 0;
    for (size_t at = a.out.find(opening); at != std::string::npos; at = a.out.find(opening, at + 1)) ++records;
    EXPECT_EQ(records, 2u * kRecords) << format;
  }
}

TEST(Quill, ExitCodesAndMessages) {
  Session s(false);
  MakeSample(s);
  // The first record has no title and is rejected. The second is complete and must be filed all
  // the same, which is checked after the loop.
  Write(s, "bad.ris",
        "TY  - JOUR\r\nAU  - Smith, John\r\nER  - \r\nTY  - JOUR\r\nTI  - Kept\r\nAU  - Jones, B\r\nER  - \r\n");
  Write(s, "bad.medline", "UI  - 88000001\nTI  - Title only\n\nPMID- 1\nAU  - Smith J\nTA  - J X\n\n");
  // Code 2 stands for a request that could not be carried out, code 1 for one that ran but found
  // nothing or rejected a record. Two --author options must both hold: each of the two names is
  // known, but no citation has both.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;  // on standard error
  } cases[] = {
      {{"search", "nosuch", "--author", "x"}, 2, "no database nosuch in DBList"},
      {{"search", "sample", "--colour", "red"}, 2, "unknown option --colour"},
      {{"search", "sample", "--sort", "title"}, 2, "unknown sort field 'title'"},
      {{"frobnicate"}, 2, "unknown command frobnicate"},
      {{"export", "sample"}, 2, "export needs --format"},
      {{"search", "sample", "--author", "nobody"}, 1, "no author nobody in the database"},
      {{"search", "sample", "--author", "quint ab", "--author", "lindqvist e"}, 1, "no citations match"},
      {{"show", "sample", "999"}, 1, "no citation 999 in sample"},
      {{"import", "sample", "missing.medline"}, 2, "cannot read missing.medline"},
      {{"import", "sample", s.Path("bad.ris")}, 1, "rejected: no title (TI)"},
      // Each reject line says "rejected" once, before the fault or after the record's name.
      {{"import", "sample", s.Path("bad.medline")}, 1, ": line 3: rejected: Format error missing Author Line 3\n"},
      {{"import", "sample", s.Path("bad.medline")}, 1, ": line 7: PMID 1 rejected: no title\n"},
  };
  // The cases share one database and run in order. The file bad.medline can be imported twice
  // because neither of its records is ever filed.
  for (const Case& c : cases) {
    QuillRun r = RunQuill(s.dir(), c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args.back() << ": " << r.err;
  }
  EXPECT_NE(RunQuill(s.dir(), {"search", "sample", "--author", "jones b"}).out.find("Kept"), std::string::npos)
      << "the accepted record of the RIS file was filed";
}

// quillcheck's own output over the database NAME of the session.
std::string QuillcheckOutput(const Session& s, const std::string& name) {
  // quillcheck gets the path of the database without an extension, and it uses that path as the
  // name in its output.
  std::vector<std::string> all = {"quillcheck", s.Path(name)};
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  quillcheck::Main(static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  // Capturing has to be ended for both streams, so the error text is fetched and dropped. The
  // caller compares standard output alone.
  testing::internal::GetCapturedStderr();
  return testing::internal::GetCapturedStdout();
}

// check prints what quillcheck prints: the side store's stale rows, each
// problem, and the summary with the counts of what was checked.
TEST(Quill, CheckPrintsQuillchecksNoticesAndSummary) {
  Session s(false);
  MakeSample(s);
  // One record with a PMID joins the eight of the sample, which makes the nine citations counted
  // below. It is the one looked up in the side store later.
  Write(s, "one.medline", "PMID- 101\nTI  - First title\nAU  - Smith J\nDP  - 2019\nTA  - Gut\n\n");
  ASSERT_EQ(RunQuill(s.dir(), {"import", "sample", s.Path("one.medline")}).code, 0);
  // Runs both programs over the same files and wants equal text. The exit code of check is
  // compared with the one given, and the output is returned for closer checks.
  auto same_as_quillcheck = [&](const std::string& what, int code) {
    QuillRun check = RunQuill(s.dir(), {"check", "sample"});
    EXPECT_EQ(check.code, code) << what << "\n" << check.out << check.err;
    // quillcheck names the database by the path it was given.
    std::string own = QuillcheckOutput(s, "SAMPLE");
    std::string prefix = s.Path("SAMPLE") + ": ";
    // The search goes on at the place just replaced. The new text does not contain the long
    // prefix, so the loop ends.
    for (size_t at = own.find(prefix); at != std::string::npos; at = own.find(prefix, at))
      own.replace(at, prefix.size(), "sample: ");
    EXPECT_EQ(check.out, own) << what;
    return check.out;
  };
  std::string out = same_as_quillcheck("sound", 0);
  EXPECT_NE(out.find("sample: no problems found (9 citations, 1 subject, "), std::string::npos) << out;

  // The modern citation's title changed by a program that does not know the side store.
  int32_t n = 0;
  {
    // The store is opened in a block of its own so that it is closed again before the citation
    // file is changed and the checks run.
    auto side = catalog::SideStore::OpenPath(s.Path("SAMPLE.SQL"), false, nullptr);
    ASSERT_NE(side, nullptr);
    // Zero stands for a PMID not found, and the assertion after it keeps the offset below from
    // pointing at record 0.
    n = side->FindByPmid("101").value_or(0);
    ASSERT_NE(n, 0);
  }
  std::vector<uint8_t> cit = s.ReadFile("SAMPLE.CIT");
  // Record n starts at n times the record length, and the title's first letter lies one byte after
  // the start of its field. "First title" becomes "first title", which no longer agrees with the
  // side store while the file keeps its length.
  cit[static_cast<size_t>(n) * catalog::kCitationRecordLength + catalog::citation_offset::kTitle + 1] = 'f';
  s.WriteFile("SAMPLE.CIT", cit);
  // A stale row is a notice and not a problem, so the exit code stays 0.
  out = same_as_quillcheck("a stale row", 0);
  EXPECT_NE(out.find("no longer agrees with citation record " + std::to_string(n) + "; kept as stale\n"),
            std::string::npos)
      << out;

  std::vector<uint8_t> jnl = s.ReadFile("SAMPLE.Jnl");
  // One byte too many at the end of the journal file is counted as a single problem and turns the
  // exit code to 1. The stale row from before is still there and does not add to that count.
  jnl.push_back(0);
  s.WriteFile("SAMPLE.Jnl", jnl);
  out = same_as_quillcheck("a damaged file", 1);
  EXPECT_NE(out.find("sample: 1 problem found (9 citations, "), std::string::npos) << out;
}

// A name longer than its table's field is stored cut (a journal abbreviation
// to 20 characters, an author's name to 25): the search finds it by the name
// as imported and by the name as stored.
TEST(Quill, SearchFindsNamesLongerThanTheirTablesField) {
  Session s(false);
  ASSERT_EQ(RunQuill(s.dir(), {"new", "long"}).code, 0);
  // The first journal is cut after 20 characters to "Proc Natl Acad Sci U". The second, 18
  // characters long, is the beginning of the first, and a search for it must still find just its
  // own citation. The long author name has 27 characters, so the cut at 25 takes off the initials.
  Write(s, "two.medline",
        "PMID- 1\nTI  - Long names\nAU  - Vanderbilt-Hollingsworth JA\nTA  - Proc Natl Acad Sci U S A\nDP  - 2001\n\n"
        "PMID- 2\nTI  - Short names\nAU  - Smith J\nTA  - Proc Natl Acad Sci\nDP  - 2002\n\n");
  ASSERT_EQ(RunQuill(s.dir(), {"import", "long", s.Path("two.medline")}).code, 0);
  struct Case {
    std::vector<std::string> criteria;
    const char* title;  // the one citation found
  } cases[] = {
      {{"--journal", "Proc Natl Acad Sci U S A"}, "Long names"},
      {{"--journal", "proc natl acad sci u"}, "Long names"},
      {{"--journal", "Proc Natl Acad Sci"}, "Short names"},
      {{"--author", "Vanderbilt-Hollingsworth JA"}, "Long names"},
      {{"--author", "Vanderbilt-Hollingsworth"}, "Long names"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"search", "long"};
    // The criteria follow the command and the database name; element 1 is the value searched for
    // and names the case in the messages.
    args.insert(args.end(), c.criteria.begin(), c.criteria.end());
    QuillRun r = RunQuill(s.dir(), args);
    EXPECT_EQ(r.code, 0) << c.criteria[1] << ": " << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << c.criteria[1] << ": " << r.out;
    // The tabs on both sides make sure that the title fills its whole column.
    EXPECT_NE(lines[0].find("\t" + std::string(c.title) + "\t"), std::string::npos) << c.criteria[1] << ": " << r.out;
  }
}

// A damaged index ends the run through the store's report: KEYSTORE.ERR,
// one line on standard error, exit code 2.
TEST(Quill, AFatalStoreErrorIsOneLineAndExitCodeTwo) {
  Session s(false);
  MakeSample(s);
  std::vector<uint8_t> cax = s.ReadFile("SAMPLE.CAX");
  // The end of the range is not included, so the eight bytes 4 to 11 are overwritten and the first
  // four stay as they were.
  std::fill(cax.begin() + 4, cax.begin() + 12, 0x7F);  // the header's page numbers
  s.WriteFile("SAMPLE.CAX", cax);
  // An author search has to go through the damaged index; the message below names that file.
  QuillRun r = RunQuill(s.dir(), {"search", "sample", "--author", "hartwell pl"});
  EXPECT_EQ(r.code, 2);
  // Exactly one line end means that the report is a single line, with nothing before or after it.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("store error 1006"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("C:SAMPLE.CAX"), std::string::npos) << r.err;
  EXPECT_TRUE(s.Exists("KEYSTORE.ERR"));
  EXPECT_EQ(r.out, "");
}

TEST(Quill, WritersLockOutReadersShareALock) {
  Session s(false);
  MakeSample(s);
  // Opening for reading is enough, since flock does not ask for write access.
  int fd = ::open(s.Path("SAMPLE.CIT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A flock belongs to the open file and not to the process. That is why this lock stands against
  // quill although RunQuill runs in the same process and opens the file anew.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);  // a full-screen program has picked it
  QuillRun read = RunQuill(s.dir(), {"search", "sample", "--journal", "water res"});
  EXPECT_EQ(read.code, 2);
  EXPECT_NE(read.err.find("database SAMPLE is in use by another program"), std::string::npos) << read.err;
  // A second flock on the same descriptor changes the exclusive lock into a shared one. A search
  // can then join in, while an import, which needs the database for itself, is still refused.
  ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);  // another reader
  EXPECT_EQ(RunQuill(s.dir(), {"search", "sample", "--journal", "water res"}).code, 0);
  QuillRun write = RunQuill(s.dir(), {"import", "sample", SampleFile()});
  EXPECT_EQ(write.code, 2);
  EXPECT_NE(write.err.find("in use by another program"), std::string::npos) << write.err;
  ::close(fd);
  // Making a database is guarded by a lock file for the whole directory, apart from the locks on
  // single databases. O_CREAT makes the file if no program has done so yet.
  int dir_lock = ::open(s.Path(".quillery.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(::flock(dir_lock, LOCK_EX | LOCK_NB), 0);  // quillery runs in the directory
  QuillRun made = RunQuill(s.dir(), {"new", "other"});
  EXPECT_EQ(made.code, 2);
  EXPECT_NE(made.err.find("another program works in this directory"), std::string::npos) << made.err;
  ::close(dir_lock);
}

// pandoc reads the CSL-JSON and the BibTeX export with --citeproc and
// renders one bibliography entry per citation, without a warning.
// Readers share the database's lock, so they write nothing: a database
// without its journal index (as the old program leaves it) is searched by a
// scan, and readers running at once all give the same answer.
TEST(Quill, ReadersAtOnceOfADatabaseWithoutItsJournalIndex) {
  QUILL_REQUIRE_SHARED_DATA();
  Session s(false);
  ASSERT_EQ(RunQuill(s.dir(), {"new", "big"}).code, 0);
  // The exit code of this import is not checked; the search after it shows that the database holds
  // something to find.
  RunQuill(s.dir(), {"import", "big", testing_support::SharedDataDir() + "/medline/converted-old-format.txt"});
  // This answer is taken while the index is still there, so the readers' scans are measured
  // against the result of the indexed search.
  QuillRun want = RunQuill(s.dir(), {"search", "big", "--journal", "2"});
  ASSERT_EQ(want.code, 0) << want.err;
  std::filesystem::remove(s.Path("BIG.CJX"));
  std::filesystem::remove(s.Path("BIG.CJS"));
  const std::string quill = std::string(QUILL_BINARY_DIR) + "/quill -C " + s.dir();
  // Starts eight readers as processes of their own, because RunQuill could run them only one after
  // another. Each writes output and errors to its own file, so an error message would show up as a
  // difference. The script waits for each process and exits with the number that failed.
  QuillRun readers = testing_support::RunShell(
      "pids=; for i in 1 2 3 4 5 6 7 8; do " + quill + " search big --journal 2 > " + s.Path("out") +
      "$i 2>&1 & pids=\"$pids $!\"; done; fails=0; for p in $pids; do wait $p || fails=$((fails+1)); done; "
      "exit $fails");
  EXPECT_EQ(readers.code, 0) << readers.out;
  for (int i = 1; i <= 8; ++i) {
    std::vector<uint8_t> got = s.ReadFile("out" + std::to_string(i));
    EXPECT_EQ(std::string(got.begin(), got.end()), want.out) << "reader " << i;
  }
  // Eight readers that each tried to build the missing index would write under a shared lock, so
  // the file must still be absent.
  EXPECT_FALSE(s.Exists("BIG.CJX")) << "a reader made the journal index";
  EXPECT_FALSE(s.Exists("KEYSTORE.ERR"));
  // The next writer makes it again.
  ASSERT_EQ(RunQuill(s.dir(), {"import", "big", SampleFile()}).code, 0);
  // An import holds the database alone and may write, so it is the one to bring the index back.
  EXPECT_TRUE(s.Exists("BIG.CJX"));
  EXPECT_TRUE(Problems(s, "BIG").empty()) << testing::PrintToString(Problems(s, "BIG"));
}

// A RIS author whose given name starts with a letter outside ASCII: the
// initial is that whole letter in the side store (UTF-8) and its Latin form
// in the author table, so the name key finds it.
TEST(Quill, RisInitialsOutsideAscii) {
  Session s(false);
  ASSERT_EQ(RunQuill(s.dir(), {"new", "ris"}).code, 0);
  // The literal is broken after \x99 because the d that follows is a hex digit and would be taken
  // into the escape.
  Write(s, "one.ris",
        "TY  - JOUR\r\nTI  - Polish names\r\nAU  - J\xC4\x99"
        "drkiewicz, \xC5\x81ukasz\r\nJO  - J Test\r\n"
        "PY  - 2020\r\nVL  - 5\r\nSP  - 10\r\nER  - \r\n");
  ASSERT_EQ(RunQuill(s.dir(), {"import", "ris", s.Path("one.ris")}).code, 0);
  // The search is typed in plain Latin letters, so both the surname and the initial have to be
  // reduced to that form to match.
  QuillRun found = RunQuill(s.dir(), {"search", "ris", "--author", "jedrkiewicz l"});
  EXPECT_EQ(found.code, 0) << found.err;
  // The initial is shown as both bytes of its UTF-8 letter. Cutting the given name after one byte
  // would leave half a character here.
  EXPECT_NE(found.out.find("\tJ\xC4\x99"
                           "drkiewicz \xC5\x81\t2020\tPolish names\t"),
            std::string::npos)
      << found.out;
}

TEST(Quill, PandocRendersEveryExportedCitation) {
  if (testing_support::RunShell("pandoc --version").code != 0) GTEST_SKIP() << "pandoc is not installed";
  Session s(false);
  MakeSample(s);
  // The text cites nothing, so nocite with @* is what tells pandoc to list each entry of the
  // bibliography.
  Write(s, "cite.md", "---\nnocite: '@*'\n---\n");
  for (std::string format : {"csljson", "bibtex"}) {
    std::string out = s.Path(format == "csljson" ? "refs.json" : "refs.bib");
    QuillRun e = RunQuill(s.dir(), {"export", "sample", "--format", format, "-o", out});
    ASSERT_EQ(e.code, 0) << e.err;
    // With --wrap=none an entry stays on one line, so the lines that are not empty can be counted
    // as entries.
    QuillRun p = testing_support::RunShell("pandoc " + s.Path("cite.md") + " --citeproc --bibliography=" + out +
                                           " -t plain --wrap=none");
    ASSERT_EQ(p.code, 0) << p.out;
    // Warnings go to standard error, which RunShell adds to the output, so they can be found here.
    EXPECT_EQ(p.out.find("[WARNING]"), std::string::npos) << format << ":\n" << p.out;
    std::vector<std::string> entries;
    for (const std::string& line : Lines(p.out))
      if (!line.empty()) entries.push_back(line);
    EXPECT_EQ(entries.size(), 8u) << format << ":\n" << p.out;
    EXPECT_NE(p.out.find("Hartwell, P. L., K. M. Ostrander, and A. B. Quint. 1988."), std::string::npos)
        << format << ":\n"
        << p.out;
    // CSL-JSON titles are title-cased by the style; a braced BibTeX title is kept as written.
    EXPECT_NE(p.out.find(format == "csljson" ? "Diurnal Oxygen Budgets of a Chalk River"
                                             : "Diurnal oxygen budgets of a chalk river"),
              std::string::npos)
        << format << ":\n"
        << p.out;
    EXPECT_NE(p.out.find("Okafor, C. N. 1991."), std::string::npos) << format << ":\n" << p.out;
  }
}

// What RIS carries survives a trip out and back in: every field of every
// citation of the second database equals the first's.
TEST(Quill, RisRoundTripKeepsEveryFieldRisCarries) {
  Session s(false);
  MakeSample(s);
  // The record is made of awkward cases: a letter outside ASCII, an organization as author, a
  // title longer than eighty characters, a full date, a page range, and two UR lines with other
  // tags between them.
  Write(s, "extra.ris",
        "TY  - JOUR\r\nAU  - M\xC3\xBCller, Hans Peter\r\nAU  - World Health Organization\r\n"
        "TI  - Salt & water: a very long title that needs more than one line of the eighty characters a line holds\r\n"
        "JO  - J Hydrol\r\nJF  - Journal of Hydrology\r\nPY  - 2004/05/01\r\nVL  - 291\r\nIS  - 3-4\r\n"
        "SP  - 160\r\nEP  - 175\r\nDO  - 10.1016/j.jhydrol.2003.12.010\r\nAN  - 15012345\r\n"
        "AB  - What was found.\r\nKW  - Salinity\r\nKW  - Groundwater\r\nN1  - Read in full\r\n"
        "UR  - https://example.org/hydrol?id=7\r\nM3  - Research Article\r\nC7  - e12\r\n"
        "UR  - https://example.org/mirror\r\nER  - \r\n");
  ASSERT_EQ(RunQuill(s.dir(), {"import", "sample", s.Path("extra.ris")}).code, 0);
  // Taken from the first database before the trip, as the measure for the second.
  QuillRun first = RunQuill(s.dir(), {"export", "sample", "--format", "json"});
  QuillRun ris = RunQuill(s.dir(), {"export", "sample", "--format", "ris", "-o", s.Path("out.ris")});
  ASSERT_EQ(ris.code, 0) << ris.err;
  ASSERT_EQ(RunQuill(s.dir(), {"new", "back"}).code, 0);
  QuillRun back = RunQuill(s.dir(), {"import", "back", s.Path("out.ris")});
  ASSERT_EQ(back.code, 0) << back.err;
  QuillRun second = RunQuill(s.dir(), {"export", "back", "--format", "json"});
  std::vector<std::string> a = Lines(first.out), b = Lines(second.out);
  ASSERT_EQ(a.size(), 9u);
  ASSERT_EQ(a.size(), b.size());
  // Record numbers may differ (the first database's were taken in another order).
  auto fields = [](const std::string& line) { return line.substr(line.find(',')); };
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(fields(b[i]), fields(a[i])) << "citation " << i + 1;
  // The extra record was filed last and is the last line of the export. A name with a comma is
  // split into family and given name, while one without a comma stays whole as a literal.
  EXPECT_NE(a.back().find("\"family\":\"M\xC3\xBCller\",\"given\":\"Hans Peter\""), std::string::npos) << a.back();
  EXPECT_NE(a.back().find("\"literal\":\"World Health Organization\""), std::string::npos) << a.back();
  EXPECT_NE(a.back().find("\"doi\":\"10.1016/j.jhydrol.2003.12.010\",\"pmid\":\"15012345\""), std::string::npos);
  EXPECT_NE(a.back().find("\"keywords\":[\"Salinity\",\"Groundwater\"],\"notes\":\"Read in full\""), std::string::npos);
  // UR and the tags no field takes come back, in order, from the side store.
  const char* kept[] = {"UR  - https://example.org/hydrol?id=7", "M3  - Research Article", "C7  - e12",
                        "UR  - https://example.org/mirror"};
  QuillRun again_ris = RunQuill(s.dir(), {"export", "back", "--format", "ris"});
  // Each search begins where the line before was found, so a tag that came back in the wrong order
  // is not found. Without this the test would accept any order.
  size_t from = 0;
  for (const char* line : kept) {
    size_t at = again_ris.out.find(std::string(line) + "\r\n", from);
    EXPECT_NE(at, std::string::npos) << line << "\n" << again_ris.out;
    // After a miss the position stays, so the remaining lines are still looked for from a valid
    // place.
    if (at != std::string::npos) from = at;
  }
  // The record number follows the first colon of the line, and stoi stops reading at the comma
  // after it.
  std::string last_id = a.back().substr(a.back().find(':') + 1);
  QuillRun shown = RunQuill(s.dir(), {"show", "sample", std::to_string(std::stoi(last_id))});
  EXPECT_NE(shown.out.find("RIS UR:    https://example.org/hydrol?id=7\nRIS M3:    Research Article\n"),
            std::string::npos)
      << shown.out;
  // The same PMID again is skipped.
  QuillRun again = RunQuill(s.dir(), {"import", "back", s.Path("extra.ris")});
  // The file holds the single extra record, and its PMID came back with the export, so the import
  // knows it.
  EXPECT_NE(again.err.find("0 filed, 0 rejected, 1 skipped"), std::string::npos) << again.err;
  EXPECT_TRUE(Problems(s, "BACK").empty()) << testing::PrintToString(Problems(s, "BACK"));
}

// Show prints all the fixed record and the side store hold of a citation.
TEST(Quill, ShowPrintsTheFixedRecordAndTheSideData) {
  Session s(false);
  ASSERT_EQ(RunQuill(s.dir(), {"new", "modern"}).code, 0);
  // The date has a season in place of a month and the page is e5350, not a number. Both must be
  // shown as written, the date beside the bare year and the page also as the article number.
  Write(s, "one.medline",
        "PMID- 30501481\nOWN - NLM\nDP  - 2015 Autumn\nTI  - Interferon-gamma promotes fratricide.\nPG  - e5350\n"
        "LID - 10.1000/abc.123 [doi]\nAB  - An abstract.\nFAU - Jedrkiewicz, Renata\nAU  - Jedrkiewicz R\n"
        "AUID- ORCID: 0000-0002-1825-0097\nLA  - eng\nPT  - Journal Article\nTA  - J Test\n"
        "JT  - Journal of Testing\nIS  - 1234-5678 (Print)\nVI  - 97\nIP  - 3\nMH  - *Humans\n"
        "PMC - PMC1234567\n\n");
  QuillRun imported = RunQuill(s.dir(), {"import", "modern", s.Path("one.medline")});
  ASSERT_EQ(imported.code, 0) << imported.err;
  std::string json = RunQuill(s.dir(), {"export", "modern", "--format", "json"}).out;
  size_t at = json.find("\"record\":");
  ASSERT_NE(at, std::string::npos) << json;
  // The offset 9 is the length of "record": with its quotes and colon, so stoi starts at the first
  // digit.
  std::string id = std::to_string(std::stoi(json.substr(at + 9)));
  QuillRun shown = RunQuill(s.dir(), {"show", "modern", id});
  ASSERT_EQ(shown.code, 0) << shown.err;
  // Each expected line is looked for with its line end, so a value with more text after it fails.
  // For the ISSN this means that "(Print)" has to be gone.
  for (const char* line :
       {"Title:     Interferon-gamma promotes fratricide.",
        "Author:    Jedrkiewicz, Renata (ORCID 0000-0002-1825-0097)", "Journal:   J Test (Journal of Testing)",
        "Volume:    97", "Issue:     3", "Page text: e5350", "Article:   e5350", "Year:      2015",
        "Date:      2015 Autumn", "DOI:       10.1000/abc.123", "PMID:      30501481", "Abstract:  An abstract.",
        "MH:        *Humans", "PT:        Journal Article", "LA:        eng", "IS:        1234-5678",
        "PMC:       PMC1234567"})
    EXPECT_NE(shown.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << shown.out;
}

}  // namespace

namespace {

// The modern sample files of the shared folder.
const char* const kModernSamples[] = {"biopython-pubmed_result1.txt",
                                      "biopython-pubmed_result2.txt",
                                      "biopython-pubmed_result3.txt",
                                      "biopython-pubmed_result4.txt",
                                      "biopython-efetch2.txt",
                                      "holub008nbib-pubmed-balloongui-set.nbib",
                                      "holub008nbib-single.nbib",
                                      "holub008nbib-pmc_medlars.txt",
                                      "blachlylabnbib-pubmed.nbib",
                                      "metaknowledge-medline_test.medline",
                                      "revtools-restoration_pubmed.nbib",
                                      "pybibx-pubmed.txt",
                                      "pybibx-mcda_pubmed.txt",
                                      "jabref-MedlinePlainImporterStringOutOfBounds.txt",
                                      "jabref-MedlinePlainImporterTestMultipleEntries.txt",
                                      "bioruby-20146148_modified.medline",
                                      "synthesisr-PubMed_example.txt",
                                      "synthesisr-res_synth_methods.txt"};

// A JSON Lines export without the record numbers, and (for RIS, which has
// no short author form) without each author's name as the author table holds it.
std::vector<std::string> Comparable(const std::string& json, bool drop_short_names) {
  std::vector<std::string> lines = Lines(json);
  for (std::string& line : lines) {
    // The record number comes first and depends on the order of filing, so everything before the
    // first comma is dropped.
    line = line.substr(line.find(','));
    if (!drop_short_names) continue;
    // The erased part runs from the brace to the comma after the name: {"name":"Smith
    // J","family":"Smith"} becomes {"family":"Smith"}. The value starts at offset 9, after
    // {"name": and its opening quote, and the search then goes on to the next author.
    for (size_t at = line.find("{\"name\":"); at != std::string::npos; at = line.find("{\"name\":", at + 1)) {
      size_t end = line.find("\",", at + 9);
      line.erase(at + 1, end + 2 - (at + 1));
    }
  }
  return lines;
}

TEST(QuillRoundTrip, MedlineAndRisExportsOfEveryModernSampleImportBackTheSame) {
  QUILL_REQUIRE_SHARED_DATA();
  for (const char* sample : kModernSamples) {
    Session s(false);
    // One database takes the sample and one each takes the MEDLINE and the RIS export, so the
    // results can be compared within a session.
    for (const char* db : {"first", "medline", "ris"}) ASSERT_EQ(RunQuill(s.dir(), {"new", db}).code, 0);
    // The exit code is not checked, as it is 1 when a record is rejected. The test is about the
    // records that were filed.
    RunQuill(s.dir(), {"import", "first", testing_support::SharedDataDir() + "/medline/" + sample});
    ASSERT_EQ(RunQuill(s.dir(), {"export", "first", "--format", "medline", "-o", s.Path("out.med")}).code, 0);
    ASSERT_EQ(RunQuill(s.dir(), {"export", "first", "--format", "ris", "-o", s.Path("out.ris")}).code, 0);
    QuillRun med = RunQuill(s.dir(), {"import", "medline", s.Path("out.med")});
    // Here the code must be 0: an export must not hold a record that the import rejects.
    EXPECT_EQ(med.code, 0) << sample << ": " << med.err;
    QuillRun ris = RunQuill(s.dir(), {"import", "ris", s.Path("out.ris")});
    EXPECT_EQ(ris.code, 0) << sample << ": " << ris.err;

    std::string first = RunQuill(s.dir(), {"export", "first", "--format", "json"}).out;
    // Two empty exports would compare as equal, so the sample must have filed something.
    ASSERT_FALSE(first.empty()) << sample;
    // After the MEDLINE trip the fixed records and the side data are the first
    // import's: every field of the JSON export and the MEDLINE export itself.
    std::vector<std::string> a = Comparable(first, false);
    std::vector<std::string> b = Comparable(RunQuill(s.dir(), {"export", "medline", "--format", "json"}).out, false);
    // Stops the test before the loop could read past the end of the shorter list.
    ASSERT_EQ(a.size(), b.size()) << sample;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b[i], a[i]) << sample << " citation " << i + 1;
    // The MEDLINE text is compared as well, which also covers anything that the JSON export does
    // not show.
    EXPECT_EQ(RunQuill(s.dir(), {"export", "medline", "--format", "medline"}).out,
              RunQuill(s.dir(), {"export", "first", "--format", "medline"}).out)
        << sample;
    // After the RIS trip the fields RIS carries are the first import's.
    a = Comparable(first, true);
    // The short names are dropped on both sides, since RIS has no place for them and the import
    // has to form them anew.
    b = Comparable(RunQuill(s.dir(), {"export", "ris", "--format", "json"}).out, true);
    ASSERT_EQ(a.size(), b.size()) << sample;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b[i], a[i]) << sample << " citation " << i + 1;
    EXPECT_TRUE(Problems(s, "RIS").empty()) << sample << testing::PrintToString(Problems(s, "RIS"));
  }
}

}  // namespace

namespace {

TEST(QuillRoundTrip, MedlineExportOfCitationsWithoutPmidImportsBack) {
  Session s(false);
  MakeSample(s);  // the old layout: no PMID, no DOI
  ASSERT_EQ(RunQuill(s.dir(), {"new", "back"}).code, 0);
  ASSERT_EQ(RunQuill(s.dir(), {"export", "sample", "--format", "medline", "-o", s.Path("out.med")}).code, 0);
  QuillRun back = RunQuill(s.dir(), {"import", "back", s.Path("out.med")});
  EXPECT_EQ(back.code, 0) << back.err;
  EXPECT_NE(back.err.find("8 filed, 0 rejected, 0 skipped"), std::string::npos) << back.err;
  std::vector<std::string> a = Comparable(RunQuill(s.dir(), {"export", "sample", "--format", "json"}).out, false);
  std::vector<std::string> b = Comparable(RunQuill(s.dir(), {"export", "back", "--format", "json"}).out, false);
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b[i], a[i]) << "citation " << i + 1;
  QuillRun again = RunQuill(s.dir(), {"import", "back", s.Path("out.med")});
  // The exported records are recognised when they come a second time, although they carry neither
  // PMID nor DOI. All eight are skipped and none is filed twice.
  EXPECT_NE(again.err.find("0 filed, 0 rejected, 8 skipped"), std::string::npos) << again.err;
  EXPECT_TRUE(Problems(s, "BACK").empty()) << testing::PrintToString(Problems(s, "BACK"));
}

// The notes go out as MEDLINE's general notes (GN) and come back into the
// notes; several GN lines are joined, a long one wraps and is joined again.
TEST(QuillRoundTrip, GeneralNotesComeBackAsTheNotes) {
  Session s(false);
  for (const char* db : {"first", "back"}) ASSERT_EQ(RunQuill(s.dir(), {"new", db}).code, 0);
  // Two GN lines, the second continued on an indented line. They must end up as one note, with a
  // single space at each joint.
  Write(s, "noted.medline",
        "PMID- 7\nTI  - Noted\nAU  - Smith J\nTA  - J X\nDP  - 2003\nGN  - Read twice.\n"
        "GN  - Erratum in: a note that is long enough to be wrapped onto a second line of the\n"
        "      export, which the import joins again.\n\n");
  ASSERT_EQ(RunQuill(s.dir(), {"import", "first", s.Path("noted.medline")}).code, 0);
  std::string first = RunQuill(s.dir(), {"export", "first", "--format", "json"}).out;
  EXPECT_NE(first.find("\"notes\":\"Read twice. Erratum in: a note that is long enough to be wrapped onto a second "
                       "line of the export, which the import joins again.\""),
            std::string::npos)
      << first;
  std::string medline = RunQuill(s.dir(), {"export", "first", "--format", "medline"}).out;
  // Six spaces after a line end mark a continuation. Without a wrapped line in the export the next
  // import would not test the joining.
  EXPECT_NE(medline.find("\n      "), std::string::npos) << "the GN line wraps\n" << medline;
  Write(s, "out.med", medline);
  ASSERT_EQ(RunQuill(s.dir(), {"import", "back", s.Path("out.med")}).code, 0);
  EXPECT_EQ(Comparable(RunQuill(s.dir(), {"export", "back", "--format", "json"}).out, false), Comparable(first, false));
  // Exporting again must give the same text, so the wrapping and joining neither add nor lose a
  // space.
  EXPECT_EQ(RunQuill(s.dir(), {"export", "back", "--format", "medline"}).out, medline);
  EXPECT_TRUE(Problems(s, "BACK").empty()) << testing::PrintToString(Problems(s, "BACK"));
}

// A RIS type other than JOUR is kept and written back; JOUR (in any case) stays the default.
TEST(QuillRoundTrip, RisTypesComeBack) {
  Session s(false);
  for (const char* db : {"first", "back"}) ASSERT_EQ(RunQuill(s.dir(), {"new", db}).code, 0);
  // The three years differ so that --sort year puts the records into a known order in both
  // exports. The type jour in lower case is to come back as JOUR.
  Write(s, "types.ris",
        "TY  - BOOK\r\nTI  - A book\r\nAU  - Jones, B\r\nPY  - 1999\r\nER  - \r\n"
        "TY  - jour\r\nTI  - An article\r\nAU  - Jones, B\r\nPY  - 2000\r\nER  - \r\n"
        "TY  - CHAP\r\nTI  - A chapter\r\nAU  - Jones, B\r\nPY  - 2001\r\nER  - \r\n");
  ASSERT_EQ(RunQuill(s.dir(), {"import", "first", s.Path("types.ris")}).code, 0);
  std::string ris = RunQuill(s.dir(), {"export", "first", "--format", "ris", "--sort", "year"}).out;
  std::vector<std::string> types;
  for (const std::string& line : Lines(ris))
    if (line.rfind("TY", 0) == 0) types.push_back(line);
  // The CR is part of each wanted line because Lines splits at LF alone.
  EXPECT_EQ(types, (std::vector<std::string>{"TY  - BOOK\r", "TY  - JOUR\r", "TY  - CHAP\r"})) << ris;
  Write(s, "out.ris", ris);
  ASSERT_EQ(RunQuill(s.dir(), {"import", "back", s.Path("out.ris")}).code, 0);
  EXPECT_EQ(RunQuill(s.dir(), {"export", "back", "--format", "ris", "--sort", "year"}).out, ris);
  // Sorted by year the book of 1999 comes first, and its line starts with the record number, up to
  // the first tab.
  std::string book = Lines(RunQuill(s.dir(), {"search", "back", "--sort", "year"}).out)[0];
  QuillRun shown = RunQuill(s.dir(), {"show", "back", book.substr(0, book.find('\t'))});
  EXPECT_NE(shown.out.find("\nRIS TY:    BOOK\n"), std::string::npos) << shown.out;
}

// The sample imported twice: dups lists the eight later copies, --delete
// removes them, and the database is sound and as after one import.
TEST(QuillDups, ListsThenDeletesTheLaterCopies) {
  Session s(false);
  MakeSample(s);
  // The state after one import, kept to compare with the database after the copies are deleted.
  std::string once = RunQuill(s.dir(), {"export", "sample", "--format", "json"}).out;
  ASSERT_EQ(RunQuill(s.dir(), {"import", "sample", SampleFile()}).code, 0);
  QuillRun listed = RunQuill(s.dir(), {"dups", "sample"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  std::vector<std::string> lines = Lines(listed.out);
  // Of the sixteen records only the later one of each pair is listed. If both were listed,
  // --delete would remove the originals too.
  ASSERT_EQ(lines.size(), 8u) << listed.out;
  // The sample was imported without --subject, and its records are found under Imported.
  EXPECT_NE(lines[0].find("\tImported"), std::string::npos) << lines[0];
  EXPECT_EQ(Lines(RunQuill(s.dir(), {"search", "sample", "--subject", "Imported"}).out).size(), 16u)
      << "listing deletes nothing";
  QuillRun deleted = RunQuill(s.dir(), {"dups", "sample", "--delete"});
  EXPECT_EQ(deleted.code, 0) << deleted.err;
  EXPECT_NE(deleted.err.find("8 copies deleted"), std::string::npos) << deleted.err;
  // The record numbers are compared here too, so it must be the first eight records that remain.
  EXPECT_EQ(RunQuill(s.dir(), {"export", "sample", "--format", "json"}).out, once);
  EXPECT_TRUE(Problems(s, "SAMPLE").empty()) << testing::PrintToString(Problems(s, "SAMPLE"));
  QuillRun none = RunQuill(s.dir(), {"dups", "sample"});
  // With no copies left the command answers like a search without a match: code 1 and no output.
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "");
}

}  // namespace
