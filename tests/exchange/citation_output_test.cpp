/*
 * Checks the exact text of rendered citations and the exact bytes sent to a printer and a file.
 * The two stages are tested apart: RenderCitation builds a TextBuffer from a record, a format and
 * a name lookup, while WriteCitationText wraps a given text for the printer and passes it uncut to
 * the file. FakeNames and StringSink stand in at the two ends. CitationOutput carries the running
 * number and the printer's line count between writes, so the order of calls on one Outputs
 * matters, and EndPrinterOutput comes last.
 */
#include "core/exchange/citation_output.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using search::CitationOutput;
using search::FormatDefinition;
using search::TextBuffer;

// Tests fill the maps directly. A code left out of them plays the part of a record that points to
// a missing name.
class FakeNames : public search::CitationNames {
 public:
  std::map<int16_t, std::string> authors, journals, keys;
  bool AuthorName(int16_t code, std::string* name) override { return Find(authors, code, name); }
  bool JournalAbbreviation(int16_t code, std::string* name) override { return Find(journals, code, name); }
  bool KeyPhrase(int16_t code, std::string* name) override { return Find(keys, code, name); }

 private:
  // On an unknown code the caller's string is left untouched, so the false result is the sign that
  // no name was found.
  static bool Find(const std::map<int16_t, std::string>& m, int16_t code, std::string* out) {
    auto it = m.find(code);
    if (it == m.end()) return false;
    *out = it->second;
    return true;
  }
};

// Collects the bytes written; fails every write from the given one on.
class StringSink : public search::TextSink {
 public:
  bool Write(std::string_view bytes) override {
    // The check comes before the count, so writes holds accepted writes alone. With fail_at 1 the
    // first write passes and the later ones fail; 0 refuses the first as well, and -1 turns
    // failing off.
    if (fail_at >= 0 && writes >= fail_at) return false;
    ++writes;
    data.append(bytes);
    return true;
  }
  std::string data;
  int writes = 0;
  int fail_at = -1;
};

// A format whose order positions hold the given elements.
FormatDefinition Format(std::vector<int> elements, std::map<int, std::string> strings) {
  FormatDefinition f;
  // The checked access throws if a test gives more elements than the format has positions, instead
  // of writing past them.
  for (size_t i = 0; i < elements.size(); ++i) f.order.at(i) = static_cast<uint8_t>(elements[i]);
  for (auto& [slot, s] : strings) f.strings[slot] = s;
  return f;
}

// Starts from an empty buffer on each call, so a test can change the record and render again
// without the earlier text in front.
std::string Rendered(const catalog::Citation& c, const FormatDefinition& f, FakeNames& names) {
  TextBuffer out;
  search::RenderCitation(c, f, names, &out);
  return out.text;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The codes start at 2, and 0 is left out because the records use it for an empty slot.
    names.authors = {{2, "Smith"}, {3, "Jones"}, {4, "Brown"}};
    names.journals = {{2, "J Biol Chem"}};
    names.keys = {{2, "A"}, {3, "B"}};
  }
  FakeNames names;
};

TEST_F(RenderTest, AuthorsAreSeparatedAndClosed) {
  FormatDefinition f =
      Format({search::kElementAuthors}, {{search::kSlotBetweenAuthors, ", "}, {search::kSlotAfterLastAuthor, ". "}});
  catalog::Citation c;
  c.record.author1 = 2;
  c.record.author2 = 3;
  EXPECT_EQ(Rendered(c, f, names), "Smith, Jones. ");
  // Other authors follow in slot order, skipping empty slots; an unknown code
  // keeps its separator but prints no name.
  c.others.codes[0] = 4;
  // Code 99 has no name but still counts as the last author: Brown is followed by ", " and the
  // closing ". " comes right after it, giving "Brown, . ".
  c.others.codes[5] = 99;
  f.strings[search::kSlotBeforeFirstAuthor] = "[";
  EXPECT_EQ(Rendered(c, f, names), "[Smith, Jones, Brown, . ");
  c.record.author2 = 0;
  c.others.codes = {};
  EXPECT_EQ(Rendered(c, f, names), "[Smith. ");
}

TEST_F(RenderTest, KeysGetTheAfterStringEach) {
  FormatDefinition f =
      Format({search::kElementKeys}, {{search::kSlotBeforeKeys, "Keys: "}, {search::kSlotAfterEachKey, "; "}});
  catalog::Citation c;
  // The empty slot between the two keys adds neither a name nor a separator. The string before the
  // keys does not depend on there being any, as the second check shows.
  c.record.keywords = {2, 0, 3, 0, 0, 0};
  EXPECT_EQ(Rendered(c, f, names), "Keys: A; B; ");
  c.record.keywords = {};
  EXPECT_EQ(Rendered(c, f, names), "Keys: ");
}

