#include "core/catalog/side_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

namespace catalog {
namespace {

namespace fs = std::filesystem;

class SideStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("side_store_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "TEST.SQL").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<SideStore> OpenStore(bool create = true) {
    std::string error;
    auto s = SideStore::OpenPath(path_, create, &error);
    EXPECT_EQ(s == nullptr, !error.empty()) << error;
    return s;
  }

  fs::path dir_;
  std::string path_;
};

CitationRecord Main(const char* title, int16_t year) {
  CitationRecord r;
  r.title = title;
  r.year = year;
  r.author1 = 2;
  r.journal = 3;
  r.first_page = 12;
  return r;
}

SideRecord Side(int32_t record, const char* pmid, const char* doi) {
  SideRecord s;
  s.record = record;
  s.pmid = pmid;
  s.doi = doi;
  s.title = "Interferon-\xCE\xB3 promotes antibody-mediated fratricide";
  s.authors = {{"J\xC4\x99"
                "drkiewicz R",
                "J\xC4\x99"
                "drkiewicz, Renata",
                "0000-0002-1825-0097", false},
               {"Study Group", "Study Group", "", true}};
  s.journal_title = "Journal of Very Long Names";
  s.journal_abbreviation = "J Very Long";
  s.issn = "1234-5678";
  s.volume = "97 Suppl 5";
  s.issue = "3";
  s.pages = "379.e9-379.e13";
  s.article_number = "e5350";
  s.date = "2015 Autumn";
  s.abstract_text = "An abstract \xC2\xB1 text.";
  s.mesh = {"Humans", "*Leukemia, Myeloid, Acute/drug therapy/*immunology"};
  s.keywords = {"AML", "NK cells"};
  s.publication_types = {"Journal Article", "Review"};
  s.language = "eng";
  s.authors_only_here = 1;
  s.ris_fields = {{"UR", "https://example.org/a?b=1"}, {"M3", "Article"}, {"UR", "https://example.org/mirror"}};
  return s;
}

TEST_F(SideStoreTest, MissingFileIsNotMadeWithoutCreate) {
  EXPECT_EQ(OpenStore(false), nullptr);
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(SideStoreTest, SavedRowComesBackWhileTheFingerprintAgrees) {
  CitationRecord main = Main("Interferon-gamma promotes", 2019);
  SideRecord side = Side(7, "30501481", "10.1000/ABC.123");
  {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->Save(side, main)) << store->LastError();
  }
  auto store = OpenStore(false);  // reopened: what was committed is on disk
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->SchemaVersion(), kSideSchemaVersion);
  std::optional<SideRecord> back = store->Load(7, main);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, side);

  // Any change to the main record's own fields is seen; the chain links and
  // the subject are not part of the fingerprint (reclassification keeps it).
  CitationRecord moved = main;
  moved.subject = 99;
  moved.next_citation = 5;
  moved.previous_citation = 4;
  EXPECT_TRUE(store->Load(7, moved).has_value());
  for (auto change : {+[](CitationRecord& r) { r.title = "Other"; }, +[](CitationRecord& r) { r.year = 2020; },
                      +[](CitationRecord& r) { r.author2 = 9; }, +[](CitationRecord& r) { r.volume = "3(4)"; },
                      +[](CitationRecord& r) { r.last_page = 13; }, +[](CitationRecord& r) { r.journal = 4; }}) {
    CitationRecord changed = main;
    change(changed);
    EXPECT_FALSE(store->Load(7, changed).has_value());
  }
  EXPECT_FALSE(store->Load(8, main).has_value());
}

TEST_F(SideStoreTest, FindByPmidAndDoi) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->Save(Side(7, "30501481", "10.1000/ABC.123"), Main("A", 2019)));
  EXPECT_EQ(store->FindByPmid("30501481"), 7);
  EXPECT_FALSE(store->FindByPmid("3050148").has_value());
  EXPECT_FALSE(store->FindByPmid("").has_value());
  for (const char* doi : {"10.1000/abc.123", "https://doi.org/10.1000/Abc.123", "doi:10.1000/ABC.123",
                          "http://dx.doi.org/10.1000/abc.123", " 10.1000/abc.123 "})
    EXPECT_EQ(store->FindByDoi(doi), 7) << doi;
  EXPECT_FALSE(store->FindByDoi("10.1000/abc.12").has_value());
  EXPECT_FALSE(store->FindByDoi("").has_value());
}

