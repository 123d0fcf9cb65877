// The word index on one SQLite connection: how a query is read, how text is
// folded, and what a query finds among a few documents.
#include "core/catalog/word_index.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using catalog::WordDocument;
using catalog::WordField;

// The expected strings are compared whole, so they also fix how operators group. Words side by
// side are joined by AND, which binds tighter than OR: "mouse OR rat liver" puts rat and liver in
// an inner pair. A prefix star stays outside the quotes, and a lone "-" between blanks is dropped.
// Digits before a colon do not name a field, so 10:30 stays one quoted word.
TEST(WordQuery, IsReadIntoQuotedPhrasesOnly) {
  struct Case {
    const char* query;
    const char* match;
  } cases[] = {
      {"replay", "\"replay\""},
      {"hippocampal replay", "(\"hippocampal\" AND \"replay\")"},
      {"mouse OR rat liver", "(\"mouse\" OR (\"rat\" AND \"liver\"))"},
      {"leukemia NOT child", "(\"leukemia\" NOT \"child\")"},
      {"\"hippocampal replay\"", "\"hippocampal replay\""},
      {"leuk*", "\"leuk\" *"},
      {"\"cell cyc\"*", "\"cell cyc\" *"},
      {"title:liver", "title : (\"liver\")"},
      {"Author:(Smith OR Jones)", "author : (((\"Smith\" OR \"Jones\")))"},
      {"mesh: \"celiac disease\"", "mesh : (\"celiac disease\")"},
      {"Mrózek", "\"Mrozek\""},
      // Words of SQLite's own query syntax are only words here.
      {"near NEAR(a b)", "((\"near\" AND \"NEAR\") AND ((\"a\" AND \"b\")))"},
      {"a AND b", "(\"a\" AND \"b\")"},
      {"say \"\"hi\"\"", "(\"say\" AND \"hi\")"},
      {"x - y", "(\"x\" AND \"y\")"},
      {"10:30", "\"10:30\""},
  };
  for (const Case& c : cases) {
    std::string match, error;
    EXPECT_TRUE(catalog::ParseWords(c.query, match, error)) << c.query << ": " << error;
    EXPECT_EQ(match, c.match) << c.query;
  }
}

// Each query must fail with its own message. Operators are checked on both sides, and NOT has
// separate messages for the words missing before it and after it.
TEST(WordQuery, BadQueriesSayWhatToFix) {
  struct Case {
    const char* query;
    const char* message;
  } cases[] = {
      {"", "Type one or more words"},
      {"  -  ", "Type one or more words"},
      {"\"open phrase", "A phrase is not closed"},
      {"(mouse rat", "A ( is not closed"},
      {"mouse)", "A ) has no ( before it"},
      {"()", "A ( ) holds no words"},
      {"OR mouse", "OR needs words on both sides"},
      {"mouse OR", "OR needs words on both sides"},
      {"NOT mouse", "NOT needs words before it"},
      {"mouse NOT", "NOT needs words after it"},
      {"AND mouse", "AND needs words on both sides"},
      {"*", "A * must follow a word"},
      {"le*uk", "A * may only end a word"},
      {"colour:red", "Unknown field colour:"},
      {"title:", "title: needs a word after it"},
      {"title:(author:x)", "A field cannot hold another field"},
  };
  for (const Case& c : cases) {
    std::string match, error;
    EXPECT_FALSE(catalog::ParseWords(c.query, match, error)) << c.query << " gave " << match;
    // The message is searched for as a part of the error, so wording around it may change without
    // breaking the test.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.query << ": " << error;
  }
}

TEST(WordFolding, LettersWithoutDecompositionGetTheirLatinSpelling) {
  // Folding may change the length: the one letter ß becomes two, so Straße gives Strasse. Offsets
  // into the folded text therefore do not fit the source text.
  EXPECT_EQ(catalog::FoldWords("Mrózek Łukasz Ørsted Straße"), "Mrozek Lukasz Orsted Strasse");
  EXPECT_EQ(catalog::FoldWords("plain ascii, kept: as-is"), "plain ascii, kept: as-is");
  // Blanks and ASCII words between folded words stay as they were.
  EXPECT_EQ(catalog::FoldWords(" Москва\tи  (Łódź), 北京 x\n"), " Moskva\ti  (Lodz), bei jing x\n");
  // This conversion changes the encoding and does not fold: byte A2 comes back as ó and 9A as Ü,
  // accents kept.
  EXPECT_EQ(catalog::Cp437ToUtf8Words("Mr\xA2zek \x9A"), "Mrózek Ü");
}

