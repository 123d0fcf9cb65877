/*
 * Feeds hand-written tagged citation records to the import parser and compares the codes, pages,
 * volume, year, title lines and error texts that come back. ParseLines sends the lines through the
 * real reader, so parser and reader are tested together, while FakeTables stands in for the author
 * and journal tables and remembers what was asked of it. The expected results fix an order:
 * missing or misplaced fields are found before any name is resolved, the authors are resolved
 * next, then the source is taken apart, and the journal comes last. Code numbers depend on that
 * order and on starting with fresh tables. WrapTitle and WriteProblemsLine are also tested
 * directly.
 */
#include "core/exchange/import_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exchange/import_reader.h"
#include "tests/quillery/import/fake_tables.h"

namespace medline {
namespace {

using testing::FakeTables;

// Reads the first record of the lines (joined with LF) and parses it.
ParseResult ParseLines(const std::vector<std::string>& lines, FakeTables* tables, int64_t* line_out = nullptr) {
  std::string file;
  // The last line gets its LF too, so the reader sees complete lines only.
  for (const auto& l : lines) file += l + "\n";
  ImportInput input = InputFromMemory(file);
  int64_t count = 0;
  TextBuffer record = ReadImportRecord(&input, &count, nullptr);
  // Stored before the parse, so a test can check the line count of a rejected record as well.
  if (line_out) *line_out = count;
  // The count goes in as the line number that error messages quote. The resolver keeps a pointer
  // to the tables, so `tables` must not be null and afterwards holds the names that were asked
  // for.
  return ParseImportRecord(record, count, tables->Fn());
}

// Builds a record whose identifier, authors and title are all acceptable, so the outcome depends
// on the source alone. The extra lines go between title and source; the source stays last, which
// makes its line number 5 plus the number of extra lines.
std::vector<std::string> Record(const std::string& source, const std::vector<std::string>& middle = {}) {
  std::vector<std::string> lines = {"UI  - 89123456", "AU  - Smith JA", "AU  - Doe B", "TI  - A study of things."};
  lines.insert(lines.end(), middle.begin(), middle.end());
  lines.push_back("SO  - " + source);
  return lines;
}

TEST(ImportParser, WorkedExample) {
  FakeTables tables;
  ParseResult r = ParseLines({"UI  - 89123456", "AU  - Smith JA", "AU  - Doe B", "TI  - A study of things.",
                              "MH  - Animals", "LA  - Eng", "SO  - J Biol Chem 1989 Jan 5;264(1):123-8"},
                             &tables);
  ASSERT_TRUE(r.accepted);
  EXPECT_FALSE(r.format_error);
  // Author names reach the resolver with a trailing blank, the journal name without one.
  // FakeTables drops blanks from its keys, so the blank does not affect matching.
  EXPECT_EQ(tables.author_names, (std::vector<std::string>{"Smith JA ", "Doe B "}));
  EXPECT_EQ(tables.journal_names, (std::vector<std::string>{"J Biol Chem"}));
  EXPECT_EQ(r.record.author1, 2);
  EXPECT_EQ(r.record.author2, 3);
  // FakeTables numbers authors and journals from one counter that starts at 2: the two authors
  // take 2 and 3, which leaves 4 for the journal.
  EXPECT_EQ(r.record.journal, 4);
  EXPECT_EQ(r.others.codes, (std::array<int16_t, catalog::kOtherAuthorSlots>{}));
  EXPECT_EQ(r.title.lines[0].str(), "A study of things. ");
  EXPECT_TRUE(r.title.lines[1].empty());
  EXPECT_EQ(r.record.first_page, 123);
  EXPECT_EQ(r.record.last_page, 128);
  EXPECT_EQ(r.record.volume.str(), "264(1)");
  EXPECT_EQ(r.record.year, 1989);
  EXPECT_EQ(r.record.sentinel, 0);
  EXPECT_EQ(r.record.back_link, 0);
}

// Sources taken apart from their end: pages, volume, date, year, journal.
TEST(ImportParser, SourceForms) {
  // A last page shorter than the first borrows the missing leading digits from it: 1234-56 gives
  // 12 + 56 = 1256, and 123-8 gives 12 + 8 = 128. An absent page is 0, as in the row ending in
  // -12. The volume is cut to 10 characters, and 32767, the largest 16-bit signed value, is still
  // a valid page.
  struct Case {
    std::string source;
    int first, last;
    std::string volume;
    int year;
    std::string journal;
  } cases[] = {
      {"J Biol Chem 1989 Jan 5;264(1):1234-56", 1234, 1256, "264(1)", 1989, "J Biol Chem"},
      {"J Biol Chem 1989 Jan;264:123-8", 123, 128, "264", 1989, "J Biol Chem"},
      {"J Biol Chem 1989;264:2517-2528", 2517, 2528, "264", 1989, "J Biol Chem"},
      {"Lancet 1989;1:1-3", 1, 3, "1", 1989, "Lancet"},
      // The abbreviation is cut to 20 characters.
      {"Acta Chir Scand Suppl 530 1986;7:1-4", 1, 4, "7", 530, "Acta Chir Scand Supp"},
      {"Gut 1999 Sep;45(3):328", 328, 0, "45(3)", 1999, "Gut"},
      {"Gut 1999 Sep;45(3):", 0, 0, "45(3)", 1999, "Gut"},
      {"Gut 1999 Sep;45(3):-12", 0, 12, "45(3)", 1999, "Gut"},
      {"Gut 1999 Sep;45(3):120-", 120, 120, "45(3)", 1999, "Gut"},  // the empty last page inherits all digits
      {"Gut 1999;:5", 5, 0, "", 1999, "Gut"},
      {"Gut 1999;12345678901(2):5", 5, 0, "1234567890", 1999, "Gut"},
      {"A Journal Name Longer Than Twenty 1999;1:5", 5, 0, "1", 1999, "A Journal Name Longe"},
      {"Gut 1999;1:32767", 32767, 0, "1", 1999, "Gut"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    FakeTables tables;
    ParseResult r = ParseLines(Record(c.source), &tables);
    ASSERT_TRUE(r.accepted) << r.printer_line;
    EXPECT_EQ(r.record.first_page, c.first);
    EXPECT_EQ(r.record.last_page, c.last);
    EXPECT_EQ(r.record.volume.str(), c.volume);
    EXPECT_EQ(r.record.year, c.year);
    EXPECT_EQ(tables.journal_names, (std::vector<std::string>{c.journal}));
  }
}

// Every rejection names its check; the record line is the line that ended the record (7 here).
TEST(ImportParser, FormatErrorMessages) {
  // The end page is quoted after its leading characters have been filled in: for 123-8. the text
  // "8." is one character shorter than "123", so it borrows the 1 and is reported as "18.". Page
  // 40000 and year 40000 fail because they do not fit a 16-bit signed number.
  struct Case {
    std::string source;
    std::string printer_line;
  } cases[] = {
      {"J Biol Chem 1989 Jan 5;264(1) 123-8", "Format error in Pages Line 7"},
      {"J Biol Chem 1989;264:S12-S15", "Format error in Begin Pg Val Line 7"},
      {"J Biol Chem 1989;264:12-1x", "Format error in End Page Val Line 7     1x"},
      {"J Biol Chem 1989;264:123-8.", "Format error in End Page Val Line 7     18."},
      {"J Biol Chem 1989;264:e123", "Format error in First Page only Val Line 7     e123"},
      {"J Biol Chem 1989;264:   ", "Format error in First Page only Val Line 7     "},
      {"J Biol Chem 1989;264:40000", "Format error in First Page only Val Line 7     40000"},
      {"J Biol Chem 1989;264:1-40000", "Format error in End Page Val Line 7     40000"},
      {"J Biol Chem 1989 264:1-4", "Format error in volume7"},
      {"Gut1989;264:1-4", "Format error in publication date, Line 7"},
      {"Gut 1988 Dec-1989 Jan;1:1-4", "Format error in Year Valuation Line 7"},
      {"Gut 40000;1:1-4", "Format error in Year Valuation Line 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    FakeTables tables;
    int64_t line = 0;
    ParseResult r = ParseLines(Record(c.source, {"MH  - Animals", "LA  - Eng"}), &tables, &line);
    // Four fixed lines, two extra ones and the source make 7, the number expected in each message
    // above.
    EXPECT_EQ(line, 7);
    EXPECT_FALSE(r.accepted);
    EXPECT_TRUE(r.format_error);
    EXPECT_EQ(r.printer_line, c.printer_line);
    // The authors were resolved before the source was checked; the journal never.
    EXPECT_EQ(tables.author_names.size(), 2u);
    EXPECT_TRUE(tables.journal_names.empty());
  }
  // The screen text names only the line, not the failed check, and puts no blank before the
  // number.
  EXPECT_EQ(FormatErrorScreenText(7), "Format error in Line7");
  EXPECT_EQ(FormatErrorScreenText(123456), "Format error in Line123456");
}

// A "looking for year" failure needs a date without any blank before it.
TEST(ImportParser, YearWithoutBlankBefore) {
  FakeTables tables;
  ParseResult r = ParseLines({"UI  - 1", "AU  - Smith J", "TI  - T", "SO  -  ;1:1-4"}, &tables);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.printer_line, "Format error in publication date, Line 4");
  tables = FakeTables();
  // The date word is removed back to a digit, leaving "x1" with no blank before it.
  r = ParseLines({"UI  - 1", "AU  - Smith J", "TI  - T", "SO  - x1 Jan;1:1-4"}, &tables);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.printer_line, "Format error looking for year Line 4");
}

// Records the parser drops without a word, and records lacking a field it needs.
TEST(ImportParser, SkippedAndIncompleteRecords) {
  // Neither kind of record is accepted; format_error tells them apart. A dropped record has it
  // false and no message, while an incomplete one names the missing field and the record's last
  // line. Fields must come in the order author, title, source, so a source standing before the
  // authors counts as missing.
  struct Case {
    std::vector<std::string> lines;
    bool format_error;
    std::string printer_line;
  } cases[] = {
      {{"Grateful Med download", "of 1 December"}, false, ""},
      {{"AU  - Smith J", "TI  - T", "SO  - Gut 1999;1:1"}, false, ""},
      {{"UI  - 1", "AU  - Smith J", "TI  - Proceedings, Eds Brown", "SO  - Gut 1999;1:1"}, false, ""},
      {{"UI  - 1", "AU  - Smith J Eds", "TI  - T", "SO  - Gut 1999;1:1"}, false, ""},
      {{"*UI  - 1", "AU  - Smith J", "TI  - T", "SO  - Gut 1999;1:1"}, false, ""},
      {{"UI  - 1", "TI  - T", "SO  - Gut 1999;1:1"}, true, "Format error missing Author Line 3"},
      {{"UI  - 1", "AU  - Smith J", "SO  - Gut 1999;1:1"}, true, "Format error missing Title Line 3"},
      {{"UI  - 1", "AU  - Smith J", "TI  - T"}, true, "Format error missing Source Line 3"},
      {{"UI  - 1", "SO  - Gut 1999;1:1", "AU  - Smith J", "TI  - T"}, true, "Format error missing Source Line 4"},
      {{"UI  - 1", "TI  - T", "AU  - Smith J", "SO  - Gut 1999;1:1"}, true, "Format error Title before Author Line 4"},
      // A tag needs the blank after its hyphen.
      {{"UI  - 1", "AU  -TI", "TI  - T", "SO  - Gut 1999;1:1"}, true, "Format error missing Author Line 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines[0] + " / " + c.lines[1]);
    FakeTables tables;
    ParseResult r = ParseLines(c.lines, &tables);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.format_error, c.format_error);
    EXPECT_EQ(r.printer_line, c.printer_line);
    // The calls must be empty because a record turned away at this stage may not add entries to
    // the code tables. The message is evaluated only when the check fails, so calls[0] is not
    // touched on an empty list.
    EXPECT_TRUE(tables.calls.empty()) << tables.calls[0];
  }
}

// The first two authors go into the main record and the rest into the other-author slots, up to 20
// in total.
TEST(ImportParser, AuthorSlots) {
  FakeTables tables;
  std::vector<std::string> lines = {"UI  - 1"};
  // The number is part of each name's key, so all of these names are different and each would need
  // a code of its own.
  for (int i = 1; i <= 23; ++i) lines.push_back("AU  - Author" + std::to_string(i) + " X");
  lines.insert(lines.end(), {"TI  - T", "SO  - Gut 1999;1:1"});
  ParseResult r = ParseLines(lines, &tables);
  ASSERT_TRUE(r.accepted);
  ASSERT_EQ(tables.author_names.size(), 20u);  // authors after the 20th are ignored
  EXPECT_EQ(tables.author_names[19], "Author20 X ");
  EXPECT_EQ(r.record.author1, 2);
  EXPECT_EQ(r.record.author2, 3);
  // Author 3 holds code 4 and sits in slot 0, so slot i holds 4 + i, and the last author kept, the
  // 20th, has code 21.
  for (int i = 0; i < catalog::kOtherAuthorSlots; ++i) EXPECT_EQ(r.others.codes[i], 4 + i) << i;

  // A single author; the second slot and the others stay 0.
  tables = FakeTables();
  r = ParseLines({"UI  - 1", "AU  - Smith J", "TI  - T", "SO  - Gut 1999;1:1"}, &tables);
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(r.record.author1, 2);
  EXPECT_EQ(r.record.author2, 0);
  EXPECT_EQ(r.others.codes, (std::array<int16_t, catalog::kOtherAuthorSlots>{}));

  // Empty author texts take no slot: the slots stay packed.
  tables = FakeTables();
  r = ParseLines(
      {"UI  - 1", "AU  - ", "AU  - Smith J", "AU  - --", "AU  - Doe B", "AU  - Roe C", "TI  - T", "SO  - Gut 1999;1:1"},
      &tables);
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(tables.author_names, (std::vector<std::string>{"Smith J ", "Doe B ", "Roe C "}));
  EXPECT_EQ(r.record.author1, 2);
  EXPECT_EQ(r.record.author2, 3);
  // Roe C is the third author with any text, so it gets code 4 and the first of the other slots,
  // although its line is the fifth AU line.
  EXPECT_EQ(r.others.codes[0], 4);
  EXPECT_EQ(r.others.codes[1], 0);
}

// The same author in other case and punctuation gets the same code.
TEST(ImportParser, SameAuthorOtherSpelling) {
  FakeTables tables;
  ParseResult r =
      ParseLines({"UI  - 1", "AU  - Smith JA", "AU  - SMITH, J.A.", "TI  - T", "SO  - Gut 1999;1:1"}, &tables);
  ASSERT_TRUE(r.accepted);
  // Both spellings reduce to the key SMITHJA. The parser does not merge repeated authors: the one
  // code fills both slots, and only one table entry is made.
  EXPECT_EQ(r.record.author1, 2);
  EXPECT_EQ(r.record.author2, 2);
  EXPECT_EQ(tables.author_names.size(), 1u);
}

// Fields between the authors and the title, or between the title and the
// source, end the text before them and are skipped.
TEST(ImportParser, FieldsBetweenTheUsedOnes) {
  FakeTables tables;
  ParseResult r =
      ParseLines({"UI  - 92372924", "AU  - Fusconi M", "AU  - Baum H", "DP  - 1992", "TA  - J Hepatol", "VI  - 15",
                  "TI  - Demonstration of epitopes", "      in proteins.", "PG  - 162-9", "CY  - NETHERLANDS",
                  "MH  - Adult", "IP  - 1-2", "LA  - Eng", "AD  - Bologna.", "AB  - Recently the main targets",
                  "      were found.", "PMID- 0001380527", "SO  - J Hepatol 1992 Jun;15(1-2):162-9"},
                 &tables);
  ASSERT_TRUE(r.accepted) << r.printer_line;
  EXPECT_EQ(tables.author_names, (std::vector<std::string>{"Fusconi M ", "Baum H "}));
  EXPECT_EQ(r.title.lines[0].str(), "Demonstration of epitopes in proteins. ");
  // This value can only come from the source, as the VI field holds just 15. The hyphen inside the
  // parentheses belongs to the volume and is not taken for a page range.
  EXPECT_EQ(r.record.volume.str(), "15(1-2)");
  EXPECT_EQ(r.record.year, 1992);
  EXPECT_EQ(tables.journal_names, (std::vector<std::string>{"J Hepatol"}));

  // A field after the source ends it.
  tables = FakeTables();
  r = ParseLines({"UI  - 1", "AU  - Smith J", "TI  - T", "SO  - Gut 1999;1:1-4", "PT  - JOURNAL ARTICLE; X:9"},
                 &tables);
  ASSERT_TRUE(r.accepted) << r.printer_line;
  // The PT text holds a semicolon and a colon of its own. Since the source is taken apart from its
  // end, letting that text run on would change the pages found.
  EXPECT_EQ(r.record.last_page, 4);
  EXPECT_EQ(tables.journal_names, (std::vector<std::string>{"Gut"}));
}

// Which letters end a title depends on the fields the record has: MH or LA if present, otherwise
// SO, which is why a title beginning with SOD comes out empty and the record is still accepted.
TEST(ImportParser, TitleEnd) {
  struct Case {
    std::vector<std::string> middle;
    std::string title;
  } cases[] = {
      // The letters MH end the title when the record has an MH field.
      {{"TI  - The MHC locus.", "MH  - Animals"}, "The "},
      {{"TI  - The MHC locus.", "LA  - Eng"}, "The MHC locus. "},
      {{"TI  - Of LAB rats.", "LA  - Eng"}, "Of "},
      // LA before MH: the LA tag ends the title.
      {{"TI  - Of LAB rats.", "LA  - Eng", "MH  - Rats"}, "Of LAB rats. "},
      {{"TI  - SOD in rats."}, ""},
      // Capital words before a hyphen are no tags: the title runs on to MH.
      {{"TI  - In EGFR- and ALK-negative cases, HIV - a survey.", "MH  - X"},
       "In EGFR- and ALK-negative cases, HIV - a survey. "},
      {{"TI  - A title", "      over two lines.", "AB  - abstract", "      goes.", "MH  - X"},
       "A title over two lines. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.middle[0]);
    std::vector<std::string> lines = {"UI  - 1", "AU  - Smith J"};
    lines.insert(lines.end(), c.middle.begin(), c.middle.end());
    lines.push_back("SO  - Gut 1999;1:1");
    FakeTables tables;
    ParseResult r = ParseLines(lines, &tables);
    ASSERT_TRUE(r.accepted) << r.printer_line;
    EXPECT_EQ(r.title.lines[0].str(), c.title);
    // The journal is found in every row, so cutting the title early does not disturb the search
    // for the source.
    EXPECT_EQ(tables.journal_names, (std::vector<std::string>{"Gut"}));
  }
}

TEST(ImportParser, TableFullStopsTheParse) {
  FakeTables tables;
  // Smith J and Doe B take codes 2 and 3; Roe C would need 4, so the resolver returns 0. The
  // parser reports that as a full table, separate from a format error, and names the table.
  tables.last_code = 3;
  ParseResult r =
      ParseLines({"UI  - 1", "AU  - Smith J", "AU  - Doe B", "AU  - Roe C", "TI  - T", "SO  - Gut 1999;1:1"}, &tables);
  EXPECT_FALSE(r.accepted);
  EXPECT_FALSE(r.format_error);
  EXPECT_TRUE(r.table_full);
  EXPECT_EQ(r.full_table, catalog::CodeTableKind::kAuthors);
  tables = FakeTables();
  // Now the single author takes the last code, 2, and the journal is the first name that cannot
  // get one.
  tables.last_code = 2;
  r = ParseLines({"UI  - 1", "AU  - Smith J", "TI  - T", "SO  - Gut 1999;1:1"}, &tables);
  EXPECT_TRUE(r.table_full);
  EXPECT_EQ(r.full_table, catalog::CodeTableKind::kJournals);
}

TEST(WrapTitle, Lines) {
  std::string w79(79, 'a'), w10(10, 'b');
  struct Case {
    std::string title;
    std::string l1, l2, l3;
  } cases[] = {
      {std::string(79, 'x'), std::string(79, 'x'), "", ""},
      {std::string(80, 'x'), std::string(80, 'x'), "", ""},
      // A word crossing column 80 begins line 2.
      {std::string(75, 'a') + " " + w10, std::string(75, 'a') + std::string(5, ' '), w10, ""},
      {std::string(78, 'a') + " bc", std::string(78, 'a') + "  ", "bc", ""},
      // A blank at the boundary: nothing is moved.
      {w79 + " " + w10, w79 + " ", w10, ""},
      // An unbroken word is cut at the boundary.
      {std::string(100, 'z'), std::string(80, 'z'), std::string(20, 'z'), ""},
      // Three lines, the second boundary wrapped as well; what passes 240 is lost.
      {std::string(70, 'a') + " " + std::string(70, 'b') + " " + std::string(70, 'c') + " " + std::string(90, 'd'),
       std::string(70, 'a') + std::string(10, ' '), std::string(70, 'b') + std::string(10, ' '),
       std::string(70, 'c') + " " + std::string(9, 'd')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    catalog::TitleLines t = WrapTitle(c.title);
    EXPECT_EQ(t.lines[0].str(), c.l1);
    EXPECT_EQ(t.lines[1].str(), c.l2);
    EXPECT_EQ(t.lines[2].str(), c.l3);
  }
}

// Titles of 80 and 81 characters through the whole parse (the title text ends with its blank).
TEST(ImportParser, TitleOf80And81Characters) {
  FakeTables tables;
  std::string t80 = std::string(70, 'a') + " " + std::string(8, 'b');  // 79 + the blank = 80
  ParseResult r = ParseLines({"UI  - 1", "AU  - Smith J", "TI  - " + t80, "SO  - Gut 1999;1:1"}, &tables);
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(r.title.lines[0].str(), t80 + " ");
  EXPECT_TRUE(r.title.lines[1].empty());
  std::string t81 = std::string(70, 'a') + " " + std::string(10, 'b');  // the word crosses column 80
  // The same tables can serve again because only the title lines are compared here, not the codes.
  r = ParseLines({"UI  - 1", "AU  - Smith J", "TI  - " + t81, "SO  - Gut 1999;1:1"}, &tables);
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(r.title.lines[0].str(), std::string(70, 'a') + std::string(10, ' '));
  EXPECT_EQ(r.title.lines[1].str(), std::string(10, 'b') + " ");
}

// A record of 600 characters must be written whole, followed by CR LF.
TEST(ImportParser, ProblemsLine) {
  std::string text(600, 'q');
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(WriteProblemsLine(f, MakeBuffer(text)));
  // A stream that has just been written must be repositioned before it is read.
  std::rewind(f);
  // The space is larger than the 602 bytes expected, so surplus output would show up in the
  // comparison too.
  std::string back(700, '\0');
  back.resize(std::fread(back.data(), 1, back.size(), f));
  std::fclose(f);
  EXPECT_EQ(back, text + "\r\n");
}

}  // namespace
}  // namespace medline
