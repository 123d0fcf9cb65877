// quill search against the Extended Search on the same database: for each
// criterion the same citations in the same order. The Extended Search writes
// its matches to Search.Bib through a format holding only the title; quill
// renders the same format with fmt:FILE, so the two outputs must be the same
// bytes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quillery/quillery.h"
#include "tests/quill/quill_support.h"
#include "tests/quillery/search/search_database.h"

namespace {

using testing_support::CitationFields;
using testing_support::RunQuill;
using testing_support::SearchDatabase;

class QuillSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t smith = db.AddAuthor("Smith J"), jones = db.AddAuthor("Jones B"), adams = db.AddAuthor("Adams C");
    int16_t lancet = db.AddJournal("Lancet"), bmj = db.AddJournal("BMJ");
    int16_t lung = db.AddKey("Lung");
    int32_t medicine = db.AddSubject("Medicine");
    int32_t cardio = db.AddChild(medicine, "Cardiology");
    int32_t surgery = db.AddSubject("Surgery");
    struct Row {
      const char* title;
      int32_t subject;
      std::vector<int16_t> authors;
      int16_t journal, year;
      bool sentinel;
      std::vector<int16_t> keys;
    } rows[] = {
        {"T1", medicine, {smith, jones}, lancet, 1990, false, {lung}},
        {"T2", cardio, {jones, smith}, bmj, 1985, true, {}},
        {"T3", medicine, {adams}, lancet, 1995, true, {lung}},
        {"T4", cardio, {smith}, bmj, 1990, false, {}},
        {"T5", surgery, {smith, adams}, lancet, 1970, false, {lung}},
        {"T6", cardio, {adams, jones}, bmj, 2001, true, {}},
    };
    for (const Row& r : rows) {
      CitationFields f;
      f.title = r.title;
      f.authors = r.authors;
      f.journal = r.journal;
      f.year = r.year;
      f.sentinel = r.sentinel;
      f.keys = r.keys;
      db.AddCitation(r.subject, f);
    }
    db.CloseAll();
    std::string fmt = "Title\r\n\r\n\r\n";
    db.session.WriteFile("Default.FMT", std::vector<uint8_t>(fmt.begin(), fmt.end()));
  }

  // Search.Bib after an Extended Search: keys fill the form from field 1
  // (without pressing F10), then the File toggle and F10; after_f10 answers
  // the subject and sort screens; the only format is picked.
  std::string ExtendedSearch(const std::string& form, const std::string& after_f10) {
    testing_support::Session& s = db.session;
    std::filesystem::remove(s.Path("Search.Bib"));
    s.Run(quillery::Main, "\"1\" Enter \"4\" " + form + " F10 " + after_f10 + " Enter Esc \"8\"");
    EXPECT_FALSE(s.script_ended()) << form << "\n" << s.Dump();
    std::vector<uint8_t> bytes = s.ReadFile("Search.Bib");
    return std::string(bytes.begin(), bytes.end());
  }

  SearchDatabase db;
};

// Moves from field `from` to field `to` of the criteria form with Down.
std::string Downs(int from, int to) {
  std::string keys;
  for (int i = from; i < to; ++i) keys += "Down ";
  return keys;
}

TEST_F(QuillSearch, GivesTheExtendedSearchsCitationsInItsOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string form;  // keys from field 1; must end on field 11 with the File toggle set
    std::string after_f10;
  } cases[] = {
      {{"--author", "smith j"}, Downs(1, 3) + "\"smith j\" Enter " + Downs(4, 11) + "\"x\"", ""},
      {{"--author", "Smith J", "--author", "jones b"},
       Downs(1, 3) + "\"smith j\" Enter \"jones b\" Enter " + Downs(5, 11) + "\"x\"",
       ""},
      {{"--journal", "lancet"}, Downs(1, 5) + "\"lancet\" Enter " + Downs(6, 11) + "\"x\"", ""},
      {{"--key", "lung"}, Downs(1, 6) + "\"lung\" Enter " + Downs(7, 11) + "\"x\"", ""},
      {{"--sentinel"}, "Down \"x\" Enter " + Downs(3, 11) + "\"x\"", ""},
      // Medicine with its sub-topic Cardiology: the question is answered Y.
      {{"--subject", "Medicine", "--subtree"}, "\"x\" Enter " + Downs(2, 11) + "\"x\"", "F10 \"Y\""},
      {{"--subject", "medicine/cardiology"}, "\"x\" Enter " + Downs(2, 11) + "\"x\"", "Enter F10"},
      // Words (F3 reaches the field; on from it is the Sort toggle), alone and narrowing an author.
      {{"--words", "t1 OR t3 OR t4"}, "F3 \"t1 OR t3 OR t4\" Enter Down Down \"x\"", ""},
      {{"--author", "smith j", "--words", "title:(t1 OR t3 OR t4)"},
       Downs(1, 3) + "\"smith j\" Enter F3 \"title:(t1 OR t3 OR t4)\" Enter Down Down \"x\"",
       ""},
  };
  // Each sort field, and two at once, over an author search.
  struct Sort {
    const char* fields;
    std::string keys;  // on the sort-order screen, from Author 1
  } sorts[] = {{"author1", "F7 F10"},
               {"author2", "Down F7 F10"},
               {"journal", "Down Down F7 F10"},
               {"year", "Down Down Down F7 F10"},
               {"year,author2", "Down Down Down F7 Down Down F7 F10"}};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const Sort& s : sorts) {
    // Smith's citations, with the Sort toggle (field 9) and the File toggle.
    all.push_back({{"--author", "smith j", "--sort", s.fields},
                   Downs(1, 3) + "\"smith j\" Enter " + Downs(4, 9) + "\"x\" Down Down \"x\"",
                   s.keys});
  }
  for (const Case& c : all) {
    std::string expected = ExtendedSearch(c.form, c.after_f10);
    std::vector<std::string> args = {"search", "TEST"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--format", "fmt:" + db.session.Path("Default.FMT")});
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    testing_support::QuillRun r = RunQuill(db.session.dir(), args);
    EXPECT_EQ(r.code, 0) << joined << r.err;
    EXPECT_FALSE(expected.empty()) << joined;
    EXPECT_EQ(r.out, expected) << joined;
  }
}

