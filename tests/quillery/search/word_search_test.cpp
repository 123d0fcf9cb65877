// Word search on a whole database: MEDLINE records imported by quillery and
// citations typed into the test database, searched through the word index
// of the database, through the Extended Search form, and kept in step by
// renames, deletions and changes behind the index's back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/side_store.h"
#include "core/catalog/word_index.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/store/change_log.h"
#include "core/store/data_file.h"
#include "core/store/store_state.h"
#include "quillery/quillery.h"
#include "quillutil/quillutil.h"
#include "tests/quillery/search/search_database.h"
#include "tests/support/shared_data.h"

namespace {

using testing_support::CitationFields;

constexpr const char* kImportKeys = "\"1\" Enter \"5\" \"Y\" \"8\"";
// Into the Words field of the Extended Search.
constexpr const char* kToWords = "\"1\" Enter \"4\" F3 ";

class WordSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILL_REQUIRE_SHARED_DATA();
    int16_t mrozek = db.AddAuthor("Mr\xA2zek J");
    renamed = db.AddAuthor("Smith Q");
    int16_t wet = db.AddKey("WETLANDS");
    int32_t s = db.AddSubject("TYPED");
    typed = db.AddCitation(s, {.title = "Reed beds as filters",
                               .authors = {mrozek, renamed},
                               .keys = {wet},
                               .notes = "ask Marta about the peat cores"});
    other = db.AddCitation(s, {.title = "Peat accumulation rates", .authors = {renamed}});
    db.CloseAll();
    std::string medline = testing_support::ReadSharedMedline("pybliographer-medline.med");
    db.session.WriteFile("Output", std::vector<uint8_t>(medline.begin(), medline.end()));
    db.session.Run(quillery::Main, kImportKeys);
  }
  void TearDown() override { catalog::ResetWordIndex(); }

  // Title line 1 of every main record, read from the citation file.
  std::string Title(int32_t n) {
    std::vector<uint8_t> cit = db.session.ReadFile("TEST.CIT");
    const uint8_t* r = cit.data() + static_cast<size_t>(n) * catalog::kCitationRecordLength;
    return std::string(reinterpret_cast<const char*>(r + 10), r[9]);
  }
  std::set<std::string> Found(const std::string& query) {
    std::vector<int32_t> found;
    std::string error;
    EXPECT_TRUE(catalog::FindCitationsByWords(query, false, nullptr, found, error)) << query << ": " << error;
    std::set<std::string> titles;
    for (int32_t n : found) titles.insert(Title(n).substr(0, 24));
    return titles;
  }
  std::vector<std::string> Check(std::string* note = nullptr) { return catalog::CheckWordIndex(db.db, note); }

  // Keeps side data of citation n, as an import of today's records does.
  void SaveSide(int32_t n, catalog::SideRecord side) {
    std::vector<uint8_t> cit = db.session.ReadFile("TEST.CIT");
    catalog::CitationRecord main;
    main.Load(cit.data() + static_cast<size_t>(n) * catalog::kCitationRecordLength);
    std::string error;
    std::unique_ptr<catalog::SideStore> store = catalog::SideStore::Open(db.db, true, &error);
    ASSERT_TRUE(store) << error;
    side.record = n;
    ASSERT_TRUE(store->Save(side, main)) << store->LastError();
  }

  testing_support::SearchDatabase db;
  int16_t renamed = 0;
  int32_t typed = 0, other = 0;
};

