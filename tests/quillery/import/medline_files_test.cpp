// The old-format MEDLINE files of the shared test data, read and parsed whole.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/exchange/import_parser.h"
#include "core/exchange/import_reader.h"
#include "tests/quillery/import/fake_tables.h"
#include "tests/support/shared_data.h"

namespace medline {
namespace {

// What ImportFile gathers from one file. The vectors fill independently: results takes accepted
// records only and printer_lines takes format errors only, so results[0] is the first accepted
// record and not necessarily the first in the file.
struct FileOutcome {
  int records = 0;  // records holding "UI  -"
  int accepted = 0;
  int skipped = 0;
  std::vector<std::string> printer_lines;
  std::vector<ParseResult> results;
};

std::string ReadFile(const std::string& name) { return testing_support::ReadSharedMedline(name); }

// Reads a record, parses it and tallies the outcome until the input ends. The caller's tables
// serve every record of the file, so names collected from earlier records are still there for
// later ones and can be checked afterwards.
FileOutcome ImportFile(const std::string& name, testing::FakeTables* tables) {
  std::string bytes = ReadFile(name);
  EXPECT_FALSE(bytes.empty()) << name;
  ImportInput input = InputFromMemory(bytes);
  FileOutcome out;
  // Carried from one read to the next, so the line numbers in the printer lines count from the
  // start of the file, not of the record.
  int64_t line = 0;
  // The end is tested after the body, so even an empty input goes through one read and one parse.
  do {
    TextBuffer record = ReadImportRecord(&input, &line, nullptr);
    ParseResult r = ParseImportRecord(record, line, tables->Fn());
    // Counted by tag and not by loop pass: text without a UI line is still parsed but does not
    // count as a record.
    if (record.view().find("UI  -") != std::string_view::npos) ++out.records;
    if (r.accepted) ++out.accepted;
    if (r.format_error) out.printer_lines.push_back(r.printer_line);
    if (r.accepted) out.results.push_back(r);
  } while (!AtEndOfInput(&input));
  return out;
}

// A first title line whose last word was moved to line 2: blanks up to column 80.
std::string Padded(std::string line) {
  // The stored line includes its blanks, so the comparison needs them too: the 73 characters up to
  // "proteins" get 7 blanks.
  line.resize(80, ' ');
  return line;
}

std::map<std::string, int> Reasons(const std::vector<std::string>& lines) {
  std::map<std::string, int> reasons;
  for (const auto& l : lines) {
    size_t end = l.find(" Line");
    // A volume message is cut right after the word "volume", the 22nd character, so whatever
    // follows it cannot split the count.
    if (l.rfind("Format error in volume", 0) == 0) end = 22;
    ++reasons[l.substr(0, end)];
  }
  return reasons;
}

TEST(MedlineFiles, OldMedlineFile) {
  QUILL_REQUIRE_SHARED_DATA();
  testing::FakeTables tables;
  FileOutcome o = ImportFile("pybliographer-medline.med", &tables);
  // The 8 accepted records and the 2 printer lines below account for all 10.
  EXPECT_EQ(o.records, 10);
  EXPECT_EQ(o.accepted, 8);
  // The made-up record without a source, and the "faulty entry" whose source ends in a full stop.
  EXPECT_EQ(o.printer_lines, (std::vector<std::string>{"Format error missing Source Line 68",
                                                       "Format error in End Page Val Line 551     70."}));
  ASSERT_FALSE(o.results.empty());
  const ParseResult& first = o.results[0];
  EXPECT_EQ(first.title.lines[0].str(),
            Padded("Demonstration of peptide-specific and cross-reactive epitopes in proteins"));
  EXPECT_EQ(first.title.lines[1].str(), "reacting with antimitochondrial antibodies of primary biliary cirrhosis. ");
  EXPECT_EQ(first.record.volume.str(), "15(1-2)");
  EXPECT_EQ(first.record.first_page, 162);
  EXPECT_EQ(first.record.last_page, 169);
  EXPECT_EQ(first.record.year, 1992);
  EXPECT_EQ(tables.journal_names[0], "J Hepatol");
  // The names reach the table with a blank at the end, which the comparison must keep.
  EXPECT_EQ(tables.author_names[0], "Fusconi M ");
  EXPECT_EQ(tables.author_names[8], "Bianchi FB ");
  // The first two authors have fields of their own, author1 and author2, so index 6 here is author
  // 2 + 7.
  EXPECT_EQ(first.others.codes[6], 10);  // the ninth author
  // A zero code marks a slot without an author.
  EXPECT_EQ(first.others.codes[7], 0);
}

TEST(MedlineFiles, PubmedFileHasItsTitlesBeforeTheAuthors) {
  QUILL_REQUIRE_SHARED_DATA();
  testing::FakeTables tables;
  FileOutcome o = ImportFile("pybliographer-pubmed.med", &tables);
  EXPECT_EQ(o.records, 7);
  EXPECT_EQ(o.accepted, 0);
  std::vector<std::string> expected;
  for (int line : {25, 71, 166, 221, 283, 396, 440})
    expected.push_back("Format error Title before Author Line " + std::to_string(line));
  EXPECT_EQ(o.printer_lines, expected);
  // The order of the fields is refused before any table is asked, so a rejected record of this
  // kind leaves no author or journal behind.
  EXPECT_TRUE(tables.calls.empty());
}

TEST(MedlineFiles, ConvertedFile) {
  QUILL_REQUIRE_SHARED_DATA();
  testing::FakeTables tables;
  FileOutcome o = ImportFile("converted-old-format.txt", &tables);
  EXPECT_EQ(o.records, 789);
  // 584 accepted and 205 printer lines make up the 789 records, and the five reasons below add up
  // to the same 205.
  EXPECT_EQ(o.accepted, 584);
  EXPECT_EQ(o.printer_lines.size(), 205u);
  // Sources without pages, electronic page numbers, sources without a volume.
  EXPECT_EQ(Reasons(o.printer_lines), (std::map<std::string, int>{{"Format error in Pages", 105},
                                                                  {"Format error in First Page only Val", 73},
                                                                  {"Format error in Begin Pg Val", 16},
                                                                  {"Format error in volume", 8},
                                                                  {"Format error in End Page Val", 3}}));
  // The first record has 58 authors and runs far past 1024 characters: it keeps 20 authors,
  // its title and its source.
  const ParseResult& first = o.results[0];
  EXPECT_EQ(first.title.lines[0].str(),
            Padded("Impact of Balloon Guide Catheter Use on Clinical and Angiographic Outcomes in"));
  EXPECT_EQ(first.title.lines[1].str(), "the STRATIS Stroke Thrombectomy Registry. ");
  EXPECT_EQ(first.record.volume.str(), "50(3)");
  EXPECT_EQ(first.record.first_page, 697);
  EXPECT_EQ(first.record.last_page, 704);
  EXPECT_EQ(first.record.year, 2019);
  // All slots after author1 and author2 are taken, as the record has more authors than fit.
  for (int16_t code : first.others.codes) EXPECT_GT(code, 0);
  EXPECT_EQ(tables.author_names[19], "Peterson EC ");
}

// A printer line with its record line number taken out.
std::string WithoutLine(std::string text, int64_t line) {
  // Only the first place where the digits occur is replaced. A text without the number, such as an
  // empty one, comes back unchanged.
  size_t at = text.find(std::to_string(line));
  if (at != std::string::npos) text.replace(at, std::to_string(line).size(), "N");
  return text;
}

// Unused fields that push a record past 1024 characters change nothing of what
// the import takes from it: each record of the files, with a long field of an
// unknown tag put after its UI line, parses to the same result.
TEST(MedlineFiles, LongUnusedFieldsChangeNoParse) {
  QUILL_REQUIRE_SHARED_DATA();
  // One tagged line and six continuation lines, 206 + 6 * 207 = 1448 characters, so the field
  // alone exceeds the 1024 limit.
  std::string padding = "ZZ  - " + std::string(200, 'z');
  for (int i = 0; i < 6; ++i) padding += "\n      " + std::string(200, 'y');
  for (const char* name : {"pybliographer-medline.med", "converted-old-format.txt"}) {
    SCOPED_TRACE(name);
    std::string plain = ReadFile(name);
    std::string padded;
    for (size_t at = 0; at < plain.size();) {
      size_t end = plain.find('\n', at);
      // One past the newline, so each line keeps its own. The npos case is separate because npos +
      // 1 wraps to 0 and the loop would start over for ever.
      end = end == std::string::npos ? plain.size() : end + 1;
      padded += plain.substr(at, end - at);
      if (plain.compare(at, 6, "UI  - ") == 0) padded += padding + "\n";
      at = end;
    }
    // Each side has its own tables. Both start equal and should see the same names in the same
    // order, which is what makes the codes comparable below.
    testing::FakeTables a, b;
    ImportInput in_a = InputFromMemory(plain), in_b = InputFromMemory(padded);
    // The padding adds seven lines to each record, so the two counters drift apart.
    int64_t line_a = 0, line_b = 0;
    int compared = 0;
    do {
      TextBuffer ra = ReadImportRecord(&in_a, &line_a, nullptr);
      TextBuffer rb = ReadImportRecord(&in_b, &line_b, nullptr);
      // Stops the test once the inputs are out of step, since every later pair would compare
      // different records.
      ASSERT_EQ(ra.view().find("UI  -") == std::string_view::npos, rb.view().find("UI  -") == std::string_view::npos);
      EXPECT_EQ(rb.view().find("ZZ  - "), std::string_view::npos) << "the padding passes the limit and is dropped";
      ParseResult pa = ParseImportRecord(ra, line_a, a.Fn());
      ParseResult pb = ParseImportRecord(rb, line_b, b.Fn());
      SCOPED_TRACE(ra.text);
      EXPECT_EQ(pa.accepted, pb.accepted);
      EXPECT_EQ(pa.format_error, pb.format_error);
      EXPECT_EQ(WithoutLine(pa.printer_line, line_a), WithoutLine(pb.printer_line, line_b));
      EXPECT_EQ(pa.record.author1, pb.record.author1);
      EXPECT_EQ(pa.record.author2, pb.record.author2);
      EXPECT_EQ(pa.others.codes, pb.others.codes);
      EXPECT_EQ(pa.record.journal, pb.record.journal);
      EXPECT_EQ(pa.record.volume.str(), pb.record.volume.str());
      EXPECT_EQ(pa.record.first_page, pb.record.first_page);
      EXPECT_EQ(pa.record.last_page, pb.record.last_page);
      EXPECT_EQ(pa.record.year, pb.record.year);
      for (int l = 0; l < 3; ++l) EXPECT_EQ(pa.title.lines[l].str(), pb.title.lines[l].str());
      ++compared;
    } while (!AtEndOfInput(&in_a) && !AtEndOfInput(&in_b));
    // The loop stops when either input ends; this catches one that still has records left.
    EXPECT_TRUE(AtEndOfInput(&in_a) && AtEndOfInput(&in_b));
    EXPECT_GE(compared, 10);
    EXPECT_EQ(a.author_names, b.author_names);
    EXPECT_EQ(a.journal_names, b.journal_names);
  }
}

}  // namespace
}  // namespace medline
