/*
 * Checks the reader of modern MEDLINE text, from single values up to whole records. Page ranges
 * and dates are tried alone first. Then one text goes the full way: it is split into records, each
 * record's lines become fields, and the fields become a citation with an accepted flag, a reason
 * and side data.
 */
#include "core/catalog/modern_medline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace catalog {
namespace {

TEST(ModernMedline, PagesAndYears) {
  struct Case {
    std::string pages;
    int16_t first, last;
  };
  // A shortened last page borrows leading digits from the first, so 1199-205 ends at 1205. Page
  // numbers with letters attached give 0. 32768 does not fit an int16_t, so that last page is 0
  // while the first stays 32767.
  const Case cases[] = {
      {"1199-205", 1199, 1205},
      {"123-8", 123, 128},
      {"2517-2528", 2517, 2528},
      {"9-13; quiz 13", 9, 13},
      {"676-90; appendix 690-2", 676, 690},
      {"E174; discussion E174", 0, 0},
      {"e5350", 0, 0},
      {"S119-26", 0, 0},
      {"379.e9-379.e13", 0, 0},
      {"321ra5", 0, 0},
      {"1759-1764.e6", 1759, 0},
      {"328", 328, 0},
      {"32767-32768", 32767, 0},
      {"", 0, 0},
      {"0", 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that FixedPages itself writes the 0 when it finds no page.
    int16_t first = -1, last = -1;
    FixedPages(c.pages, &first, &last);
    EXPECT_EQ(first, c.first) << c.pages;
    EXPECT_EQ(last, c.last) << c.pages;
  }
  // The year counts only at the start of the date, so "Spring 2015" gives 0.
  for (auto [date, year] : std::vector<std::pair<std::string, int16_t>>{{"2019", 2019},
                                                                        {"2019 Jan 15", 2019},
                                                                        {"2019 Jan-Feb", 2019},
                                                                        {"2015 Autumn", 2015},
                                                                        {"2019 Jan/Mar", 2019},
                                                                        {"2013 06 10", 2013},
                                                                        {"Spring 2015", 0},
                                                                        {"", 0}})
    EXPECT_EQ(YearOfDate(date), year) << date;
}

TEST(ModernMedline, RecordsAndFields) {
  // CR line ends, a tag without its blank, a continuation with a trailing
  // blank, a PMC line before its PMID, and a second PMID without a blank line.
  const std::string text =
      "\rPMC - PMC1\rPMID- 11\rTI  - A title that \r      goes on\rAU  - Smith J\r"
      "PMID-12\rTI-Second\rFAU - M\xC3\xBCller, Tim\rAU  - M\xC3\xBCller T\rAUID- ORCID: 0000-0001\r"
      "CN  - The Group\r\rjunk line\r\r";
  std::vector<std::vector<std::string>> records = SplitModernRecords(text);
  // The loose line after the blank one must not become a third record.
  ASSERT_EQ(records.size(), 2u);
  ModernCitation a = ParseModernRecord(ModernFields(records[0]));
  EXPECT_TRUE(a.accepted) << a.reason;
  EXPECT_EQ(a.side.pmcid, "PMC1");
  EXPECT_EQ(a.side.pmid, "11");
  // The line break, the indent and the trailing blank shrink to a single space.
  EXPECT_EQ(a.side.title, "A title that goes on");
  ModernCitation b = ParseModernRecord(ModernFields(records[1]));
  EXPECT_TRUE(b.accepted) << b.reason;
  EXPECT_EQ(b.side.pmid, "12");
  EXPECT_EQ(b.side.title, "Second");
  ASSERT_EQ(b.side.authors.size(), 2u);
  EXPECT_EQ(b.side.authors[0], (SideAuthor{"M\xC3\xBCller T", "M\xC3\xBCller, Tim", "0000-0001", false}));
  EXPECT_EQ(b.side.authors[1], (SideAuthor{"The Group", "The Group", "", true}));
  // Side data keeps the UTF-8 text, while author_names holds code page bytes: the two bytes C3 BC
  // become the single byte 81.
  EXPECT_EQ(b.author_names, (std::vector<std::string>{"M\x81ller T", "The Group"}));

  // A record without a title is refused, yet its PMID still names it.
  ModernCitation none = ParseModernRecord(ModernFields({"PMID- 5", "AU  - Smith J"}));
  EXPECT_FALSE(none.accepted);
  EXPECT_EQ(none.reason, "no title");
  EXPECT_EQ(ModernRecordName(none), "PMID 5");
}

}  // namespace
}  // namespace catalog