TEST_F(WordSearch, QueriesOverImportedAndTypedCitations) {
  catalog::SideRecord side;
  catalog::SideAuthor smith;
  smith.short_name = "Smith Q";
  smith.full_name = "Smith, Quentin \u0141ukasz";
  side.authors = {smith};
  side.journal_title = "Journal of \u00d8rsted Studies";
  side.abstract_text = "Hippocampal replay was not studied; peat was.";
  side.mesh = {"*Soil/chemistry", "Wetlands"};
  side.keywords = {"carbon sink"};
  SaveSide(other, side);
  catalog::OpenWordIndex(db.db);
  ASSERT_FALSE(catalog::WordIndexInStep()) << "a database without an index";
  int32_t reported = 0;
  std::string error;
  ASSERT_TRUE(catalog::EnsureWordIndex([&](int32_t done, int32_t) { reported = done; }, error)) << error;
  EXPECT_GT(reported, 8) << "the build reports its progress";
  const std::set<std::string> coeliac = {"Coeliac disease hidden b"};
  struct Case {
    const char* query;
    std::set<std::string> titles;
  } cases[] = {
      {"coeliac", coeliac},
      {"hypertransamin*", coeliac},
      {"author:lari", coeliac},
      {"journal:lancet", coeliac},
      {"title:\"chronic hepatitis D\"", {"Exacerbation of chronic "}},
      {"\"hepatitis chronic\"", {}},
      {"title:antibod* NOT liver",
       {"Demonstration of peptide", "Auto-antibodies in hepat", "Frequency and significan"}},
      {"notes:marta", {"Reed beds as filters"}},
      {"marta peat", {"Reed beds as filters"}},
      {"title:peat", {"Peat accumulation rates"}},
      {"keyword:wetlands", {"Reed beds as filters"}},
      {"mrozek", {"Reed beds as filters"}},
      {"author:Mrózek", {"Reed beds as filters"}},
      {"reed OR coeliac", {"Reed beds as filters", "Coeliac disease hidden b"}},
      // Words of the side store.
      {"abstract:\"hippocampal replay\"", {"Peat accumulation rates"}},
      {"mesh:soil", {"Peat accumulation rates"}},
      {"wetlands", {"Reed beds as filters", "Peat accumulation rates"}},
      {"keyword:\"carbon sink\"", {"Peat accumulation rates"}},
      {"author:lukasz", {"Peat accumulation rates"}},
      {"author:quentin", {"Peat accumulation rates"}},
      {"journal:orsted", {"Peat accumulation rates"}},
      {"journal:\u00d8rsted", {"Peat accumulation rates"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.query), c.titles) << c.query;
  catalog::CloseWordIndex();
  std::string note;
  EXPECT_EQ(testing_support::Lines(Check(&note)), "");
  EXPECT_EQ(note, "") << "closed in step";
}

TEST_F(WordSearch, TheFormNarrowsByWordsAndExplainsBadQueries) {
  // Words alone: the one citation shown.
  db.session.Run(quillery::Main, std::string(kToWords) + "\"filters\" F10");
  EXPECT_EQ(db.session.Row(3).substr(0, 20), "Reed beds as filters") << db.session.Dump();
  // Author 1 with words: one more narrowing of the author's citations.
  db.session.Run(quillery::Main, "\"1\" Enter \"4\" Down Down \"smith q\" Enter F3 \"peat NOT reed\" F10");
  EXPECT_EQ(db.session.Row(3).substr(0, 23), "Peat accumulation rates") << db.session.Dump();
  db.session.Run(quillery::Main, std::string(kToWords) + "\"peat NOT reed\" F10 PgDn");
  EXPECT_TRUE(db.session.ScreenContains("This is the last record")) << db.session.Dump();
  // A query that cannot be read is refused on the field with what to fix.
  db.session.Run(quillery::Main, std::string(kToWords) + "\"(peat\" Enter");
  EXPECT_TRUE(db.session.ScreenContains("A ( is not closed: add the closing )")) << db.session.Dump();
  db.session.Run(quillery::Main, std::string(kToWords) + "F2");
  EXPECT_TRUE(db.session.ScreenContains("Word Search")) << db.session.Dump();
  EXPECT_TRUE(db.session.ScreenContains("Prefix:   leuk*"));
  EXPECT_EQ(testing_support::Lines(Check()), "");
}

TEST_F(WordSearch, AnImportKeepsABuiltIndexInStep) {
  db.session.Run(quillery::Main, std::string(kToWords) + "\"peat\" F10 Esc Esc \"8\"");  // builds it
  db.session.Run(quillery::Main, kImportKeys);                                           // the same records once more
  catalog::OpenWordIndex(db.db);
  EXPECT_TRUE(catalog::WordIndexInStep()) << db.session.Dump();
  std::vector<int32_t> found;
  std::string error;
  ASSERT_TRUE(catalog::FindCitationsByWords("coeliac", false, nullptr, found, error)) << error;
  EXPECT_EQ(found.size(), 2u) << "both imports of the record";
  catalog::CloseWordIndex();
  EXPECT_EQ(testing_support::Lines(Check()), "");

  // quillutil's duplicate tool deletes the later copies: each is found once.
  db.session.Run(quillutil::Main, "\"1\" Enter \"5\" \"Y\" \"8\"");
  catalog::OpenWordIndex(db.db);
  EXPECT_TRUE(catalog::WordIndexInStep()) << db.session.Dump();
  ASSERT_TRUE(catalog::FindCitationsByWords("coeliac", false, nullptr, found, error)) << error;
  EXPECT_EQ(found.size(), 1u) << db.session.Dump();
  catalog::CloseWordIndex();
  EXPECT_EQ(testing_support::Lines(Check()), "");
}

TEST_F(WordSearch, AnIndexOfAnOlderDefinitionIsMadeAnewOnFirstUse) {
  db.session.Run(quillery::Main, std::string(kToWords) + "\"peat\" F10 Esc Esc \"8\"");  // builds it
  sqlite3* side = nullptr;
  ASSERT_EQ(sqlite3_open(catalog::WordIndexPath(db.db).c_str(), &side), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(side,
                         "DROP TABLE word_index; CREATE VIRTUAL TABLE word_index USING fts5(title);"
                         "UPDATE word_index_stamp SET stamp = 'words 0'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(side);
  catalog::OpenWordIndex(db.db);
  EXPECT_FALSE(catalog::WordIndexInStep());
  EXPECT_EQ(Found("notes:marta"), (std::set<std::string>{"Reed beds as filters"}));
  EXPECT_EQ(Found("author:mrozek"), (std::set<std::string>{"Reed beds as filters"}));
  catalog::CloseWordIndex();
  EXPECT_EQ(testing_support::Lines(Check()), "");
}

TEST_F(WordSearch, TodaysRecordsAreFoundByTheirSideData) {
  db.session.Run(quillery::Main, std::string(kToWords) + "\"peat\" F10 Esc Esc \"8\"");  // builds it
  std::string medline = testing_support::ReadSharedMedline("biopython-pubmed_result2.txt");
  db.session.WriteFile("Output", std::vector<uint8_t>(medline.begin(), medline.end()));
  db.session.Run(quillery::Main, kImportKeys);
  catalog::OpenWordIndex(db.db);
  EXPECT_TRUE(catalog::WordIndexInStep()) << db.session.Dump();
  const std::set<std::string> scop = {"A high level interface t"};
  EXPECT_EQ(Found("abstract:benchmarking"), scop);
  EXPECT_EQ(Found("mesh:\"sequence homology\""), scop);
  EXPECT_EQ(Found("author:(gavin crooks)"), scop);
  catalog::CloseWordIndex();
  EXPECT_EQ(testing_support::Lines(Check()), "");
}

TEST_F(WordSearch, RenamesDeletionsAndChangesBehindItsBack) {
  db.session.Run(quillery::Main, std::string(kToWords) + "\"peat\" F10 Esc Esc \"8\"");  // builds it
  EXPECT_EQ(testing_support::Lines(Check()), "");

  // quillutil renames author Smith Q: both of their citations by the new name.
  db.session.Run(quillutil::Main,
                 "\"1\" Enter \"2\" \"2\" \"smith q\" F10 Enter CtrlBksp \"Kowalski, Z.\" F10 Esc "
                 "\"7\" \"8\"");
  catalog::OpenWordIndex(db.db);
  EXPECT_TRUE(catalog::WordIndexInStep()) << db.session.Dump();
  EXPECT_EQ(Found("kowalski"), (std::set<std::string>{"Reed beds as filters", "Peat accumulation rates"}));
  EXPECT_EQ(Found("author:smith"), (std::set<std::string>{}));
  EXPECT_EQ(Found("biliary"), (std::set<std::string>{"Demonstration of peptide"}));
  catalog::CloseWordIndex();
  EXPECT_EQ(testing_support::Lines(Check()), "");

  // Deleted in Citation Entry (the first citation the entry screen shows is
  // the first imported one) and no longer found.
  db.session.Run(quillery::Main, "\"1\" Enter \"3\" Del F10 \"Y\" Esc Esc \"8\"");
  catalog::OpenWordIndex(db.db);
  EXPECT_TRUE(catalog::WordIndexInStep());
  EXPECT_EQ(Found("biliary OR peptide"), (std::set<std::string>{})) << db.session.Dump();
  EXPECT_EQ(Found("hepatitis C"), (std::set<std::string>{"Auto-antibodies in hepat"}));
  catalog::CloseWordIndex();
  EXPECT_EQ(testing_support::Lines(Check()), "");

  // The old program changes the citation file without the index: the stamp
  // no longer matches, the index is out of date and built anew on first use.
  std::vector<uint8_t> cit = db.session.ReadFile("TEST.CIT");
  uint8_t* r = cit.data() + static_cast<size_t>(other) * catalog::kCitationRecordLength;
  const std::string title = "Sediment cores";
  r[9] = static_cast<uint8_t>(title.size());
  std::copy(title.begin(), title.end(), r + 10);
  db.session.WriteFile("TEST.CIT", cit);
  std::string note;
  EXPECT_EQ(testing_support::Lines(Check(&note)), "");
  EXPECT_NE(note.find("out of date"), std::string::npos);
  catalog::OpenWordIndex(db.db);
  EXPECT_FALSE(catalog::WordIndexInStep());
  EXPECT_EQ(Found("sediment"), (std::set<std::string>{"Sediment cores"}));
  EXPECT_EQ(Found("accumulation"), (std::set<std::string>{}));
  catalog::CloseWordIndex();
  note.clear();
  EXPECT_EQ(testing_support::Lines(Check(&note)), "");
  EXPECT_EQ(note, "");
}

// Side rows changed without the index (by another program, or a tool that
// matches rows again): the citations they name are indexed again on first
// use, and the checker meanwhile reports no problem.
TEST_F(WordSearch, SideRowsChangedBehindItsBackAreIndexedAgain) {
  catalog::SideRecord side;
  side.abstract_text = "Peat under reeds";
  side.mesh = {"Wetlands"};
  SaveSide(other, side);
  db.session.Run(quillery::Main, std::string(kToWords) + "\"peat\" F10 Esc Esc \"8\"");  // builds it
  EXPECT_EQ(testing_support::Lines(Check()), "");

  // Through the side store, and through SQLite by a program that knows neither.
  side.abstract_text = "Zebrafish in the peat";
  SaveSide(other, side);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(catalog::SideStorePath(db.db).c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE term SET text = 'Mangroves' WHERE kind = 'mesh'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  std::string note;
  EXPECT_EQ(testing_support::Lines(Check(&note)), "");
  EXPECT_NE(note.find("indexed again"), std::string::npos) << note;

  catalog::OpenWordIndex(db.db);
  EXPECT_TRUE(catalog::WordIndexInStep()) << "no whole build";
  EXPECT_EQ(Found("zebrafish"), (std::set<std::string>{"Peat accumulation rates"}));
  EXPECT_EQ(Found("mesh:mangroves"), (std::set<std::string>{"Peat accumulation rates"}));
  EXPECT_EQ(Found("mesh:wetlands"), (std::set<std::string>{}));
  catalog::CloseWordIndex();
  note.clear();
  EXPECT_EQ(testing_support::Lines(Check(&note)), "");
  EXPECT_EQ(note, "");
}

// A crash after a change that wrote the citation file but no citation's
// words (the subject field, as a reclassification writes it): the replay
// leaves the index in step with no whole build.
TEST_F(WordSearch, ACrashAfterAChangeWithoutWordsCostsNoBuild) {
  db.session.Run(quillery::Main, std::string(kToWords) + "\"peat\" F10 Esc Esc \"8\"");  // builds it
  platform::M().current_dir = db.session.dir();
  store::ResetStore();
  store::AllocatePageStack();
  catalog::OpenDatabaseLog(db.db);
  ASSERT_EQ(catalog::OpenGroup(db.db, catalog::FileGroup::kCitations, false), catalog::GroupOpen::kOpened);
  {
    store::ChangeScope change;
    std::vector<uint8_t> r(catalog::kCitationRecordLength);
    store::GetRec(catalog::Db().files.cit, other, r.data());
    platform::le::PutI32(r.data() + catalog::citation_offset::kSubject, 0);
    store::PutRec(catalog::Db().files.cit, other, r.data());
  }
  // The program ends here without closing anything.
  store::ResetStore();
  catalog::ResetWordIndex();
  EXPECT_TRUE(testing_support::WordIndexInStepOnReopen(db.session.dir(), db.db));
  std::vector<uint8_t> cit = db.session.ReadFile("TEST.CIT");
  EXPECT_EQ(platform::le::GetI32(cit.data() + static_cast<size_t>(other) * catalog::kCitationRecordLength +
                                 catalog::citation_offset::kSubject),
            0)
      << "the change was replayed";
  std::string note;
  EXPECT_EQ(testing_support::Lines(Check(&note)), "");
  EXPECT_EQ(note, "");
}

}  // namespace