TEST_F(RenderTest, MissingVolumePagesAndYearAreLeftOutButTheJournalStringsStay) {
  FormatDefinition f = Format({search::kElementJournal, search::kElementVolume, search::kElementBeginPage,
                               search::kElementLastPage, search::kElementYear},
                              {{search::kSlotBeforeJournal, "<"},
                               {search::kSlotAfterJournal, ">"},
                               {search::kSlotBeforeVolume, " v"},
                               {search::kSlotAfterVolume, ","},
                               {search::kSlotBeforeBeginPage, " p"},
                               {search::kSlotBeforeLastPage, "-"},
                               {search::kSlotBeforeYear, " ("},
                               {search::kSlotAfterYear, ")"}});
  catalog::Citation c;
  // An unknown journal still gets its strings, "<" and ">", while the volume, pages and year
  // vanish together with theirs.
  c.record.journal = 77;  // not in the table
  EXPECT_EQ(Rendered(c, f, names), "<>");
  c.record.journal = 2;
  c.record.volume = "12(3)";
  c.record.first_page = 100;
  c.record.last_page = 105;
  c.record.year = 1990;
  EXPECT_EQ(Rendered(c, f, names), "<J Biol Chem> v12(3), p100-105 (1990)");
}

TEST_F(RenderTest, TitleLinesAreJoinedAndTrimmed) {
  FormatDefinition f = Format({search::kElementAuthors, search::kElementTitle},
                              {{search::kSlotAfterLastAuthor, ". "}, {search::kSlotAfterTitle, "|"}});
  catalog::Citation c;
  c.record.author1 = 2;
  c.title.lines[0] = "A study of  ";
  c.title.lines[2] = "things\t ";
  EXPECT_EQ(Rendered(c, f, names), "Smith. A study of things|");
  // With no title the trim reaches back into the text before it.
  c.title = {};
  // The text before the title ends in ". ", and the trim takes that blank, so the bar follows the
  // period directly.
  EXPECT_EQ(Rendered(c, f, names), "Smith.|");
}

TEST_F(RenderTest, CommentIsCopiedUpToItsEnd) {
  FormatDefinition f =
      Format({search::kElementComment}, {{search::kSlotBeforeComment, "{"}, {search::kSlotAfterComment, "}"}});
  catalog::Citation c;
  std::string ten = "0123456789";
  for (size_t i = 0; i < ten.size(); ++i) c.notes.bytes[i] = static_cast<uint8_t>(ten[i]);
  EXPECT_EQ(Rendered(c, f, names), "");  // no notes chain linked
  c.notes_flag = true;
  EXPECT_EQ(Rendered(c, f, names), "{0123456789}");
  // Filling the whole array leaves no end mark in it, so the copy has to stop at the array's own
  // size, 400 bytes.
  c.notes.bytes.fill('n');
  EXPECT_EQ(Rendered(c, f, names), "{" + std::string(400, 'n') + "}");
}

TEST_F(RenderTest, TextStopsAt1024) {
  FormatDefinition f;
  // Nine volumes of 201 characters would make 1809. Five fit whole in 1005, and the sixth is cut
  // after 19 characters, so the limit falls inside a string and not between two elements.
  for (int i = 0; i < 9; ++i) f.order[i] = search::kElementVolume;
  f.strings[search::kSlotBeforeVolume] = std::string(200, 'v');
  catalog::Citation c;
  c.record.volume = "1";
  EXPECT_EQ(Rendered(c, f, names).size(), 1024u);
}

TEST_F(RenderTest, ShippedDefaultFormatGivesAReferenceLine) {
  FormatDefinition f;
  // Reads the format file from the source tree, so the expected lines below must change together
  // with that file.
  ASSERT_TRUE(search::LoadFormat(std::string(QUILL_SOURCE_DIR) + "/data/Default.FMT", &f));
  names.authors = {{2, "Mangalam H"}, {3, "Stewart J"}};
  names.journals = {{2, "Brief Bioinform"}};
  catalog::Citation c;
  c.record.author1 = 2;
  c.record.author2 = 3;
  c.title.lines[0] = "The Bio* toolkits--a brief overview.";
  c.record.journal = 2;
  c.record.volume = "3(3)";
  c.record.first_page = 296;
  c.record.last_page = 302;
  c.record.year = 2002;
  EXPECT_EQ(Rendered(c, f, names),
            "Mangalam H, Stewart J. The Bio* toolkits--a brief overview. Brief Bioinform 3(3), 296-302 (2002).");
  // The period that ends the full line belongs to the year: without one, the text stops at the
  // page number. The ", " before the page stays although the volume is gone.
  c.record.volume = "";
  c.record.last_page = 0;
  c.record.year = 0;
  c.record.author2 = 0;
  EXPECT_EQ(Rendered(c, f, names), "Mangalam H. The Bio* toolkits--a brief overview. Brief Bioinform, 296");
}

