// The import of the modern PubMed layout: the real files of the shared test
// data, whole-program runs, the fixed records and the side store checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalog/database_checker.h"
#include "core/catalog/keys.h"
#include "core/catalog/modern_medline.h"
#include "core/catalog/side_store.h"
#include "core/catalog/text_convert.h"
#include "core/catalog/title_wrap.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"
#include "quillery/import/import_run.h"
#include "quillery/quillery.h"
#include "tests/catalog/database_fixture.h"
#include "tests/support/shared_data.h"

namespace medline {
namespace {

using testing_support::Session;
using Bytes = std::vector<uint8_t>;

// The keys end at the closing message; a second run closes the database.
constexpr const char* kImportKeys = "\"1\" Enter \"5\" \"Y\"";
// ImportOnce runs these keys after it has taken the screen, and reads the printer file and the
// side store only after that.
constexpr const char* kCloseKeys = "\"1\" Enter \"8\"";

// A file that does not exist reads as empty text, so a run that printed nothing compares equal to
// an empty list of lines.
std::string ReadText(const Session& s, const std::string& name) {
  if (!s.Exists(name)) return {};
  Bytes b = s.ReadFile(name);
  return std::string(b.begin(), b.end());
}

// Splits at newlines and drops a carriage return before them. A newline at the very end adds no
// empty line, but blank lines in between are kept.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// The outcome of one ImportOnce. filed is the total in the side store after the run, so it
// includes rows from earlier runs on the same session; records is counted from the input and not
// taken from the program.
struct RunOutcome {
  int records = 0;
  int filed = 0;  // rows in the side store
  std::vector<std::string> printer;
  std::string screen;  // with the closing message
};

// Puts the bytes in place as the import's input, runs the import, then runs the program again to
// close the database. The session keeps its database, so a second call imports into what the first
// one left.
RunOutcome ImportOnce(Session& s, const std::string& bytes) {
  s.WriteFile("Output", Bytes(bytes.begin(), bytes.end()));
  // Removes the previous run's printer file, so that the lines read below come from this run
  // alone.
  if (s.Exists("PRINTER.OUT")) std::remove(s.Path("PRINTER.OUT").c_str());
  s.Run(quillery::Main, kImportKeys);
  EXPECT_TRUE(s.script_ended()) << s.Dump();
  RunOutcome o;
  // Taken before the closing run, which draws its own screens over the closing message.
  o.screen = s.Dump();
  s.Run(quillery::Main, kCloseKeys);
  // The reverse of the check after the import: this run has to finish without script_ended()
  // becoming true.
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  o.records = static_cast<int>(catalog::SplitModernRecords(bytes).size());
  o.printer = TextLines(ReadText(s, "PRINTER.OUT"));
  std::string error;
  auto side = catalog::SideStore::OpenPath(s.Path("TEST.SQL"), false, &error);
  // If the store does not open, filed stays 0 and the caller's count fails.
  if (side) o.filed = static_cast<int>(side->Rows().size());
  return o;
}

// The fixed files of C:TEST opened after a run, for reading.
struct FixedFiles {
  // The constructor opens these by names relative to the session's directory, so that directory
  // has to be current. The store state is reset on opening, so an instance should be gone before
  // the program runs again or another one is made.
  store::DataFile cit, au, jnl;
  store::IndexFile acx, jcx;
  // The page stack has to exist before the indexes are opened.
  FixedFiles() {
    store::ResetStore();
    store::AllocatePageStack();
    store::OpenFile(cit, "C:TEST.CIT", catalog::kCitationRecordLength);
    store::OpenFile(au, "C:TEST.AU", catalog::kAuthorRecordLength);
    store::OpenFile(jnl, "C:TEST.Jnl", catalog::kJournalRecordLength);
    store::OpenIndex(acx, "C:TEST.ACX", catalog::kCodeKeyLength, 0);
    store::OpenIndex(jcx, "C:TEST.JCX", catalog::kCodeKeyLength, 0);
  }
  // Undoes the constructor in reverse: files and indexes are closed first, and the page stack they
  // work with is released last.
  ~FixedFiles() {
    for (auto* f : {&cit, &au, &jnl}) store::CloseFile(*f);
    for (auto* i : {&acx, &jcx}) store::CloseIndex(*i);
    store::ReleasePageStack();
  }
  // length must be the record length the file was opened with, because GetRec fills the buffer by
  // that size.
  Bytes Rec(store::DataFile& f, int32_t n, int length) {
    Bytes b(static_cast<size_t>(length));
    store::GetRec(f, n, b.data());
    return b;
  }
  // Turns a code into a record number through the index. 0 means the code was not found.
  int32_t Find(store::IndexFile& index, int16_t code) {
    int32_t n = 0;
    std::string key = catalog::CodeKey(code).str();
    return store::FindKey(index, n, key) ? n : 0;
  }
  // Goes from code to index to record to name. The code has to be in the index; Authors leaves out
  // the zero codes before calling this.
  std::string Author(int16_t code) {
    catalog::AuthorRecord a;
    a.Load(Rec(au, Find(acx, code), catalog::kAuthorRecordLength).data());
    return a.name.str();
  }
  // Code 0 stands for no journal and gives an empty record, so both names compare equal to "", as
  // the book among the quirky records expects.
  catalog::JournalRecord Journal(int16_t code) {
    catalog::JournalRecord j;
    if (code != 0) j.Load(Rec(jnl, Find(jcx, code), catalog::kJournalRecordLength).data());
    return j;
  }
  catalog::CitationRecord Main(int32_t n) {
    catalog::CitationRecord r;
    r.Load(Rec(cit, n, catalog::kCitationRecordLength).data());
    return r;
  }
  // Lists the author names in order: two codes from the citation itself, the rest from the record
  // that other_authors points to.
  std::vector<std::string> Authors(const catalog::CitationRecord& r) {
    std::vector<int16_t> codes{r.author1, r.author2};
    if (r.other_authors) {
      catalog::OtherAuthorsRecord o;
      // The further authors sit in the citation file too, as a record of the same length, so they
      // are read from cit with the citation length.
      o.Load(Rec(cit, r.other_authors, catalog::kCitationRecordLength).data());
      codes.insert(codes.end(), o.authors.codes.begin(), o.authors.codes.end());
    }
    std::vector<std::string> names;
    for (int16_t c : codes)
      if (c) names.push_back(Author(c));
    return names;
  }
};

// The modern files of the shared data: per file its records, and how many
// the first run files and rejects (the rest is skipped as already filed).
struct FileCounts {
  // In each row below filed and rejected add up to records, so the first run is expected to skip
  // nothing; 175 records, for example, are 174 filed and 1 rejected.
  const char* name;
  int records;
  int filed;
  int rejected;
};

const FileCounts kModernFiles[] = {
    {"biopython-efetch2.txt", 1, 1, 0},
    {"biopython-pubmed_result1.txt", 1, 1, 0},
    {"biopython-pubmed_result2.txt", 4, 4, 0},
    {"biopython-pubmed_result3.txt", 1, 1, 0},
    {"biopython-pubmed_result4.txt", 1, 1, 0},
    {"bioruby-20146148_modified.medline", 1, 1, 0},
    {"blachlylabnbib-pubmed.nbib", 75, 75, 0},
    {"holub008nbib-pmc_medlars.txt", 5, 5, 0},
    {"holub008nbib-pubmed-balloongui-set.nbib", 75, 75, 0},
    {"holub008nbib-single.nbib", 1, 1, 0},
    {"jabref-MedlinePlainImporterStringOutOfBounds.txt", 4, 4, 0},
    {"jabref-MedlinePlainImporterTestMultipleEntries.txt", 6, 1, 5},
    {"metaknowledge-medline_test.medline", 175, 174, 1},
    {"pybibx-mcda_pubmed.txt", 10, 10, 0},
    {"pybibx-pubmed.txt", 335, 335, 0},
    {"revtools-restoration_pubmed.nbib", 104, 104, 0},
    {"synthesisr-PubMed_example.txt", 3, 3, 0},
    {"synthesisr-res_synth_methods.txt", 2, 2, 0},
};

// Every record is filed, rejected with its PMID and reason, or skipped; a
// second run of the same file files nothing; the checker is green after each.
TEST(ModernImport, EveryRecordOfTheSharedFiles) {
  QUILL_REQUIRE_SHARED_DATA();
  // A file without an entry here must print nothing. The number of lines in an entry has to match
  // the rejected column of kModernFiles.
  const std::map<std::string, std::vector<std::string>> rejections = {
      {"jabref-MedlinePlainImporterTestMultipleEntries.txt",
       {"PMC 22664230 rejected: no title", "PMID 22664220 rejected: no title", "PMID 22664238 rejected: no title",
        "PMID 96578310 rejected: no title", "PMID 45984220 rejected: no title"}},
      // Cut off inside its title, before any author.
      {"metaknowledge-medline_test.medline", {"PMID 26153366 rejected: no author"}},
  };
  for (const FileCounts& f : kModernFiles) {
    SCOPED_TRACE(f.name);
    // Each file gets an empty database of its own, so a record that also occurs in another file is
    // not skipped here.
    Session s;
    catalog::DatabaseListRecord db = testing_support::MakeTestDatabase(s);
    std::string bytes = testing_support::ReadSharedMedline(f.name);
    RunOutcome first = ImportOnce(s, bytes);
    EXPECT_EQ(first.records, f.records);
    EXPECT_EQ(first.filed, f.filed);
    EXPECT_EQ(static_cast<int>(first.printer.size()), f.rejected);
    // Builds the sentence the screen must show, with the counts of that one run, unlike
    // RunOutcome::filed, which is a total.
    auto closing = [](int filed, int rejected, int skipped) {
      return "PubMed layout: " + std::to_string(filed) + " filed, " + std::to_string(rejected) + " rejected, " +
             std::to_string(skipped) + " skipped (in the database)";
    };
    EXPECT_NE(first.screen.find(closing(f.filed, f.rejected, f.records - f.filed - f.rejected)), std::string::npos)
        << first.screen;
    auto it = rejections.find(f.name);
    std::vector<std::string> expected = it == rejections.end() ? std::vector<std::string>{} : it->second;
    EXPECT_EQ(first.printer, expected);
    // The file Problems must hold the same lines as the printer.
    EXPECT_EQ(TextLines(ReadText(s, "Problems")), expected);
    EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "");
    int32_t citation_records = 0;
    {
      // The block closes the fixed files before the second import opens them.
      FixedFiles fixed;
      citation_records = store::RecordCount(fixed.cit);
    }

    RunOutcome second = ImportOnce(s, bytes);
    EXPECT_EQ(second.filed, first.filed) << "the second run files nothing";
    // Rejected records are not stored, so the second run meets them again and gives the same
    // reasons.
    EXPECT_EQ(second.printer, expected);
    // All that was filed is now skipped: for the file with 175 records, 0 filed, 1 rejected and
    // 174 skipped.
    EXPECT_NE(second.screen.find(closing(0, f.rejected, f.records - f.rejected)), std::string::npos) << second.screen;
    EXPECT_EQ(testing_support::Lines(catalog::CheckDatabase(db)), "");
    FixedFiles fixed;
    // The side store could stay equal while citations were added, so the fixed file is counted as
    // well.
    EXPECT_EQ(store::RecordCount(fixed.cit), citation_records);
  }
}

// Which records count as already in the database: PMID or DOI (case and
// resolver aside), never two different PMIDs; the duplicate key with the
// first title line only where neither has a PMID or DOI.
TEST(ModernImport, WhatCountsAsAlreadyFiled) {
  Session s;
  testing_support::MakeTestDatabase(s);
  // The first record can be recognised by PMID or DOI. The second has neither, so only its key and
  // title line can identify it.
  const std::string first =
      "PMID- 11\nTI  - One\nAU  - Smith J\nTA  - Gut\nPG  - 1-2\nLID - 10.1/AbC [doi]\n\n"
      "PMC - PMC9\nTI  - No identifiers\nAU  - Jones K\nTA  - Gut\nVI  - 4\nPG  - 5-6\n";
  RunOutcome a = ImportOnce(s, first);
  EXPECT_EQ(a.filed, 2);
  // Two of these five are filed: PMID 12 and "Another title". The other three are skipped, and the
  // fourth shows that a different PMC number does not make a record new.
  const std::string second =
      "PMID- 11\nTI  - One again\nAU  - Smith J\n\n"                                         // same PMID
      "PMC - PMC8\nTI  - Same DOI\nAU  - Other O\nAID - https://doi.org/10.1/abc [doi]\n\n"  // same DOI, no PMID
      "PMID- 12\nTI  - Same DOI, another PMID\nAU  - Brown B\nLID - 10.1/ABC [doi]\n\n"      // never a duplicate
      "PMC - PMC7\nTI  - No identifiers\nAU  - Jones K\nTA  - Gut\nVI  - 4\nPG  - 5-6\n\n"   // same key and title line
      "PMC - PMC6\nTI  - Another title\nAU  - Jones K\nTA  - Gut\nVI  - 4\nPG  - 5-6\n";     // same key, other title
  RunOutcome b = ImportOnce(s, second);
  EXPECT_NE(b.screen.find("PubMed layout: 2 filed, 0 rejected, 3 skipped (in the database)"), std::string::npos)
      << b.screen;
  auto side = catalog::SideStore::OpenPath(s.Path("TEST.SQL"), false, nullptr);
  ASSERT_NE(side, nullptr);
  EXPECT_TRUE(side->FindByPmid("12").has_value());
  // The total after both runs: 2 rows from the first and 2 from the second.
  EXPECT_EQ(b.filed, 4);
}

// A full author table does not stop a modern record: it is filed with the
// authors that got a code, the others are kept in the side store and counted.
TEST(ModernImport, FullAuthorTableKeepsTheRestInTheSideStore) {
  Session s;
  testing_support::MakeTestDatabase(s);
  // 32765 entries: the next new author gets 32767, the ones after it none.
  Bytes au = s.ReadFile("TEST.AU");
  // The size includes record 0, hence 32766 records for 32765 entries. Existing bytes are kept and
  // the added ones are zero.
  au.resize(32766 * catalog::kAuthorRecordLength, 0);
  s.WriteFile("TEST.AU", au);
  // Three new authors for one free code: First A takes it, while Second B and the group Third
  // Group get none.
  RunOutcome o = ImportOnce(s,
                            "PMID- 7\nTI  - Full table\nFAU - First, Ann\nAU  - First A\nFAU - Second, Bo\n"
                            "AU  - Second B\nCN  - Third Group\nTA  - Gut\nDP  - 2020\n");
  EXPECT_EQ(o.filed, 1);
  EXPECT_NE(o.screen.find("PubMed layout: 1 filed, 0 rejected, 0 skipped (in the database)"), std::string::npos)
      << o.screen;
  EXPECT_NE(o.screen.find("2 authors kept only in the side store: the author table is full"), std::string::npos)
      << o.screen;
  auto side = catalog::SideStore::OpenPath(s.Path("TEST.SQL"), false, nullptr);
  ASSERT_NE(side, nullptr);
  std::optional<int32_t> n = side->FindByPmid("7");
  ASSERT_TRUE(n.has_value());
  FixedFiles fixed;
  // The number found by PMID in the side store is the record number of the citation in the fixed
  // file; this ties the two together.
  catalog::CitationRecord r = fixed.Main(*n);
  EXPECT_EQ(fixed.Authors(r), (std::vector<std::string>{"First A"}));
  catalog::SideRecord row = *side->Load(*n, r);
  // The side store keeps all three authors, including the one that also has a code, and
  // authors_only_here counts the two without.
  EXPECT_EQ(row.authors.size(), 3u);
  EXPECT_EQ(row.authors_only_here, 2);
}

// Checks the text alone, without a session. Parts with nothing to report are left out: the first
// summary has no old-layout counts, no rejections and no authors without a code.
TEST(ModernImport, ClosingText) {
  ImportSummary only_modern;
  only_modern.modern_filed = 3;
  only_modern.modern_skipped = 1;
  EXPECT_EQ(ImportClosingText(only_modern, "PRINTER.OUT"),
            "The import has ended  PubMed layout: 3 filed, 0 rejected, 1 skipped (in the database)");
  // Starts as a copy, so the 3 filed and 1 skipped carry over into the second text.
  ImportSummary both = only_modern;
  both.filed = 2;
  // One rejected modern record is enough to bring in the sentences on the printer and the file
  // Problems, although no old-layout record is rejected.
  both.modern_rejected = 1;
  both.authors_only_in_side_store = 4;
  EXPECT_EQ(ImportClosingText(both, "PRINTER.OUT"),
            "The import has ended  2 citations filed, 0 records rejected  "
            "PubMed layout: 3 filed, 1 rejected, 1 skipped (in the database)  "
            "4 authors kept only in the side store: the author table is full  "
            "The reasons went to the printer: PRINTER.OUT  The rejected records are in the file Problems");
}

// Records chosen for their quirks: the fixed fields and the side data.
TEST(ModernImport, QuirkyRecords) {
  QUILL_REQUIRE_SHARED_DATA();
  // What one record must look like in both places. Pages that are not plain numbers are 0 in the
  // fixed fields and keep their text in pages: "S119-26" gives 0 and 0, while "242-9" gives 242
  // and 249.
  struct Case {
    const char* file;
    const char* pmid;
    std::vector<std::string> first_authors;  // fixed, as the author table holds them
    size_t author_count;                     // in the side store
    std::string journal;
    std::string journal_full;
    std::string volume;
    int16_t first_page, last_page, year;
    std::string pages, article_number, date, doi;
  };
  const Case cases[] = {
      // 65 authors, the last a group.
      {"holub008nbib-pubmed-balloongui-set.nbib",
       "30776994",
       {"Zaidat OO", "Mueller-Kronast NH", "Hassan AE"},
       65,
       "Stroke",
       "Stroke",
       "50(3)",
       697,
       704,
       2019,
       "697-704",
       "",
       "2019 Mar",
       "10.1161/STROKEAHA.118.021126"},
      // An electronic page only: an article number.
      {"holub008nbib-pubmed-balloongui-set.nbib",
       "31602354",
       {"McCarthy DJ", "Sur S", "Fortunel A"},
       8,
       "Cureus",
       "Cureus",
       "11(8)",
       0,
       0,
       2019,
       "e5350",
       "e5350",
       "2019 Aug 8",
       "10.7759/cureus.5350"},
      {"holub008nbib-pubmed-balloongui-set.nbib",
       "30711506",
       {"Siani A", "Castrucci T", "Accrocca F"},
       8,
       "Ann Vasc Surg",
       "Annals of vascular surgery",
       "58",
       0,
       0,
       2019,
       "379.e9-379.e13",
       "",
       "2019 Jul",
       "10.1016/j.avsg.2018.10.026"},
      // Pages with a quiz; the full journal title cut to 40.
      {"blachlylabnbib-pubmed.nbib",
       "25583765",
       {"Blachly JS", "Lozanski G", "Lucas DM"},
       6,
       "J Natl Compr Canc Ne",
       "Journal of the National Comprehensive Ca",
       "13(1)",
       9,
       13,
       2015,
       "9-13; quiz 13",
       "",
       "2015 Jan",
       "10.6004/jnccn.2015.0004"},
      // An abbreviated page range, and a group author after the persons.
      {"metaknowledge-medline_test.medline",
       "26400998",
       {"Brunet L", "Moodie EE", "Young J"},
       11,
       "Clin Infect Dis",
       "Clinical infectious diseases : an offici",
       "62(2)",
       242,
       249,
       2016,
       "242-9",
       "",
       "2016 Jan 15",
       "10.1093/cid/civ838"},
      {"metaknowledge-medline_test.medline",
       "26764156",
       {"Berry-Kravis E", "Des Portes V", "Hagerman R"},
       14,
       "Sci Transl Med",
       "Science translational medicine",
       "8(321)",
       0,
       0,
       2016,
       "321ra5",
       "321ra5",
       "2016 Jan 13",
       "10.1126/scitranslmed.aab4109"},
      // A season in the date.
      {"pybibx-pubmed.txt",
       "26663307",
       {"Dotson GS", "Hudson NL", "Maier A"},
       3,
       "Am J Disaster Med",
       "American journal of disaster medicine",
       "10(3)",
       237,
       258,
       2015,
       "237-58",
       "",
       "2015 Autumn",
       "10.5055/ajdm.2015.0206"},
      // A supplement: the volume is exactly ten characters; pages with a letter stay out.
      {"pybibx-pubmed.txt",
       "24964709",
       {"Youngkong S"},
       1,
       "J Med Assoc Thai",
       "Journal of the Medical Association of Th",
       "97 Suppl 5",
       0,
       0,
       2014,
       "S119-26",
       "",
       "2014 May",
       ""},
      // A book: its title from BTI, no journal.
      {"pybibx-pubmed.txt",
       "30329254",
       {"Armstrong B", "Bonnington O"},
       20,
       "",
       "",
       "",
       0,
       0,
       2018,
       "",
       "",
       "2018 Oct",
       "10.3310/phr06110"},
      // Letters code page 437 lacks.
      {"pybibx-pubmed.txt",
       "26592608",
       {"Jedrkiewicz R", "Orlowski A", "Namiesnik J"},
       4,
       "Talanta",
       "Talanta",
       "147",
       282,
       288,
       2016,
       "282-8",
       "",
       "2016 Jan 15",
       "10.1016/j.talanta.2015.10.001"},
  };
  // The loop changes the current directory, which belongs to the whole process, so it is put back
  // at the end for the tests that follow.
  const std::filesystem::path start = std::filesystem::current_path();
  // One session per file, kept for the whole test: four imports serve the ten cases, and the
  // detailed checks after the loop use two of them again.
  std::map<std::string, std::unique_ptr<Session>> sessions;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " PMID " + c.pmid);
    // A reference into the map, so a session made below stays there for later cases of the same
    // file.
    std::unique_ptr<Session>& s = sessions[c.file];
    if (!s) {
      s = std::make_unique<Session>();
      testing_support::MakeTestDatabase(*s);
      ImportOnce(*s, testing_support::ReadSharedMedline(c.file));
    }
    // FixedFiles opens its files by bare names, so the directory has to be this case's before it
    // is constructed.
    ASSERT_EQ(::chdir(s->dir().c_str()), 0);
    std::string error;
    auto side_store = catalog::SideStore::OpenPath(s->Path("TEST.SQL"), false, &error);
    ASSERT_NE(side_store, nullptr) << error;
    std::optional<int32_t> n = side_store->FindByPmid(c.pmid);
    ASSERT_TRUE(n.has_value());
    FixedFiles fixed;
    catalog::CitationRecord r = fixed.Main(*n);
    std::optional<catalog::SideRecord> side = side_store->Load(*n, r);
    ASSERT_TRUE(side.has_value()) << "the row agrees with its citation";
    std::vector<std::string> authors = fixed.Authors(r);
    // The fixed fields hold at most 20 authors: of 65 authors 20 remain here, while the side store
    // is checked for all 65.
    EXPECT_EQ(authors.size(), std::min<size_t>(c.author_count, 20));
    // Cut to the names listed in the case. The min keeps resize from adding empty names when there
    // are fewer than expected.
    authors.resize(std::min(authors.size(), c.first_authors.size()));
    EXPECT_EQ(authors, c.first_authors);
    EXPECT_EQ(fixed.Journal(r.journal).abbreviation.str(), c.journal);
    EXPECT_EQ(fixed.Journal(r.journal).full_name.str(), c.journal_full);
    EXPECT_EQ(r.volume.str(), c.volume);
    EXPECT_EQ(r.first_page, c.first_page);
    EXPECT_EQ(r.last_page, c.last_page);
    EXPECT_EQ(r.year, c.year);
    EXPECT_EQ(side->pmid, c.pmid);
    EXPECT_EQ(side->authors.size(), c.author_count);
    EXPECT_EQ(side->pages, c.pages);
    EXPECT_EQ(side->article_number, c.article_number);
    EXPECT_EQ(side->date, c.date);
    EXPECT_EQ(side->doi, c.doi);
    // The citation holds only the first wrapped line. The conversion comes before the wrapping
    // because a letter can take several bytes in UTF-8 but one in code page 437.
    EXPECT_EQ(r.title.str(), catalog::WrapTitle(catalog::Utf8ToCp437(side->title)).lines[0].str());
  }
  // The side data in detail for two of them.
  ASSERT_EQ(::chdir(sessions["pybibx-pubmed.txt"]->dir().c_str()), 0);
  {
    auto store = catalog::SideStore::OpenPath("TEST.SQL", false, nullptr);
    ASSERT_NE(store, nullptr);
    // LoadAny takes no citation to compare with, unlike Load. Both results are used unchecked
    // because the loop has already found this PMID and loaded its row.
    catalog::SideRecord jed = *store->LoadAny(*store->FindByPmid("26592608"));
    // The side store keeps the letter that the author table replaces with a plain e. The literals
    // are split after \x99 because the d that follows would be read as a further hex digit.
    EXPECT_EQ(jed.authors[0], (catalog::SideAuthor{"J\xC4\x99"
                                                   "drkiewicz R",
                                                   "J\xC4\x99"
                                                   "drkiewicz, Renata",
                                                   "", false}));
    EXPECT_EQ(jed.authors[1].full_name, "Or\xC5\x82owski, Aleksander");
    EXPECT_EQ(jed.title,
              "Green analytical chemistry introduction to chloropropanols determination at no economic "
              "and analytical performance costs?");
    EXPECT_EQ(jed.journal_title, "Talanta");
    EXPECT_EQ(jed.issn, "1873-3573");
    EXPECT_EQ(jed.language, "eng");
    catalog::SideRecord book = *store->LoadAny(*store->FindByPmid("30329254"));
    EXPECT_EQ(book.title.substr(0, 60), "The impact of home energy efficiency interventions and winte");
    EXPECT_EQ(book.authors[0], (catalog::SideAuthor{"Armstrong B", "Armstrong, Ben", "0000-0003-4407-0409", false}));
  }
  ASSERT_EQ(::chdir(sessions["holub008nbib-pubmed-balloongui-set.nbib"]->dir().c_str()), 0);
  {
    auto store = catalog::SideStore::OpenPath("TEST.SQL", false, nullptr);
    ASSERT_NE(store, nullptr);
    catalog::SideRecord r = *store->LoadAny(*store->FindByPmid("30776994"));
    // The group is the last of the 65 authors, so it lies beyond the 20 in the fixed fields. It
    // has the same text for both names, and the flag that is false for the persons above is true.
    EXPECT_EQ(r.authors.back(), (catalog::SideAuthor{"STRATIS Investigators", "STRATIS Investigators", "", true}));
    // The title is one unbroken string here, while the fixed files hold it in wrapped lines.
    EXPECT_EQ(r.title,
              "Impact of Balloon Guide Catheter Use on Clinical and Angiographic Outcomes in the STRATIS "
              "Stroke Thrombectomy Registry.");
    EXPECT_FALSE(r.abstract_text.empty());
    EXPECT_FALSE(r.mesh.empty());
    EXPECT_EQ(r.publication_types.front(), "Journal Article");
  }
  // Leaves the session's directory before the sessions are destroyed at the end of the test.
  std::filesystem::current_path(start);
}

}  // namespace
}  // namespace medline
