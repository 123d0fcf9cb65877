/*
 * Checks how stored citations turn into exchange text. Stored names and volumes are first split
 * into parts, and the resulting ExportCitation is rendered as BibTeX, RIS, CSL JSON, MEDLINE,
 * plain text or JSON lines. The format tests build on one sample citation and run it through a
 * helper that calls Begin, Add and End on a new exporter. They mostly compare whole outputs byte
 * for byte, so a moved field, a lost blank or another line end fails them. The last test takes the
 * opposite end: it files a citation in a test database and loads it back.
 */
#include "core/exchange/exporters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalog/text_convert.h"
#include "core/exchange/export_citation.h"
#include "tests/quillery/search/search_database.h"

namespace {

using exchange::ExportCitation;
using exchange::ExportFormat;
using exchange::ExportName;

// The last word becomes the given name when it reads as a few capital initials, and each initial
// then gets a full stop: "Smith JA" gives "Smith" and "J. A.". Five capitals, as in "ABCDE", are
// too many and a small "é" is no initial, so those names stay whole and are marked literal, which
// means a group. A single word such as "Okafor" stays whole too, but counts as a family name and
// not as a literal.
TEST(ExportNames, StoredNamesSplitAtTheirLastBlank) {
  struct Case {
    const char* stored;
    const char* family;
    const char* given;
    bool literal;
  } cases[] = {
      {"Smith JA", "Smith", "J. A.", false},
      {"van der Berg H", "van der Berg", "H.", false},
      {"Okafor", "Okafor", "", false},
      {"World Health Organization", "World Health Organization", "", true},
      {"  Smith JA  ", "Smith", "J. A.", false},
      // Initials outside ASCII, as code page 437 gives them back or the side store keeps them.
      {"\xC3\x96"
       "berg \xC3\x96",
       "\xC3\x96"
       "berg",
       "\xC3\x96.", false},
      {"Lind J\xC3\x85", "Lind", "J. \xC3\x85.", false},
      {"Nowak \xC5\x81", "Nowak", "\xC5\x81.", false},
      {"Groupe d'\xC3\xA9tude \xC3\xA9", "Groupe d'\xC3\xA9tude \xC3\xA9", "", true},
      {"Study Group ABCDE", "Study Group ABCDE", "", true},
  };
  for (const Case& k : cases) {
    ExportName n = exchange::SplitStoredName(k.stored);
    EXPECT_EQ(n.family, k.family) << k.stored;
    EXPECT_EQ(n.given, k.given) << k.stored;
    EXPECT_EQ(n.literal, k.literal) << k.stored;
  }
}

// The issue is the part in parentheses at the end, and it is taken off when a volume stands before
// it: "12(3)" gives "12" and "3". With nothing before the parenthesis, "(3)" stays whole as the
// volume, so the stored text is not lost.
TEST(ExportNames, VolumesSplitIntoVolumeAndIssue) {
  struct Case {
    const char* stored;
    const char* volume;
    const char* issue;
  } cases[] = {{"12(3)", "12", "3"}, {"12", "12", ""},       {"12 Suppl 1", "12 Suppl 1", ""},
               {"(3)", "(3)", ""},   {"4(1-2)", "4", "1-2"}, {"", "", ""}};
  for (const Case& k : cases) {
    std::string v, i;
    exchange::SplitVolume(k.stored, &v, &i);
    EXPECT_EQ(v, k.volume) << k.stored;
    EXPECT_EQ(i, k.issue) << k.stored;
  }
}

// In code page 437 byte 0x81 is ü and 0x82 is é. Both lie outside ASCII, so each grows to two
// bytes in UTF-8.
TEST(ExportNames, CodePage437BecomesUtf8) {
  EXPECT_EQ(catalog::Cp437ToUtf8Text("M\x81ller \x82t\x82"), "M\xC3\xBCller \xC3\xA9t\xC3\xA9");
}

// The expected outputs below spell out these values, so a change here has to be carried into them.
// The title holds &, %, braces and an underscore because BibTeX must escape them while the other
// formats pass them through.
ExportCitation Sample() {
  ExportCitation c;
  c.record = 7;
  // One person and one group, so that an export shows both forms of a name. The split is done by
  // the code under test, and the expected "J. A." depends on it.
  c.authors = {exchange::SplitStoredName("M\xC3\xBCller JA"), exchange::SplitStoredName("World Health Organization")};
  c.title = "Costs & benefits of 50% {less} salt_intake";
  c.journal = "J Appl Ecol";
  c.volume = "12";
  c.issue = "3";
  c.first_page = 100;
  c.last_page = 110;
  c.year = 1990;
  c.keywords = {"Salt", "Diet"};
  c.notes = "Read twice";
  c.doi = "10.1000/xyz";
  c.pmid = "123";
  return c;
}

// A new exporter is made for each call, so the letters that tell citation keys apart start again
// at "a" in every export.
std::string Export(ExportFormat f, const std::vector<ExportCitation>& cs) {
  std::string out;
  auto e = exchange::MakeExporter(f);
  // Begin and End run even when there are no citations; that is how an empty CSL JSON export still
  // gets its brackets.
  e->Begin(out);
  for (const ExportCitation& c : cs) e->Add(c, out);
  e->End(out);
  return out;
}

// The title stands in double braces so that BibTeX styles keep its capitals, and the group has its
// own braces so that it is not taken apart into first and last names. The key spells ü as u, while
// the author field keeps the UTF-8 letter. The PubMed number appears twice, as pmid and as eprint
// with its type.
TEST(Exporters, BibtexEntryEscapesAndBracesWhereLatexNeedsIt) {
  EXPECT_EQ(Export(ExportFormat::kBibtex, {Sample()}),
            "@article{Muller1990a,\n"
            "  author = {M\xC3\xBCller, J. A. and {World Health Organization}},\n"
            "  title = {{Costs \\& benefits of 50\\% \\{less\\} salt\\_intake}},\n"
            "  journal = {J Appl Ecol},\n"
            "  year = {1990},\n"
            "  volume = {12},\n"
            "  number = {3},\n"
            "  pages = {100--110},\n"
            "  doi = {10.1000/xyz},\n"
            "  pmid = {123},\n"
            "  eprint = {123},\n"
            "  eprinttype = {pubmed},\n"
            "  keywords = {Salt, Diet},\n"
            "  note = {Read twice},\n"
            "}\n\n");
}

TEST(Exporters, CitationKeysAreUniqueAndAscii) {
  ExportCitation a = Sample(), nameless;
  // With no authors and year 0 the key is put together from "Anon", "nd" and the first letter,
  // which gives "Anonnda".
  nameless.year = 0;
  exchange::CitationKeys keys;
  std::vector<std::string> got;
  // Asking 28 times for the same name and year runs past the alphabet: index 25 is "z", and index
  // 26 goes on with "aa" instead of starting over.
  for (int i = 0; i < 28; ++i) got.push_back(keys.Next(a));
  EXPECT_EQ(got[0], "Muller1990a");
  EXPECT_EQ(got[1], "Muller1990b");
  EXPECT_EQ(got[25], "Muller1990z");
  EXPECT_EQ(got[26], "Muller1990aa");
  EXPECT_EQ(keys.Next(nameless), "Anonnda");
  // Letters outside Latin-1 are spelled in ASCII too, not dropped.
  ExportCitation polish = Sample();
  // The literal is broken after \x99 because the "d" that follows is a hex digit and would be read
  // as part of the escape.
  polish.authors = {
      exchange::SplitStoredName("J\xC4\x99"
                                "drkiewicz L")};
  // The letters are counted separately for each name and year, so this key starts at "a" although
  // many Muller keys came before it.
  EXPECT_EQ(keys.Next(polish), "Jedrkiewicz1990a");
  // Ł has no Unicode decomposition into L and an accent, so stripping accents would not be enough
  // to get the L.
  polish.authors = {exchange::SplitStoredName("\xC5\x81ukasiewicz J")};
  EXPECT_EQ(keys.Next(polish), "Lukasiewicz1990a");
}

// Authors and keywords repeat their tag, one line for each value, and the pages are divided
// between SP and EP. The ER line keeps the blank after its hyphen and is followed by an empty
// line.
TEST(Exporters, RisRecordsEndEveryLineWithCrLf) {
  EXPECT_EQ(Export(ExportFormat::kRis, {Sample()}),
            "TY  - JOUR\r\n"
            "AU  - M\xC3\xBCller, J. A.\r\n"
            "AU  - World Health Organization\r\n"
            "TI  - Costs & benefits of 50% {less} salt_intake\r\n"
            "JO  - J Appl Ecol\r\n"
            "PY  - 1990\r\n"
            "VL  - 12\r\n"
            "IS  - 3\r\n"
            "SP  - 100\r\n"
            "EP  - 110\r\n"
            "DO  - 10.1000/xyz\r\n"
            "AN  - 123\r\n"
            "KW  - Salt\r\n"
            "KW  - Diet\r\n"
            "N1  - Read twice\r\n"
            "ER  - \r\n\r\n");
}

TEST(Exporters, CslJsonIsOneArrayOfItems) {
  ExportCitation b = Sample();
  // Quotes and line breaks may not stand raw inside a JSON string, so both must come out as
  // escapes.
  b.title = "Say \"hi\"\n";
  // An empty field drops its member altogether: the second item below has no "DOI", not an empty
  // one.
  b.doi.clear();
  EXPECT_EQ(Export(ExportFormat::kCslJson, {}), "[]\n");
  // The comma stands between items and not after the last one. Both citations share author and
  // year, so the second id ends in "b".
  EXPECT_EQ(Export(ExportFormat::kCslJson, {Sample(), b}),
            "[\n"
            "{\"id\":\"Muller1990a\",\"type\":\"article-journal\",\"title\":\"Costs & benefits of 50% {less} "
            "salt_intake\",\"author\":[{\"family\":\"M\xC3\xBCller\",\"given\":\"J. A.\"},{\"literal\":\"World Health "
            "Organization\"}],\"container-title\":\"J Appl Ecol\",\"container-title-short\":\"J Appl "
            "Ecol\",\"issued\":{\"date-parts\":[[1990]]},\"volume\":\"12\",\"issue\":\"3\",\"page\":\"100-110\","
            "\"DOI\":\"10.1000/xyz\",\"PMID\":\"123\",\"keyword\":\"Salt, Diet\",\"note\":\"Read twice\"},\n"
            "{\"id\":\"Muller1990b\",\"type\":\"article-journal\",\"title\":\"Say \\\"hi\\\"\\n\",\"author\":[{"
            "\"family\":\"M\xC3\xBCller\",\"given\":\"J. A.\"},{\"literal\":\"World Health "
            "Organization\"}],\"container-title\":\"J Appl Ecol\",\"container-title-short\":\"J Appl "
            "Ecol\",\"issued\":{\"date-parts\":[[1990]]},\"volume\":\"12\",\"issue\":\"3\",\"page\":\"100-110\","
            "\"PMID\":\"123\",\"keyword\":\"Salt, Diet\",\"note\":\"Read twice\"}\n"
            "]\n");
}

TEST(Exporters, MedlineWrapsLongFieldsUnderTheIndent) {
  ExportCitation c = Sample();
  // The tag and the 60 a's fill 66 columns, and a blank with 30 b's would make 97, so the line
  // breaks there. The line end replaces the blank, and the rest goes on under six blanks.
  c.title = std::string(60, 'a') + " " + std::string(30, 'b') + " end.";
  std::string out = Export(ExportFormat::kMedline, {c});
  EXPECT_EQ(out,
            "PMID- 123\n"
            "TI  - " +
                std::string(60, 'a') +
                "\n"
                "      " +
                std::string(30, 'b') +
                " end.\n"
                "AU  - M\xC3\xBCller JA\n"
                "CN  - World Health Organization\n"
                "TA  - J Appl Ecol\n"
                "VI  - 12\n"
                "IP  - 3\n"
                "PG  - 100-110\n"
                "DP  - 1990\n"
                "OT  - Salt\n"
                "OT  - Diet\n"
                "GN  - Read twice\n"
                "LID - 10.1000/xyz [doi]\n"
                "AID - 10.1000/xyz [doi]\n"
                "SO  - J Appl Ecol. 1990;12(3):100-110.\n"
                "\n");
}

// The parts bring their own punctuation, which must go when the part is missing. A journal and an
// issue with year 2001 give "J X. 2001;(2).", but without journal and year the same issue starts
// the line as "(2)", with no semicolon before it. Year 0 and page 0 count as missing, and when
// nothing is left the line is not written at all.
TEST(Exporters, MedlineSourceLeavesOutWhatTheCitationLacks) {
  struct Case {
    const char* journal;
    int year;
    const char* volume;
    const char* issue;
    int first_page;
    const char* so;  // the SO line, "" for none
  } cases[] = {
      {"J X", 1990, "12", "3", 100, "SO  - J X. 1990;12(3):100.\n"},
      {"J X", 0, "", "", 0, "SO  - J X.\n"},
      {"", 2000, "", "", 0, "SO  - 2000.\n"},
      {"", 0, "", "2", 5, "SO  - (2):5.\n"},
      {"J X", 2001, "", "2", 0, "SO  - J X. 2001;(2).\n"},
      {"", 0, "", "", 0, ""},
  };
  for (const Case& k : cases) {
    ExportCitation c;
    c.title = "T";
    c.journal = k.journal;
    c.year = k.year;
    c.volume = k.volume;
    c.issue = k.issue;
    c.first_page = k.first_page;
    std::string out = Export(ExportFormat::kMedline, {c});
    size_t at = out.find("SO  - ");
    // Cuts out the SO line with its line end. The test for npos comes first because substr throws
    // when it starts past the end.
    EXPECT_EQ(at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) + 1 - at), k.so)
        << k.journal << " " << k.year << " " << k.volume << " " << k.issue;
  }
}