TEST_F(SideStoreTest, DeleteRefreshAndReusedRecordNumbers) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  CitationRecord first = Main("First", 2001);
  ASSERT_TRUE(store->Save(Side(7, "1", "10.1/one"), first));

  // Edited through a program that keeps the row: it follows the edit.
  CitationRecord edited = first;
  edited.title = "First, edited";
  ASSERT_TRUE(store->Refresh(7, first, edited));
  EXPECT_TRUE(store->Load(7, edited).has_value());
  EXPECT_FALSE(store->Load(7, first).has_value());
  // A row that did not agree before the change is left stale.
  CitationRecord elsewhere = Main("Changed by another program", 2001);
  ASSERT_TRUE(store->Refresh(7, elsewhere, first));
  EXPECT_FALSE(store->Load(7, first).has_value());

  // Record 7 reused by another citation: the old row is kept, but stale.
  CitationRecord second = Main("Second", 2002);
  ASSERT_TRUE(store->Save(Side(7, "2", "10.1/two"), second));
  EXPECT_EQ(store->LoadAny(7)->pmid, "2");
  EXPECT_FALSE(store->FindByPmid("1").has_value());
  std::vector<SideRow> rows = store->Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].stale);
  EXPECT_EQ(rows[0].pmid, "1");
  EXPECT_FALSE(rows[1].stale);

  // The stale row matched again to another record.
  ASSERT_TRUE(store->MatchAgain(rows[0].id, 11, edited));
  EXPECT_EQ(store->FindByPmid("1"), 11);
  EXPECT_EQ(store->Load(11, edited)->doi, "10.1/one");
  // A record that has a row of its own cannot take another one.
  ASSERT_TRUE(store->MarkStale(rows[0].id));
  EXPECT_FALSE(store->MatchAgain(rows[0].id, 7, edited));

  ASSERT_TRUE(store->Delete(7));
  EXPECT_FALSE(store->LoadAny(7).has_value());
  EXPECT_TRUE(store->Delete(7));  // nothing left to delete is no failure
  ASSERT_EQ(store->Rows().size(), 1u);

  // A new row of the same PMID replaces the stale one.
  ASSERT_TRUE(store->Save(Side(12, "1", ""), Main("Again", 2001)));
  rows = store->Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].record, 12);
  EXPECT_TRUE(store->RebuildIndexes()) << store->LastError();
  EXPECT_EQ(store->FindByPmid("1"), 12);
}

// Queued rows: seen by the lookups the import makes before they are
// written, hiding the written row of their record; written by Flush or by
// any other change; never written when the store goes without a flush.
TEST_F(SideStoreTest, QueuedRowsAreSeenBeforeTheyAreWritten) {
  CitationRecord first = Main("First", 2001);
  CitationRecord again = Main("Record five reused", 2002);
  {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->Save(Side(5, "500", "10.1/five"), first));
    store->Queue(Side(5, "501", "10.1/five-again"), again);
    store->Queue(Side(6, "600", "doi:10.1/SIX"), Main("Six", 2003));
    struct Case {
      std::optional<int32_t> found, expected;
      const char* what;
    } cases[] = {
        {store->FindByPmid("600"), 6, "a queued PMID"},
        {store->FindByDoi("https://doi.org/10.1/six"), 6, "a queued DOI, as compared"},
        {store->FindByPmid("501"), 5, "the queued row of a record"},
        {store->FindByPmid("500"), std::nullopt, "the written row its queued row makes stale"},
        {store->FindByDoi("10.1/five"), std::nullopt, "the same by DOI"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.found, c.expected) << c.what;
    EXPECT_EQ(store->Load(5, again)->pmid, "501");
    EXPECT_FALSE(store->Load(5, first)) << "the citation the queued row replaces";
    EXPECT_EQ(store->LoadAny(5)->pmid, "501");
    EXPECT_TRUE(store->HasQueued());
    // Rows() writes the queue first.
    std::vector<SideRow> rows = store->Rows();
    EXPECT_FALSE(store->HasQueued());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].stale) << "the first row of record 5";
    store->Queue(Side(7, "700", ""), Main("Seven", 2004));
  }
  auto store = OpenStore(false);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->FindByPmid("501"), 5);
  EXPECT_EQ(store->FindByPmid("600"), 6);
  EXPECT_EQ(store->FindByPmid("700"), std::nullopt) << "queued, never flushed";
  store->Queue(Side(7, "700", ""), Main("Seven", 2004));
  ASSERT_TRUE(store->Flush());
  EXPECT_FALSE(store->HasQueued());
  EXPECT_EQ(OpenStore(false)->FindByPmid("700"), 7);
}

