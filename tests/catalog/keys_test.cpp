#include "core/catalog/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace catalog {
namespace {

TEST(Keys, KeyLengths) {
  EXPECT_EQ(kCodeKeyLength, 2);
  EXPECT_EQ(kAuthorNameKeyLength, 25);
  EXPECT_EQ(kKeyPhraseKeyLength, 18);
  EXPECT_EQ(kJournalNameKeyLength, 20);
  EXPECT_EQ(kSubjectNameKeyLength, 15);
  EXPECT_EQ(kNameKeyMax, 25);
}

TEST(Keys, NameKey) {
  struct Case {
    std::string text;
    std::string key;
  };
  const Case cases[] = {
      {"O'Brien, J.-P.", "OBRIENJP"},
      {"", ""},
      {" .,-'()", ""},
      {"Cell biology", "CELLBIOLOGY"},
      {"CELL-BIOLOGY", "CELLBIOLOGY"},
      {"smith ja", "SMITHJA"},
      {"Lancet 2000; 355", "LANCET2000355"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      // Cut to 25 characters before the punctuation goes.
      {"A.B.C.D.E.F.G.H.I.J.K.L.M.N", "ABCDEFGHIJKLM"},
      {"                         X", ""},
      // Only a..z are raised; the characters around the letter ranges and
      // the code page's accented letters are dropped.
      {"@[`{az AZ 09 /:", "AZAZ09"},
      {"M\x81ller \x82t\xE1", "MLLERT"},
      {std::string("a\0b", 3), "AB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameKey(c.text).str(), c.key) << "name \"" << c.text << "\"";
  }
}

TEST(Keys, CodeKey) {
  IndexKey k = CodeKey(258);
  ASSERT_EQ(k.size(), 2);
  EXPECT_EQ(k.at(1), 1);
  EXPECT_EQ(k.at(2), 2);
  EXPECT_EQ(CodeKey(1).str(), std::string("\x00\x01", 2));
  EXPECT_EQ(CodeKey(32767).str(), std::string("\x7F\xFF", 2));

  // Byte order of the keys is the numeric order of the codes.
  const std::vector<int16_t> codes = {1, 2, 255, 256, 257, 258, 511, 4096, 32766, 32767};
  auto bytes = [](const IndexKey& key) {
    std::string_view v = key.view();
    return std::vector<uint8_t>(v.begin(), v.end());
  };
  for (size_t i = 0; i + 1 < codes.size(); ++i) {
    EXPECT_LT(bytes(CodeKey(codes[i])), bytes(CodeKey(codes[i + 1]))) << codes[i] << " vs " << codes[i + 1];
  }
  for (int16_t c : codes) EXPECT_EQ(CodeOfKey(CodeKey(c)), c) << c;
  EXPECT_EQ(CodeOfKey(IndexKey("A")), kNoCode);
  EXPECT_EQ(CodeOfKey(IndexKey("ABC")), kNoCode);
}

TEST(Keys, NewCode) {
  struct Case {
    int32_t record_count;
    int16_t code;
  };
  const Case cases[] = {
      {1, 2},  // a new table: its first entry is record 1 with code 2
      {2, 3},
      {32766, 32767},    // the last code there is
      {32767, kNoCode},  // the table is full
      {100000, kNoCode},
      {0, kNoCode},  // not the count of an opened file
      {-1, kNoCode},
  };
  for (const Case& c : cases) EXPECT_EQ(NewCode(c.record_count), c.code) << "record count " << c.record_count;

  EXPECT_FALSE(IsValidCode(0));
  EXPECT_TRUE(IsValidCode(1));
  EXPECT_TRUE(IsValidCode(32767));
  EXPECT_FALSE(IsValidCode(32768));
  EXPECT_FALSE(IsValidCode(-1));
}

}  // namespace
}  // namespace catalog