// Imported names keep the blank that ended them in the MEDLINE record; the
// reference line has none before its separators.
TEST_F(RenderTest, ImportedNamesLoseTheirTrailingBlanks) {
  FormatDefinition f;
  ASSERT_TRUE(search::LoadFormat(std::string(QUILL_SOURCE_DIR) + "/data/Default.FMT", &f));
  // The double blank inside the third name must survive, since blanks are taken from the end of a
  // name and not from within it.
  names.authors = {{2, "Byrne TM "}, {3, "Delacroix S  "}, {4, "Okafor  A "}};
  names.journals = {{2, "J Biol Chem "}};
  catalog::Citation c;
  c.record.author1 = 2;
  c.record.author2 = 3;
  c.title.lines[0] = "A title.";
  c.record.journal = 2;
  c.record.first_page = 7;
  EXPECT_EQ(Rendered(c, f, names), "Byrne TM, Delacroix S. A title. J Biol Chem, 7");
  // A third author turns Delacroix from the last name into a middle one, so its trailing blanks
  // are now tested before ", " instead of ". ".
  c.others.codes[0] = 4;
  EXPECT_EQ(Rendered(c, f, names), "Byrne TM, Delacroix S, Okafor  A. A title. J Biol Chem, 7");
}

// The expected printer bytes of one citation: each line with its indent and
// CR LF, then the empty line (CR CR LF).
std::string PrintedBlock(const std::vector<std::string>& indented_lines) {
  std::string out;
  for (const auto& l : indented_lines) out += l + "\r\n";
  return out + "\r\r\n";
}

// The file gets the text as one line however long it is, with no indent, and an empty line after
// it.
std::string BibLine(const std::string& text) { return text + "\r\r\n\r\r\n"; }

// The output holds pointers to the two sinks beside it, so an Outputs must stay where it was made:
// a copy would still write to the sinks of the first.
struct Outputs {
  StringSink printer, file;
  CitationOutput out;
  Outputs(bool numbered, int16_t next) {
    out.numbered = numbered;
    out.next_number = next;
    out.printer = &printer;
    out.file = &file;
  }
};

// A text of words "w00 w01 ..." of four characters each with its space.
std::string Words(int n) {
  // The length is 4n - 1, as no space follows the last word, and word i starts at position 4i. The
  // tests rely on this to place their cuts. Two digits are enough for up to 100 words.
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += 'w';
    s += static_cast<char>('0' + i / 10);
    s += static_cast<char>('0' + i % 10);
  }
  return s;
}

TEST(WriteCitation, ShortTextIsOneIndentedLine) {
  Outputs o(false, 0);
  search::WriteCitationText(o.out, TextBuffer{"Smith. A title."});
  EXPECT_EQ(o.printer.data, PrintedBlock({"    Smith. A title. "}));
  EXPECT_EQ(o.file.data, BibLine("Smith. A title. "));
  // The empty line after the citation counts too, so one line of text adds two.
  EXPECT_EQ(o.out.printer_lines, 2);
}

TEST(WriteCitation, LongTextIsCutAtSpacesAndAligned) {
  // 30 words of 3 letters: 119 characters, 120 with the added space.
  std::string text = Words(30);
  Outputs o(false, 0);
  search::WriteCitationText(o.out, TextBuffer{text});
  // The last space at a position up to 71 is at 71 (after w17): the first line
  // is 71 characters, the rest starts with that space.
  std::string first = text.substr(0, 71);
  // The rest keeps the space it was cut at. That is why its indent is three blanks where the first
  // line has four: both texts then start in the same column.
  std::string rest = text.substr(71) + " ";
  ASSERT_EQ(rest.size(), 49u);
  EXPECT_EQ(o.printer.data, PrintedBlock({"    " + first, "   " + rest}));
  EXPECT_EQ(o.file.data, BibLine(text + " "));
  EXPECT_EQ(o.out.printer_lines, 3);
}

