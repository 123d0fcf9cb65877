/*
 * Checks how a format file becomes a FormatDefinition. The parser walks the lines in groups, each
 * a tag followed by its string lines, and fills two things: the order of the elements by position,
 * and the strings by slot. Most tests hand the text straight to ParseFormat, usually with DOS line
 * ends; one goes through LoadFormat and a temporary file.
 */
#include "core/exchange/format_definition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using search::FormatDefinition;
using search::kNoElement;

// Lines joined with CR LF after each, as a DOS editor writes them.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Copied into a vector so that one comparison covers all positions, the unused ones included.
std::vector<uint8_t> Order(const FormatDefinition& f) { return std::vector<uint8_t>(f.order.begin(), f.order.end()); }

TEST(FormatFile, GroupsComeInFileOrderWithTheirStrings) {
  FormatDefinition f;
  // Year takes two string lines, before and after. Au takes three: before the first author,
  // between authors and after the last.
  search::ParseFormat(DosLines({"Year", "(", ") ", "Au", "", ", ", ". "}), &f);
  EXPECT_EQ(Order(f), (std::vector<uint8_t>{search::kElementYear, search::kElementAuthors, kNoElement, kNoElement,
                                            kNoElement, kNoElement, kNoElement, kNoElement, kNoElement}));
  EXPECT_EQ(f.strings[search::kSlotBeforeYear], "(");
  EXPECT_EQ(f.strings[search::kSlotAfterYear], ") ");
  EXPECT_EQ(f.strings[search::kSlotBeforeFirstAuthor], "");
  EXPECT_EQ(f.strings[search::kSlotBetweenAuthors], ", ");
  EXPECT_EQ(f.strings[search::kSlotAfterLastAuthor], ". ");
  for (int slot : {search::kSlotBeforeTitle, search::kSlotAfterTitle, search::kSlotAfterComment})
    EXPECT_TRUE(f.strings[slot].empty()) << "slot " << slot;
}

TEST(FormatFile, NonTagLinesUseUpPositions) {
  FormatDefinition f;
  // A blank line between groups, a tag in the wrong case, and a tag followed by
  // a missing string line at the end of the file.
  search::ParseFormat(DosLines({"Title", "", ".", "", "jrnl", "Vol", " v"}), &f);
  // Title uses up the two lines after it. The blank line and "jrnl" then take positions 2 and 3
  // without naming an element, so Vol lands in position 4.
  EXPECT_EQ(Order(f), (std::vector<uint8_t>{search::kElementTitle, kNoElement, kNoElement, search::kElementVolume,
                                            kNoElement, kNoElement, kNoElement, kNoElement, kNoElement}));
  EXPECT_EQ(f.strings[search::kSlotAfterTitle], ".");
  EXPECT_EQ(f.strings[search::kSlotBeforeVolume], " v");
  EXPECT_EQ(f.strings[search::kSlotAfterVolume], "");
}

// Strings belong to the element and not to the position. Key therefore stands in the order twice,
// but both places share the strings read last.
TEST(FormatFile, TagTwiceKeepsTheLaterStrings) {
  FormatDefinition f;
  search::ParseFormat(DosLines({"Key", "[", "]", "Year", "", "", "Key", "<", ">"}), &f);
  EXPECT_EQ(f.order[0], search::kElementKeys);
  EXPECT_EQ(f.order[1], search::kElementYear);
  EXPECT_EQ(f.order[2], search::kElementKeys);
  EXPECT_EQ(f.strings[search::kSlotBeforeKeys], "<");
  EXPECT_EQ(f.strings[search::kSlotAfterEachKey], ">");
}

TEST(FormatFile, MoreThanNineGroupsKeepTheFirstNine) {
  std::vector<std::string> lines;
  // Counting starts at 0, so the ninth group carries "v8". That string must survive, since the
  // groups after it are dropped together with their strings.
  for (int i = 0; i < 9; ++i) lines.insert(lines.end(), {"Vol", "v" + std::to_string(i), ""});
  lines.insert(lines.end(), {"Year", "late", "", "Vol", "tenth", ""});
  FormatDefinition f;
  search::ParseFormat(DosLines(lines), &f);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f.order[i], search::kElementVolume) << "position " << i + 1;
  EXPECT_EQ(f.strings[search::kSlotBeforeVolume], "v8");
  EXPECT_TRUE(f.strings[search::kSlotBeforeYear].empty());
}

TEST(FormatFile, LongStringsAreKeptUpTo255AndLineEndsVary) {
  std::string s255(255, 'x');
  // Blanks at both ends show that the string is not trimmed.
  s255[0] = ' ';
  s255[254] = ' ';
  FormatDefinition f;
  // LF-only line ends, a line of 300 characters, and Ctrl-Z ending the file.
  search::ParseFormat("Comment\n" + s255 + "\n" + std::string(300, 'y') + "\n\x1aTitle\n", &f);
  EXPECT_EQ(f.strings[search::kSlotBeforeComment], s255);
  EXPECT_EQ(f.strings[search::kSlotAfterComment], std::string(255, 'y'));
  // The Title line stands after the Ctrl-Z, so it must not reach position 2.
  EXPECT_EQ(f.order[1], kNoElement);
}

TEST(FormatFile, LoadReadsAFileAndFailsForAMissingOne) {
  auto path = std::filesystem::temp_directory_path() / "quill_format_test.FMT";
  {
    // Binary mode keeps the CR LF pairs as they are on every platform.
    std::ofstream out(path, std::ios::binary);
    out << DosLines({"PgB", "p. ", "", "PgE", "-", ""});
  }
  FormatDefinition f;
  ASSERT_TRUE(search::LoadFormat(path.string(), &f));
  EXPECT_EQ(f.order[0], search::kElementBeginPage);
  EXPECT_EQ(f.order[1], search::kElementLastPage);
  EXPECT_EQ(f.strings[search::kSlotBeforeBeginPage], "p. ");
  std::filesystem::remove(path);
  // f still holds the groups of the first load, so the check below shows that a failed load clears
  // the order and does not leave the old one standing.
  EXPECT_FALSE(search::LoadFormat(path.string(), &f));
  EXPECT_EQ(f.order[0], kNoElement);
}

TEST(FormatFile, TagsAndFieldNamesAgree) {
  for (std::string_view name : search::kFormatFieldNames) {
    int e = search::ElementOfTag(name);
    // A result of -1 would index before the start of the table, so the test stops here.
    ASSERT_GE(e, 0) << name;
    EXPECT_EQ(search::kFormatElements[e].tag, name);
  }
  // Tags match exactly: neither other capitals nor a trailing blank is accepted.
  EXPECT_EQ(search::ElementOfTag("AU"), -1);
  EXPECT_EQ(search::ElementOfTag("Au "), -1);
}

}  // namespace