TEST(Exporters, TextAndJsonLinesGiveOneLinePerCitation) {
  ExportCitation c = Sample();
  EXPECT_EQ(Export(ExportFormat::kText, {c}),
            "7\tM\xC3\xBCller JA\t1990\tCosts & benefits of 50% {less} salt_intake\tJ Appl Ecol\n");
  // The citation is added twice so that the count of line ends below can show that each takes
  // exactly one line.
  std::string json = Export(ExportFormat::kJson, {c, c});
  EXPECT_EQ(json.substr(0, json.find('\n') + 1),
            "{\"record\":7,\"authors\":[{\"name\":\"M\xC3\xBCller JA\",\"family\":\"M\xC3\xBCller\",\"given\":\"J. "
            "A.\"},{\"name\":\"World Health Organization\",\"literal\":\"World Health Organization\"}],\"title\":"
            "\"Costs & benefits of 50% {less} salt_intake\",\"journal\":\"J Appl "
            "Ecol\",\"volume\":\"12\",\"issue\":\"3\",\"first_page\":100,\"last_page\":110,\"year\":1990,"
            "\"sentinel\":false,\"keywords\":[\"Salt\",\"Diet\"],\"notes\":\"Read "
            "twice\",\"doi\":\"10.1000/xyz\",\"pmid\":\"123\"}\n");
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 2);
}