// Each test gets its own in-memory database, so document numbers can be used again from test to
// test without clashing.
class WordTables : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, but TearDown still runs and closes
  // the handle.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    std::string error;
    ASSERT_TRUE(catalog::CreateWordTables(db, error)) << error;
  }
  void TearDown() override { sqlite3_close(db); }

  // The field's enum value is the index of its column, so the enum order must agree with the
  // column order. Fields not named stay empty in the new document, and nothing is merged from an
  // earlier one of the same number.
  void Put(int32_t n, std::initializer_list<std::pair<WordField, std::string>> fields) {
    WordDocument d;
    for (const auto& [f, text] : fields) d.columns[static_cast<size_t>(f)] = text;
    catalog::PutWordDocument(db, n, d);
  }
  // Takes the same two steps as a real search: the typed query becomes a match expression, which
  // is then run. The checks do not stop the test, so a bad query is reported with its text and the
  // remaining cases still run.
  std::vector<int32_t> Find(const std::string& query, bool ranked = false) {
    std::string match, error;
    std::vector<int32_t> found;
    EXPECT_TRUE(catalog::ParseWords(query, match, error)) << query << ": " << error;
    EXPECT_TRUE(catalog::RunWordMatch(db, match, ranked, found, error)) << query << ": " << error;
    return found;
  }

  sqlite3* db = nullptr;
};

TEST_F(WordTables, QueriesFindTheirDocuments) {
  Put(3, {{WordField::kTitle, "Hippocampal replay of spatial memories"},
          {WordField::kAuthor, "Mrózek J ; Łukasz Nowak"},
          {WordField::kAbstract, "Replay during sleep in rats."}});
  Put(7, {{WordField::kTitle, "Leukemia in childhood"},
          {WordField::kAuthor, "Ørsted HC"},
          {WordField::kMesh, "Leukemia, Myeloid ; Child"},
          {WordField::kNotes, "ask about the replay data"}});
  Put(9, {{WordField::kTitle, "Leukocyte counts in mice"},
          {WordField::kJournal, "J Hepatol Journal of Hepatology"},
          {WordField::kKeyword, "HEMATOLOGY"}});
  // The numbers are expected in ascending order. In "(mice OR rats) leuk*", document 3 has rats
  // but no leuk word and 7 has a leuk word but neither animal, which leaves 9. The accented and
  // plain spellings of one name must find the same document, so query and stored text have to be
  // folded alike.
  struct Case {
    const char* query;
    std::vector<int32_t> found;
  } cases[] = {
      {"replay", {3, 7}},
      {"REPLAY sleep", {3}},
      {"\"hippocampal replay\"", {3}},
      {"\"replay hippocampal\"", {}},
      {"leuk*", {7, 9}},
      {"leuk* NOT mice", {7}},
      {"mice OR childhood", {7, 9}},
      {"title:replay", {3}},
      {"notes:replay", {7}},
      {"abstract:rats", {3}},
      {"mesh:myeloid", {7}},
      {"author:(mrozek OR orsted)", {3, 7}},
      {"Mrozek", {3}},
      {"mrózek", {3}},
      {"Lukasz", {3}},
      {"Łukasz", {3}},
      {"orsted", {7}},
      {"journal:hepatology", {9}},
      {"keyword:hematology", {9}},
      {"(mice OR rats) leuk*", {9}},
      {"title:leuk* author:orsted", {7}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.query), c.found) << c.query;

  // A document written again holds only its new words; a removed one is gone.
  Put(3, {{WordField::kTitle, "Place cells"}});
  // Document 3 had replay in both its title and its abstract. Writing it with a title alone must
  // clear the abstract too, which leaves the notes of 7.
  EXPECT_EQ(Find("replay"), std::vector<int32_t>{7});
  catalog::RemoveWordDocument(db, 7);
  EXPECT_EQ(Find("replay"), std::vector<int32_t>{});
}

// The better match has the higher number on purpose: order by number gives 1, 2 and order by rank
// gives 2, 1, so the two modes cannot be confused. Document 3 lacks the word and must be absent
// from both.
TEST_F(WordTables, RankingPutsTitleWordsFirst) {
  Put(1, {{WordField::kAbstract, "an aside on zebrafish among many other words of a long abstract"}});
  Put(2, {{WordField::kTitle, "Zebrafish fins"}});
  Put(3, {{WordField::kTitle, "Unrelated"}});
  EXPECT_EQ(Find("zebrafish"), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Find("zebrafish", true), (std::vector<int32_t>{2, 1}));
}

}  // namespace
