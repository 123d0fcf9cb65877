#include "core/catalog/text_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace catalog {
namespace {

// Names and words as the sample PubMed files write them (UTF-8), and the code
// page 437 bytes the fixed records get.
TEST(TextConvert, Utf8ToCodePage) {
  struct Case {
    std::string utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {"Smith JA", "Smith JA"},
      {"J\xC4\x99"
       "drkiewicz, Renata",
       "Jedrkiewicz, Renata"},                               // e ogonek
      {"\xC5\x81ukasz", "Lukasz"},                           // L stroke
      {"M\xC3\xBCller, Tim", "M\x81ller, Tim"},              // u diaeresis
      {"\xC3\x98rsted", "Orsted"},                           // O stroke
      {"S\xC3\xB8rensen LH", "Sorensen LH"},                 // o stroke
      {"G\xC3\xB6khan", "G\x94khan"},                        // o diaeresis
      {"Kuto\xC4\x9Flu H\xC5\x9E", "Kutoglu HS"},            // g breve, S cedilla
      {"Mr\xC3\xB3zek, Krzysztof", "Mr\xA2zek, Krzysztof"},  // o acute
      {"Mr\xCF\x8Czek, Krzysztof", "Mr\xA2zek, Krzysztof"},  // Greek omicron with tonos
      {"Mro\xCC\x81zek", "Mr\xA2zek"},                       // o and a combining acute
      {"Pe\xC3\xB1"
       "a, Stra\xC3\x9F"
       "e",
       "Pe\xA4"
       "a, Stra\xE1"
       "e"},  // n tilde, sharp s
      {"Interferon-\xCE\xB3 and TNF-\xCE\xB1", "Interferon-gamma and TNF-\xE0"},
      {"PKC-\xCE\xB2, NF-\xCE\xBA"
       "B, \xCE\xBB"
       " phage",
       "PKC-\xE1, NF-kappaB, lambda phage"},
      {"\xCE\x9B-\xCE\xA9 2 \xC2\xB5m \xC2\xB1 3 \xCE\xBCg", "Lambda-\xEA 2 \xE6m \xF1 3 \xE6g"},
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2", "Ivanov"},  // Cyrillic
      {"Dvo\xC5\x99\xC3\xA1k \xE2\x80\x93 \xE2\x80\x9Cquoted\xE2\x80\x9D", "Dvor\xA0k - \"quoted\""},
      {"tab\there", "tab here"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << "input: " << c.utf8;
}

TEST(TextConvert, NoLetterBecomesAQuestionMark) {
  // Letters of many scripts and Latin extensions; each has a Latin form.
  const std::string letters =
      "\xC5\x82\xC4\x99\xC3\xB8\xC4\x9F\xC4\x8D\xC5\xA1\xC5\xBE\xC5\x91\xC5\xB1\xC3\xB0\xC3\xBE\xC4\xB1"
      "\xC8\x9B\xC4\x83\xC3\xB5\xC3\xA3\xCE\xB6\xCE\xB7\xCE\xB8\xCF\x89\xCF\x88\xD0\x96\xD0\xA9\xD7\x90"
      "\xE4\xB8\xAD\xE3\x81\x8B\xED\x95\x9C";
  std::string out = Utf8ToCp437(letters);
  EXPECT_EQ(out.find('?'), std::string::npos) << out;
  for (unsigned char b : out) EXPECT_TRUE(b >= 32 && b != 127 && b != 255) << static_cast<int>(b);
}

TEST(TextConvert, InvalidUtf8IsReadAsLatin1) {
  // "Gobry F" with Latin-1 accents, as the old files and some exports hold it.
  EXPECT_EQ(DecodeInputText("caf\xE9 d\xE9j\xE0"), "caf\xC3\xA9 d\xC3\xA9j\xC3\xA0");
  // Valid sequences stay as they are next to bytes that are not.
  EXPECT_EQ(DecodeInputText("\xC3\xBC\xFC"), "\xC3\xBC\xC3\xBC");
  // A sequence cut short, an overlong form and a surrogate are not UTF-8.
  EXPECT_EQ(DecodeInputText("\xC3"), "\xC3\x83");
  EXPECT_EQ(DecodeInputText("\xC0\xAF"), "\xC3\x80\xC2\xAF");
  EXPECT_EQ(DecodeInputText("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xC2\x80");
  EXPECT_EQ(Utf8ToCp437(DecodeInputText("M\xFCller")), "M\x81ller");
}

TEST(TextConvert, CodePageBackToUtf8) {
  EXPECT_EQ(Cp437ToUtf8Text("M\x81ller \xE1\xE6\xF1"), "M\xC3\xBCller \xC3\x9F\xC2\xB5\xC2\xB1");
  // What the code page holds comes back unchanged.
  const std::string text = "Mr\xC3\xB3zek \xC3\xA9\xC3\xB1 \xCE\xB1 \xC2\xB1";
  EXPECT_EQ(Cp437ToUtf8Text(Utf8ToCp437(text)), text);
}

}  // namespace
}  // namespace catalog
