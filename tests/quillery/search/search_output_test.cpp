// An Extended Search with file and printer output through a format picked in
// the file picker: the exact bytes of Search.Bib and of the printer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "quillery/quillery.h"
#include "tests/quillery/search/search_database.h"

namespace {

using testing_support::CitationFields;
using testing_support::SearchDatabase;

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(SearchOutput, FileAndPrinterThroughAPickedFormat) {
  SearchDatabase db;
  int16_t smith = db.AddAuthor("Smith J");
  int16_t lancet = db.AddJournal("Lancet");
  int32_t subject = db.AddSubject("Medicine");
  CitationFields first;
  first.title = "Alpha study";
  first.authors = {smith};
  first.journal = lancet;
  first.year = 1990;
  db.AddCitation(subject, first);
  CitationFields second = first;
  second.title = "Beta trial";
  second.year = 1991;
  db.AddCitation(subject, second);
  db.CloseAll();
  testing_support::Session& s = db.session;
  // Title, then the year in brackets; the picker lists BRIEF.FMT before Default.FMT.
  std::string brief = "Title\r\n\r\n.\r\nYear\r\n (\r\n)\r\n";
  s.WriteFile("BRIEF.FMT", std::vector<uint8_t>(brief.begin(), brief.end()));
  std::string def = "Jrnl\r\n\r\n\r\n";
  s.WriteFile("Default.FMT", std::vector<uint8_t>(def.begin(), def.end()));
  setenv("QUILL_PRINTER", ("file:" + s.Path("PRN.TXT")).c_str(), 1);
  // Author 1 by name, then the File and Printer toggles, F10, the first format.
  int rc =
      s.Run(quillery::Main,
            "\"1\" Enter \"4\" Down Down \"smith j\" Enter Down Down Down Down Down Down Down \"x\" Enter \"x\" F10 "
            "Enter Esc \"8\"");
  unsetenv("QUILL_PRINTER");
  EXPECT_EQ(rc, 0) << s.Dump();
  EXPECT_FALSE(s.script_ended()) << s.Dump();
  // Unsorted results come out newest match first; each line keeps the space
  // appended before the text is cut.
  EXPECT_EQ(Text(s.ReadFile("Search.Bib")), "Beta trial. (1991) \r\r\n\r\r\nAlpha study. (1990) \r\r\n\r\r\n");
  // The printer indents a first line by four spaces; an empty line follows each citation.
  EXPECT_EQ(Text(s.ReadFile("PRN.TXT")).substr(0, 28), "    Beta trial. (1991) \r\n\r\r\n");
  std::string printed = Text(s.ReadFile("PRN.TXT"));
  EXPECT_NE(printed.find("Beta trial. (1991)"), std::string::npos) << printed;
  EXPECT_LT(printed.find("Beta trial"), printed.find("Alpha study"));
  EXPECT_EQ(printed.substr(printed.size() - 3), "\f\r\n") << "form feed after the last citation";
  EXPECT_TRUE(db.Check().empty()) << testing_support::Lines(db.Check());
}

// Author 1 Smith J and the File toggle; F10 opens the format picker.
constexpr const char* kFileSearch =
    "\"1\" Enter \"4\" Down Down \"smith j\" Enter Down Down Down Down Down Down Down \"x\" F10 ";

TEST(SearchOutput, EscInThePickerUsesDefaultFmt) {
  SearchDatabase db;
  int16_t smith = db.AddAuthor("Smith J");
  CitationFields one;
  one.title = "Alpha study";
  one.authors = {smith};
  db.AddCitation(db.AddSubject("Medicine"), one);
  db.CloseAll();
  testing_support::Session& s = db.session;
  std::string listed = "Year\r\n\r\n\r\n";
  s.WriteFile("AAA.FMT", std::vector<uint8_t>(listed.begin(), listed.end()));
  std::string def = "Au\r\n<\r\n\r\n>\r\nTitle\r\n\r\n!\r\n";
  s.WriteFile("default.fmt", std::vector<uint8_t>(def.begin(), def.end()));
  s.Run(quillery::Main, std::string(kFileSearch) + "Esc");
  EXPECT_EQ(Text(s.ReadFile("Search.Bib")), "<Smith J>Alpha study! \r\r\n\r\r\n") << s.Dump();
}

TEST(SearchOutput, NoFormatFileEndsTheProgramCleanly) {
  SearchDatabase db;
  int16_t smith = db.AddAuthor("Smith J");
  CitationFields one;
  one.authors = {smith};
  db.AddCitation(db.AddSubject("Medicine"), one);
  db.CloseAll();
  testing_support::Session& s = db.session;
  s.Run(quillery::Main, kFileSearch);
  EXPECT_TRUE(s.ScreenContains("Please put the 'Default.FMT' file")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("from the distribution archive in this directory."));

  int rc = s.Run(quillery::Main, std::string(kFileSearch) + "Esc");
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(s.script_ended()) << "the program ended by itself\n" << s.Dump();
  EXPECT_FALSE(s.Exists("Search.Bib")) << "no search ran";
  EXPECT_TRUE(db.Check().empty()) << testing_support::Lines(db.Check());
  // Nothing is left locked: the database is picked again at once.
  s.Run(quillery::Main, "\"1\" Enter");
  EXPECT_EQ(s.Row(24).substr(0, 11), "Using: TEST") << s.Dump();
}

}  // namespace