TEST(WriteCitation, NumberingFromNineWidensTheIndent) {
  std::string text = Words(30);
  Outputs o(true, 9);
  search::WriteCitationText(o.out, TextBuffer{"Short."});
  search::WriteCitationText(o.out, TextBuffer{text});
  // The number goes up by one for each citation written, 9 and then 10, and is left at the next
  // free one.
  EXPECT_EQ(o.out.next_number, 11);
  std::string numbered = "10. " + text + " ";
  // Last space at or before 71 in "10. w00 ..." is at 71 (before w17).
  std::string first = numbered.substr(0, 71);
  std::string rest = numbered.substr(71);
  // The number stands where the indent would be. "10. " is four characters wide, so the wrapped
  // line starts under the text after it; "9. " is one narrower.
  EXPECT_EQ(o.printer.data, PrintedBlock({"9. Short. "}) + PrintedBlock({first, "   " + rest}));
  EXPECT_EQ(rest.substr(0, 4), " w17");
  EXPECT_EQ(o.file.data, BibLine("9. Short. ") + BibLine(numbered));
}

TEST(WriteCitation, RemainderOf73IsOneLine) {
  // 72 characters plus the added space: 73, the last space at 72.
  std::string text = Words(18);
  text += std::string(72 - text.size(), 'x');
  ASSERT_EQ(text.size(), 72u);
  Outputs o(false, 0);
  search::WriteCitationText(o.out, TextBuffer{text});
  EXPECT_EQ(o.printer.data, PrintedBlock({"    " + text + " "}));
  // One more character and the text is cut before the last word, whose space
  // is at 67.
  Outputs p(false, 0);
  // With the added space this is 74 characters, one over the limit. The last word starts at 68, so
  // the first line keeps the 67 characters before its space.
  search::WriteCitationText(p.out, TextBuffer{text + "y"});
  EXPECT_EQ(p.printer.data, PrintedBlock({"    " + Words(17), "    w17xy "}));
}

TEST(WriteCitation, LongWordIsWrittenWhole) {
  std::string word(80, 'L');
  Outputs o(false, 0);
  search::WriteCitationText(o.out, TextBuffer{"ab " + word + " cd"});
  // The rest after "ab" begins with a space, which cannot serve as a cut, or the line would be
  // empty and nothing would move on. The cut is made at the first space after the long word,
  // although that lies beyond the width.
  EXPECT_EQ(o.printer.data, PrintedBlock({"    ab", "   " + (" " + word), "    cd "}));
  Outputs q(false, 0);
  search::WriteCitationText(q.out, TextBuffer{word + " z"});
  EXPECT_EQ(q.printer.data, PrintedBlock({"    " + word, "    z "}));
}

TEST(WriteCitation, FormFeedEvery56LinesAndAtTheEnd) {
  Outputs o(false, 0);
  std::string expected;
  for (int i = 1; i <= 60; ++i) {
    std::string text = "Citation " + std::to_string(i);
    search::WriteCitationText(o.out, TextBuffer{text});
    expected += PrintedBlock({"    " + text + " "});
    // A short citation takes two lines, so 28 of them fill the 56 lines of a page. The count
    // starts again after each form feed.
    if (i == 28 || i == 56) expected += "\f\r\n";
  }
  search::EndPrinterOutput(o.out);
  expected += "\f\r\n";
  EXPECT_EQ(o.printer.data, expected);
  // The last four citations leave 8 lines. The closing form feed does not reset the count.
  EXPECT_EQ(o.out.printer_lines, 8);
}

TEST(WriteCitation, FailedPrinterWriteSkipsTheRestOfThatLine) {
  std::string text = Words(30);
  Outputs o(false, 0);
  // A null file turns that output off, so the test sees the printer's failure alone.
  o.out.file = nullptr;
  o.printer.fail_at = 1;  // the indent of the first line goes, nothing after it
  search::WriteCitationText(o.out, TextBuffer{text});
  EXPECT_EQ(o.printer.data, "    ");
  // A line whose write failed is not counted, and neither is the empty line after it, as the sink
  // goes on refusing.
  EXPECT_EQ(o.out.printer_lines, 0);
}

TEST(WriteCitation, FileOnlyWritesNoIndentAndCountsNoLines) {
  Outputs o(false, 0);
  o.out.printer = nullptr;
  search::WriteCitationText(o.out, TextBuffer{Words(40)});
  // The 159 characters of text are well over the printer's width, yet the file gets them without a
  // break.
  EXPECT_EQ(o.file.data, BibLine(Words(40) + " "));
  EXPECT_EQ(o.out.printer_lines, 0);
}

}  // namespace
