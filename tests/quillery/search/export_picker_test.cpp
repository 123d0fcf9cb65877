// The Extended Search's format picker offers the exports after the .FMT
// files; choosing one writes Export.bib, Export.ris or Export.json in the
// current directory instead of Search.Bib, and says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillery/quillery.h"
#include "tests/quill/quill_support.h"
#include "tests/quillery/search/search_database.h"

namespace {

using testing_support::CitationFields;
using testing_support::SearchDatabase;

class ExportPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t smith = db.AddAuthor("Smith J"), jones = db.AddAuthor("Jones B");
    int16_t lancet = db.AddJournal("Lancet");
    int32_t subject = db.AddSubject("Medicine");
    for (int year : {1990, 1985, 2001}) {
      CitationFields f;
      f.title = "Trial of " + std::to_string(year);
      f.authors = {smith, jones};
      f.journal = lancet;
      f.year = static_cast<int16_t>(year);
      f.volume = "12(3)";
      f.first_page = 100;
      f.last_page = 110;
      db.AddCitation(subject, f);
    }
    db.CloseAll();
    std::string fmt = "Title\r\n\r\n\r\n";
    db.session.WriteFile("Default.FMT", std::vector<uint8_t>(fmt.begin(), fmt.end()));
  }
  SearchDatabase db;
};

// Author 1 Smith J and the File toggle, then F10 opens the picker.
constexpr const char* kFileSearch =
    "\"1\" Enter \"4\" Down Down \"smith j\" Enter Down Down Down Down Down Down Down \"x\" F10 ";

TEST_F(ExportPicker, ListsTheExportsAfterTheFormatFiles) {
  testing_support::Session& s = db.session;
  s.Run(quillery::Main, kFileSearch);  // the keys run out in the picker
  int rows[4] = {0, 0, 0, 0};
  const char* names[4] = {"Default.FMT", "<BibTeX>", "<RIS>", "<CSL-JSON>"};
  for (int r = 1; r <= 25; ++r)
    for (int i = 0; i < 4; ++i)
      if (s.Row(r).find(names[i]) != std::string::npos) rows[i] = r;
  for (int i = 0; i < 4; ++i) EXPECT_GT(rows[i], 0) << names[i] << "\n" << s.Dump();
  for (int i = 1; i < 4; ++i) EXPECT_EQ(rows[i], rows[i - 1] + 1) << names[i] << "\n" << s.Dump();
}

TEST_F(ExportPicker, EachExportWritesItsFileInTheSearchsOrder) {
  testing_support::Session& s = db.session;
  struct Case {
    const char* keys;  // in the picker, from Default.FMT
    const char* file;
    const char* format;
  } cases[] = {{"Down Enter", "Export.bib", "bibtex"},
               {"Down Down Enter", "Export.ris", "ris"},
               {"Down Down Down Enter", "Export.json", "csljson"}};
  for (const Case& c : cases) {
    s.Run(quillery::Main, std::string(kFileSearch) + c.keys);  // the keys run out at the message
    EXPECT_TRUE(s.ScreenContains(std::string("The citations were written to ") + c.file)) << c.file << s.Dump();
    EXPECT_FALSE(s.Exists("Search.Bib")) << c.file;
    testing_support::QuillRun q =
        testing_support::RunQuill(s.dir(), {"search", "TEST", "--author", "smith j", "--format", c.format});
    ASSERT_EQ(q.code, 0) << q.err;
    std::vector<uint8_t> bytes = s.ReadFile(c.file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), q.out) << c.file;
    EXPECT_NE(q.out.find("2001"), std::string::npos) << q.out;
  }
}

}  // namespace
