// Reading RIS records: from a whole text, and one at a time from a file read
// in pieces, which must give the same records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/exchange/ris_import.h"

namespace exchange {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Show(const std::vector<RisRecord>& records) {
  std::string out;
  for (const RisRecord& r : records) {
    out += "@" + std::to_string(r.first_line);
    for (const auto& [tag, value] : r.fields) out += " " + tag + "=" + value + ";";
    out += "\n";
  }
  return out;
}

std::vector<RisRecord> FromFile(const std::string& bytes, size_t ahead, size_t piece) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data() + ahead, 1, bytes.size() - ahead, f);
  std::rewind(f);
  medline::ImportInput input = medline::InputFromFile(f, bytes.substr(0, ahead), piece);
  RisReader reader(&input);
  std::vector<RisRecord> records;
  RisRecord r;
  while (NextRisRecord(&reader, &r)) records.push_back(r);
  std::fclose(f);
  return records;
}

TEST(RisReader, RecordsOfAText) {
  // A byte-order mark; a continuation line; a TY before the ER opens the
  // next record; lone CR and LF line ends; lines outside a record; the byte
  // 26 as an ordinary byte; a record the text ends before its ER.
  const std::string text =
      "\xEF\xBB\xBFTY  - JOUR\r\nTI  - A title\r\n   continued\r\nTY  - BOOK\nAU  - Smith, J\rER  -\n"
      "KW  - outside\nTY  - JOUR\nN1  - a\x1a"
      "b\nTI  - Last";
  std::vector<RisRecord> records = ReadRisRecords(text);
  EXPECT_EQ(Show(records),
            "@1 TY=JOUR; TI=A title continued;\n"
            "@4 TY=BOOK; AU=Smith, J;\n"
            "@8 TY=JOUR; N1=a\x1a"
            "b; TI=Last;\n");
}

TEST(RisReader, AFileReadInPiecesGivesTheRecordsOfTheWholeText) {
  // UTF-8 of two and three bytes, a Latin-1 byte, CR LF across a piece's end.
  std::string text = "\xEF\xBB\xBFTY  - JOUR\r\nAU  - M\xC3\xBCller, K\r\nTI  - Caf\xE9 \xE2\x82\xAC\r\nER  - \r\n";
  for (int i = 0; i < 40; ++i)
    text += "TY  - JOUR\r\nTI  - Record " + std::to_string(i) + "\r\n      more\r\nAB  - " + std::string(i * 7, 'a') +
            "\r\n" + (i % 3 ? "ER  - \r\n" : "");
  const std::string whole = Show(ReadRisRecords(text));
  ASSERT_EQ(ReadRisRecords(text).size(), 41u);
  for (size_t piece : {size_t{1}, size_t{2}, size_t{5}, size_t{64}, medline::kImportPieceSize})
    for (size_t ahead : {size_t{0}, size_t{2}, size_t{9}}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + " ahead " + std::to_string(ahead));
      EXPECT_EQ(Show(FromFile(text, ahead, piece)), whole);
    }
}

}  // namespace
}  // namespace exchange
