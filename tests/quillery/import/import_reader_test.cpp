/*
 * Checks how import input, taken from memory or from a stdio stream, is cut into lines, how lines
 * are joined into records, and how field tags are told from title words. The line rules are stated
 * on bytes in memory; a stream read in pieces of several sizes must then give the same lines and
 * records. The line counter belongs to the caller and runs on from record to record, so it is set
 * to 0 once per input.
 */
#include "core/exchange/import_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace medline {
namespace {

std::vector<std::string> Lines(std::string_view bytes) {
  ImportInput input = InputFromMemory(bytes);
  std::vector<std::string> lines;
  std::string line;
  while (ReadImportLine(&input, &line)) lines.push_back(line);
  return lines;
}

// CR LF, a lone LF and a lone CR each end one line, but LF CR is no pair: "a\n\r\nb" holds an
// empty line. Byte 26 ends the input, and after a line end it adds no empty line. Of a line of 300
// characters the last 45 are lost; they do not turn up as a line of their own.
TEST(ImportReader, LineEnds) {
  using V = std::vector<std::string>;
  struct Case {
    // Byte 26 before a "b" is split over two literals, because \x1ab would be read as one escape.
    // Text with a zero byte is given its length, or it would end at that byte.
    std::string bytes;
    V lines;
  } cases[] = {
      {"a\r\nb\r\n", V{"a", "b"}},
      {"a\nb\n", V{"a", "b"}},
      {"a\rb\r", V{"a", "b"}},
      {"a\r\rb", V{"a", "", "b"}},
      {"a\n\r\nb", V{"a", "", "b"}},
      {"a\r\n\nb", V{"a", "", "b"}},
      {"last line without end", V{"last line without end"}},
      {"a\r\n\x1a"
       "b\r\n",
       V{"a"}},
      {"a\x1a", V{"a"}},
      {"a\r\x1a\n", V{"a"}},
      {"", V{}},
      {"\x1a", V{}},
      {std::string("n\0l\xff\x01", 5), V{std::string("n\0l\xff\x01", 5)}},
      {std::string(300, 'x') + "\nnext", V{std::string(255, 'x'), "next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(Lines(c.bytes), c.lines);
  }
}

TEST(ImportReader, LinesFromAFile) {
  std::FILE* f = std::tmpfile();
  std::fputs(
      "one\r\ntwo\rthree\x1a"
      "four",
      f);
  // A stream just written must be repositioned before it may be read.
  std::rewind(f);
  ImportInput input = InputFromFile(f);
  std::vector<std::string> lines;
  std::string line;
  while (ReadImportLine(&input, &line)) lines.push_back(line);
  std::fclose(f);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

// A file read in pieces of any size, after first bytes read ahead or none,
// gives the lines and records of the same bytes in memory: a CR at the end
// of a piece with its LF in the next, the byte 26, a whole line in one piece.
TEST(ImportReader, AFileReadInPiecesGivesWhatTheBytesInMemoryGive) {
  const std::string texts[] = {
      "a\r\nb\r\n",
      "a\r\rb\n\r\nc",
      "UI  - 1\r\nTI  - A title\r\n      over lines.\r\nAB  - An abstract\r\n      on\r\n\r\nUI  - 2\r\n\r\n",
      "UI  - 1\nAU  - " + std::string(300, 'x') + "\nSO  - S\n\nUI  - 2\x1a" + "UI  - 3\n",
      "",
  };
  auto read = [](ImportInput* input) {
    std::vector<std::string> out;
    int64_t count = 0;
    do {
      std::string line;
      if (!ReadWholeLine(input, &line)) break;
      out.push_back("line " + line);
      HoldLine(input, line);
      // The counter goes beside the text, so a line counted differently shows up as a difference
      // too.
      out.push_back(ReadImportRecord(input, &count, nullptr).text + " @" + std::to_string(count));
    } while (!AtEndOfInput(input));
    return out;
  };
  for (const std::string& text : texts) {
    ImportInput memory = InputFromMemory(text);
    const std::vector<std::string> whole = read(&memory);
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, kImportPieceSize}) {
      for (size_t ahead : {size_t{0}, size_t{1}, size_t{4}}) {
        // Without this, text.size() - ahead would wrap to a huge count for fwrite.
        if (ahead > text.size()) continue;
        SCOPED_TRACE(::testing::PrintToString(text) + " piece " + std::to_string(piece) + " ahead " +
                     std::to_string(ahead));
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data() + ahead, 1, text.size() - ahead, f);
        std::rewind(f);
        // The stream holds only what follows the bytes read ahead: with "a\r\nb\r\n" and 4 ahead,
        // "a\r\nb" is passed in here and the stream starts at the second CR LF.
        ImportInput input = InputFromFile(f, text.substr(0, ahead), piece);
        EXPECT_EQ(read(&input), whole);
        EXPECT_FALSE(input.read_failed);
        std::fclose(f);
      }
    }
  }
}

// A file that fails to be read ends the input and says so.
TEST(ImportReader, AFailedReadIsTold) {
  std::FILE* f = std::fopen(".", "rb");  // a directory opens but cannot be read
  ASSERT_NE(f, nullptr);
  ImportInput input = InputFromFile(f);
  std::string line;
  // To the caller a failed read looks like the end of the input; read_failed tells the two apart.
  EXPECT_FALSE(ReadWholeLine(&input, &line));
  EXPECT_TRUE(input.read_failed);
  std::fclose(f);
}

struct Read {
  std::vector<std::string> records;
  std::vector<int64_t> ends;      // line counter after each record
  std::vector<int64_t> reported;  // every count reported
};

Read ReadAll(std::string_view bytes) {
  ImportInput input = InputFromMemory(bytes);
  Read r;
  int64_t count = 0;
  // The end is tested after the read, so even input without a line gives one entry in records and
  // ends.
  do {
    r.records.push_back(ReadImportRecord(&input, &count, [&](int64_t n) { r.reported.push_back(n); }).text);
    r.ends.push_back(count);
  } while (!AtEndOfInput(&input));
  return r;
}

TEST(ImportReader, JoinsLinesOfARecord) {
  Read r = ReadAll(
      "UI  - 1\r\nTI  - A title \r\n      over lines.\r\n\tSO  - X\r\n\r\n"
      "UI  - 2\r\n   \r\nUI  - 3");
  // Leading blanks and tabs go and one blank follows each line; blanks at a line's end stay, hence
  // the two after "A title". A line of blanks alone ends a record as an empty one does.
  EXPECT_EQ(r.records,
            (std::vector<std::string>{"UI  - 1 TI  - A title  over lines. SO  - X ", "UI  - 2 ", "UI  - 3 "}));
  // The line that ends a record counts with it: four field lines and the empty one make 5.
  EXPECT_EQ(r.ends, (std::vector<int64_t>{5, 7, 8}));
  EXPECT_EQ(r.reported, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ImportReader, DropsAbstractAndPagerPrompt) {
  Read r = ReadAll(
      "UI  - 1\nAB  - An abstract\n      goes on\n      and on.\nTI  - T\n"
      "  CONTINUE PRINTING? (Y/N)\n      still the title\nSO  - S\n\n"
      "UI  - 2\nAB  - Abstract at the end\n      of the file");
  EXPECT_EQ(r.records, (std::vector<std::string>{"UI  - 1 TI  - T still the title SO  - S ", "UI  - 2 "}));
  // Dropped abstract and prompt lines are still counted, so the counter keeps to the lines of the
  // input.
  EXPECT_EQ(r.ends, (std::vector<int64_t>{9, 12}));
  EXPECT_EQ(r.reported.size(), 12u);

  // An abstract running up to the empty line ends the record there.
  r = ReadAll("UI  - 1\nAB  - x\n      y\n\nUI  - 2\n");
  EXPECT_EQ(r.records, (std::vector<std::string>{"UI  - 1 ", "UI  - 2 "}));
  EXPECT_EQ(r.ends, (std::vector<int64_t>{4, 5}));
}

TEST(ImportReader, RecordUnderTheLimitIsKeptWhole) {
  std::string file = "UI  - 1\nAU  - Smith J\nTI  - T\nMH  - " + std::string(900, 'm') + "\nSO  - S\n";
  Read r = ReadAll(file);
  ASSERT_EQ(r.records.size(), 1u);
  // The MH line is cut to 255 characters, 6 of them the tag. The joined record then has 294, under
  // 1024, so MH keeps its text here.
  EXPECT_EQ(r.records[0], "UI  - 1 AU  - Smith J TI  - T MH  - " + std::string(255 - 6, 'm') + " SO  - S ");
}

// Over 1024 characters, the fields the parser uses are kept and the others dropped.
TEST(ImportReader, RecordOverTheLimitKeepsTheUsedFields) {
  std::string file = "UI  - 1\n";
  for (int i = 1; i <= 22; ++i) file += "AU  - Author" + std::to_string(i) + "\nAD  - Some address far away\n";
  file += "TI  - A title\n      continued\nMH  - Heading one\n      more\nMH  - Heading two\nRN  - " +
          std::string(200, 'r') + "\nLA  - Eng\nSO  - Gut 1999;1:1\n";
  Read r = ReadAll(file);
  ASSERT_EQ(r.records.size(), 1u);
  std::string expected = "UI  - 1 ";
  for (int i = 1; i <= 20; ++i) expected += "AU  - Author" + std::to_string(i) + " ";
  // The two MH fields shrink to one bare tag and LA to its tag, while AD and RN vanish with their
  // text.
  expected += "TI  - A title continued MH  - LA  - SO  - Gut 1999;1:1 ";
  EXPECT_EQ(r.records[0], expected);

  // Empty author fields do not count towards the 20 kept.
  file = "UI  - 1\n";
  // The AD lines bring the record over the limit. If empty authors counted, the 20 kept would end
  // at A10.
  for (int i = 1; i <= 21; ++i)
    file += "AU  - \nAU  - A" + std::to_string(i) + "\nAD  - " + std::string(30, 'd') + "\n";
  file += "TI  - T\nSO  - S\n";
  r = ReadAll(file);
  EXPECT_NE(r.records[0].find("AU  - A20 "), std::string::npos);
  EXPECT_EQ(r.records[0].find("AU  - A21 "), std::string::npos);

  // Kept fields that still pass the limit are cut at 1024 characters.
  file = "UI  - 1\nTI  - ";
  for (int i = 0; i < 10; ++i) file += std::string(200, 't') + "\n      ";
  // The blanks left by the last round become a line of blanks, which ends the record, so SO falls
  // into the next one. The title alone passes 1024.
  file += "\nSO  - S\n";
  r = ReadAll(file);
  EXPECT_EQ(r.records[0].size(), 1024u);
}

// A tag is two capitals, two blanks, a hyphen and a blank, at the start of the text or after a
// blank.
TEST(ImportReader, FieldTags) {
  struct Case {
    std::string text;
    size_t at;
    bool tag;
  } cases[] = {
      {"AU  - x", 0, true},
      {"x AU  - y", 2, true},
      {"xAU  - y", 1, false},
      {"Au  - x", 0, false},
      {"AU  -x", 0, false},
      {"A U - x", 0, false},
      {"AU - x", 0, false},
      {"AU  -", 0, false},
      {"A1  - x", 0, false},
      // Longer capital words before "- " are title words, not tags.
      {"PMID- x", 0, false},
      {"x EGFR- and", 2, false},
      {"x HIV - a", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsFieldTagAt(c.text, c.at), c.tag);
  }
  EXPECT_EQ(NextFieldTag("ab - AU  -  TI  - x", 0), 5u);
  // Position 6 is just past the start of the tag at 5, so the search moves on to the one at 12.
  EXPECT_EQ(NextFieldTag("ab - AU  -  TI  - x", 6), 12u);
  EXPECT_EQ(NextFieldTag("no tags - here", 0), std::string_view::npos);
}

}  // namespace
}  // namespace medline