// A row as a logical entry of the change log: it comes back whole, and a
// replay of it, once or twice, leaves the one row.
TEST_F(SideStoreTest, LoggedRowsReplayOnce) {
  CitationRecord main = Main("Logged title", 2021);
  SideRecord side = Side(9, "555", "10.5/five");
  std::string payload = EncodeSideRow("TEST.SQL", side, main);
  std::string name;
  SideRecord back;
  CitationRecord back_main;
  ASSERT_TRUE(DecodeSideRow(payload, &name, &back, &back_main));
  EXPECT_EQ(name, "TEST.SQL");
  EXPECT_EQ(back, side);
  EXPECT_EQ(CitationFingerprint(back_main), CitationFingerprint(main));
  EXPECT_FALSE(DecodeSideRow(payload.substr(0, payload.size() - 1), &name, &back, &back_main));
  EXPECT_FALSE(DecodeSideRow(payload + "x", &name, &back, &back_main));

  ReplaySideRow(dir_.string(), payload);
  ReplaySideRow(dir_.string(), payload);
  // A replay's rows are committed by the sync that ends it.
  ASSERT_TRUE(SyncSideStoreOfLog((dir_ / "TEST.QJL").string()));
  auto store = OpenStore(false);
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->Rows().size(), 1u);
  EXPECT_EQ(*store->Load(9, main), side);
  // A name that would leave the log's folder is not followed.
  ReplaySideRow(dir_.string(), EncodeSideRow("../OTHER.SQL", side, main));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "OTHER.SQL"));
}

// A file made before RIS fields were kept opens, keeps its rows and takes
// the fields from then on; fields a program without their table left behind
// a deleted row never join the row that takes its id.
TEST_F(SideStoreTest, AnEarlierFileOpensAndGainsTheRisFields) {
  CitationRecord main = Main("Earlier", 2001);
  SideRecord plain = Side(3, "111", "10.1/one");
  plain.ris_fields.clear();
  {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->Save(plain, main));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE ris_field", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  {
    auto store = OpenStore(false);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(*store->Load(3, main), plain);
    SideRecord with = Side(4, "222", "10.1/two");
    ASSERT_TRUE(store->Save(with, main)) << store->LastError();
    EXPECT_EQ(*store->Load(4, main), with);
  }
  // The row of record 4 deleted as a program without the table deletes it,
  // its fields left (the highest id, so the next row takes it again).
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "DELETE FROM author WHERE citation=(SELECT id FROM citation WHERE record=4);"
                         "DELETE FROM term WHERE citation=(SELECT id FROM citation WHERE record=4);"
                         "DELETE FROM citation WHERE record=4",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  auto store = OpenStore(false);
  ASSERT_NE(store, nullptr);
  SideRecord next = Side(5, "333", "10.1/three");
  next.ris_fields = {{"UR", "https://example.org/five"}};
  ASSERT_TRUE(store->Save(next, main));
  EXPECT_EQ(store->Load(5, main)->ris_fields, next.ris_fields);
}

TEST_F(SideStoreTest, UnknownFilesAreRefused) {
  {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE meta SET value='9' WHERE key='schema_version'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::string error;
  EXPECT_EQ(SideStore::OpenPath(path_, false, &error), nullptr);
  EXPECT_NE(error.find("schema version 9"), std::string::npos) << error;

  fs::remove(path_);
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other(x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  error.clear();
  EXPECT_EQ(SideStore::OpenPath(path_, true, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace catalog