TEST_F(QuillSearch, WordsAreReadOrRefusedAndRankOrdersByRelevance) {
  auto titles = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"search", "TEST"});
    args.insert(args.end(), {"--format", "fmt:" + db.session.Path("Default.FMT")});
    testing_support::QuillRun r = RunQuill(db.session.dir(), args);
    std::string out;
    for (char c : r.out)
      if (c != '\r' && c != '\n') out += c;
    return std::to_string(r.code) + " " + out;
  };
  EXPECT_EQ(titles({"--words", "t2 OR t5"}), "0 T5 T2 ") << "the Extended Search's order: newest first";
  EXPECT_EQ(titles({"--words", "t2 OR t2 OR t5", "--rank"}), "0 T2 T5 ") << "t2 twice weighs more";
  EXPECT_EQ(titles({"--words", "nothing"}), "1 ");
  testing_support::QuillRun bad = RunQuill(db.session.dir(), {"search", "TEST", "--words", "(t1"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--words: A ( is not closed"), std::string::npos) << bad.err;
  EXPECT_EQ(RunQuill(db.session.dir(), {"search", "TEST", "--rank"}).code, 2);
  EXPECT_EQ(RunQuill(db.session.dir(), {"search", "TEST", "--words", "t1", "--rank", "--sort", "year"}).code, 2);

  // quill check compares the word index the searches built with the citations.
  EXPECT_EQ(RunQuill(db.session.dir(), {"check", "TEST"}).code, 0);
  sqlite3* index = nullptr;
  ASSERT_EQ(sqlite3_open(db.session.Path("TEST.SQL").c_str(), &index), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(index, "UPDATE word_index SET title = 'other' WHERE title = 'T2'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(index);
  testing_support::QuillRun check = RunQuill(db.session.dir(), {"check", "TEST"});
  EXPECT_EQ(check.code, 1);
  EXPECT_NE(check.out.find("is indexed with other title words"), std::string::npos) << check.out;
}

TEST_F(QuillSearch, JsonLinesParseOneObjectALine) {
  testing_support::QuillRun r = RunQuill(db.session.dir(), {"search", "TEST", "--journal", "bmj", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string path = db.session.Path("out.jsonl");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(r.out.data(), 1, r.out.size(), f);
  std::fclose(f);
  testing_support::QuillRun py = testing_support::RunShell(
      "python3 -c 'import json,sys\nrows=[json.loads(l) for l in open(sys.argv[1])]\n"
      "print(len(rows), \" \".join(r[\"title\"] for r in rows), rows[0][\"journal\"], "
      "type(rows[0][\"year\"]).__name__)' " +
      path);
  EXPECT_EQ(py.code, 0) << py.out;
  EXPECT_EQ(py.out, "3 T6 T4 T2 BMJ int\n");
}

// A citation naming codes its tables give no name for (an entry removed or
// blanked by another tool): quill shows each in its place, never the next
// author or a blank, and says so; the exchange formats leave the names out.
TEST(QuillUnnamedCodes, AreShownInTheirPlaceAndLeftOutOfExports) {
  SearchDatabase db;
  int16_t smith = db.AddAuthor("Smith J");
  CitationFields f;
  f.title = "Orphaned";
  f.authors = {99, smith, 98};
  f.journal = 77;
  f.keys = {55};
  f.year = 1990;
  const std::string n = std::to_string(db.AddCitation(db.AddSubject("Medicine"), f));
  db.CloseAll();
  const std::string& dir = db.session.dir();

  testing_support::QuillRun listed = RunQuill(dir, {"search", "TEST"});
  EXPECT_EQ(listed.out, n + "\t(no name for author code 99)\t1990\tOrphaned\t(no name for journal code 77)\n");
  EXPECT_NE(listed.err.find("quill: 1 citation names an author, journal or key code whose table gives no name: "
                            "shown as such"),
            std::string::npos)
      << listed.err;
  testing_support::QuillRun shown = RunQuill(dir, {"show", "TEST", n});
  EXPECT_NE(shown.out.find("Author:    (no name for author code 99)\nAuthor:    Smith, J.\n"
                           "Author:    (no name for author code 98)\nJournal:   (no name for journal code 77)\n"),
            std::string::npos)
      << shown.out;
  EXPECT_NE(shown.out.find("Keyword:   (no name for key code 55)\n"), std::string::npos) << shown.out;
  testing_support::QuillRun ris = RunQuill(dir, {"export", "TEST", "--format", "ris"});
  EXPECT_NE(ris.out.find("TY  - JOUR\r\nAU  - Smith, J.\r\nTI  - Orphaned\r\nPY  - 1990\r\n"), std::string::npos)
      << ris.out;
  EXPECT_NE(ris.err.find("left out of the output"), std::string::npos) << ris.err;
}

}  // namespace