// A citation filed in a real database comes back with its names, its title
// lines joined, its volume split and its notes.
TEST(ExportLoader, ReadsEveryFieldOfAFiledCitation) {
  testing_support::SearchDatabase db;
  // Authors, journal, key and subject are filed first because the citation refers to them by the
  // numbers these calls return.
  int16_t a = db.AddAuthor("Smith JA"), b = db.AddAuthor("Jones B"), third = db.AddAuthor("Quint AB");
  int16_t j = db.AddJournal("Freshw Biol");
  int16_t k = db.AddKey("Streams");
  int32_t s = db.AddSubject("Ecology");
  int32_t n = db.AddCitation(s, {.title = "Litter decomposition",
                                 .authors = {a, b, third},
                                 .journal = j,
                                 .year = 1988,
                                 .sentinel = true,
                                 .keys = {k},
                                 .notes = "Caf\x82",
                                 .volume = "19(2)",
                                 .first_page = 211,
                                 .last_page = 224});
  exchange::ExportLoader loader;
  ExportCitation c = loader.Load(n);
  EXPECT_EQ(c.record, n);
  EXPECT_EQ(c.subject, "Ecology");
  // Stops the test on a wrong count, since the lines below index into the vector.
  ASSERT_EQ(c.authors.size(), 3u);
  EXPECT_EQ(c.authors[0].family, "Smith");
  EXPECT_EQ(c.authors[2].given, "A. B.");
  EXPECT_EQ(c.title, "Litter decomposition");
  EXPECT_EQ(c.journal, "Freshw Biol");
  EXPECT_EQ(c.volume, "19");
  EXPECT_EQ(c.issue, "2");
  EXPECT_EQ(c.first_page, 211);
  EXPECT_EQ(c.last_page, 224);
  EXPECT_EQ(c.year, 1988);
  EXPECT_TRUE(c.sentinel);
  EXPECT_EQ(c.keywords, std::vector<std::string>{"Streams"});
  // The note was filed with the code page 437 byte 0x82, so the loader must have converted it to
  // UTF-8.
  EXPECT_EQ(c.notes, "Caf\xC3\xA9");
}

}  // namespace
