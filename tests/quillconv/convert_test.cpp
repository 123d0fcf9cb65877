/*
 * Checks the conversion of citation files from 142-byte to 146-byte records, first on single
 * records in memory, then on whole files through the program's own entry point. Expected bytes are
 * built by hand from literal offsets, so a wrong offset in the converter cannot cancel itself out
 * here. The file tests write a catalog and a citation file into a session, run the converter with
 * scripted keys and compare what is left on disk. The last test goes the other way round: it turns
 * a current database back into the old layout, converts it, and then searches the result.
 */
#include "quillconv/convert.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "core/catalog/word_index.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/platform/runner.h"
#include "quillconv/quillconv.h"
#include "tests/support/session.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace le = platform::le;

// Record 0 of a data file: -1 in the first four bytes and the record length at offset 12, the rest
// zero. The length must be at least 14 for both writes to fit.
Bytes Header(int len) {
  Bytes b(len, 0);
  le::PutI32(b.data(), -1);
  le::PutI16(b.data() + 12, static_cast<int16_t>(len));
  return b;
}

// Writes a length byte and then the characters, with no terminator: "OLD" becomes 3, O, L, D.
// Nothing is bounds-checked, so the caller's buffer must have room for size + 1 bytes.
void PutString(uint8_t* at, const std::string& s) {
  at[0] = static_cast<uint8_t>(s.size());
  for (size_t i = 0; i < s.size(); ++i) at[1 + i] = static_cast<uint8_t>(s[i]);
}

// A one-entry catalog: a 15-byte header, then a 15-byte record. The name's length byte is at
// offset 4 and offset 13 is set next, so a name may have at most 8 characters.
Bytes Catalog(const std::string& name) {
  Bytes b = Header(15);
  Bytes r(15, 0);
  PutString(r.data() + 4, name);
  r[13] = 1;
  r[14] = 'C';
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

// An old main record (kind 0) with every field set, built at the old offsets.
Bytes OldMain() {
  Bytes o(142, 0);
  le::PutI32(o.data() + 5, 7);  // subject
  PutString(o.data() + 9, "A title");
  le::PutI32(o.data() + 90, 3);
  le::PutI16(o.data() + 94, 12);
  le::PutI16(o.data() + 96, 13);
  o[98] = 1;
  le::PutI16(o.data() + 99, 40);
  PutString(o.data() + 101, "12(3)");
  le::PutI16(o.data() + 112, 100);
  le::PutI16(o.data() + 114, 109);
  le::PutI16(o.data() + 116, 1989);
  le::PutI32(o.data() + 118, 4);
  le::PutI32(o.data() + 122, 5);
  le::PutI32(o.data() + 126, 6);
  for (int i = 0; i < 6; ++i) le::PutI16(o.data() + 130 + 2 * i, static_cast<int16_t>(50 + i));
  return o;
}

// What OldMain must become. Offsets up to 97 stay; four zero bytes come in at 98, and everything
// from old offset 98 on moves up by four, so the year goes from 116 to 120 and the six keys end
// exactly at byte 146.
Bytes NewMain() {
  Bytes n(146, 0);
  le::PutI32(n.data() + 5, 7);
  PutString(n.data() + 9, "A title");
  le::PutI32(n.data() + 90, 3);
  le::PutI16(n.data() + 94, 12);
  le::PutI16(n.data() + 96, 13);
  n[102] = 1;
  le::PutI16(n.data() + 103, 40);
  PutString(n.data() + 105, "12(3)");
  le::PutI16(n.data() + 116, 100);
  le::PutI16(n.data() + 118, 109);
  le::PutI16(n.data() + 120, 1989);
  le::PutI32(n.data() + 122, 4);
  le::PutI32(n.data() + 126, 5);
  le::PutI32(n.data() + 130, 6);
  for (int i = 0; i < 6; ++i) le::PutI16(n.data() + 134 + 2 * i, static_cast<int16_t>(50 + i));
  return n;
}

TEST(ConvertRecord, MovesEveryFieldAndKeepsOnlyTheChainOfContinuations) {
  Bytes out(146);
  Bytes main = OldMain();
  quillconv::ConvertRecord(main.data(), out.data());
  EXPECT_EQ(out, NewMain());

  // The continuation starts with every main field set, so the comparison proves that bytes from
  // offset 90 on are cleared, not merely that they were empty before.
  Bytes cont = OldMain();
  cont[0] = 2;
  le::PutI32(cont.data() + 1, 9);
  quillconv::ConvertRecord(cont.data(), out.data());
  Bytes want(146, 0);
  want[0] = 2;
  le::PutI32(want.data() + 1, 9);
  le::PutI32(want.data() + 5, 7);
  PutString(want.data() + 9, "A title");
  EXPECT_EQ(out, want);

  // The -1 makes the kind byte 0xFF, neither 2 nor 3, so the record takes the same path as a main
  // record and its later bytes are carried over.
  Bytes free_rec(142, 0xAB);
  le::PutI32(free_rec.data(), -1);
  free_rec[9] = 200;  // a length byte beyond 80 is cut
  quillconv::ConvertRecord(free_rec.data(), out.data());
  EXPECT_EQ(out[9], 80);
  EXPECT_EQ(out[102], 0xAB) << "a stray sentinel byte is copied as it is";
  EXPECT_EQ(le::GetI32(out.data() + 98), 0);
}

TEST(Quillconv, ConvertsTheFileRecordForRecordUnderItsOwnName) {
  testing_support::Session s;
  s.WriteFile("DBList", Catalog("OLD"));
  Bytes file = Header(142);
  Bytes main = OldMain();
  file.insert(file.end(), main.begin(), main.end());
  Bytes cont(142, 0);
  cont[0] = 3;
  le::PutI32(cont.data() + 1, 1);
  PutString(cont.data() + 9, "notes");
  file.insert(file.end(), cont.begin(), cont.end());
  // The lower-case name differs from the catalog's OLD; the converter must still find the file and
  // put the result back under the spelling it had on disk.
  s.WriteFile("old.cit", file);
  EXPECT_EQ(s.Run(quillconv::Main, "Enter"), 0) << s.Dump();
  EXPECT_FALSE(s.Exists("OLD.new"));
  Bytes got = s.ReadFile("old.cit");
  ASSERT_EQ(got.size(), 3u * 146);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 146), Header(146));
  EXPECT_EQ(Bytes(got.begin() + 146, got.begin() + 292), NewMain());
  // Record 2 starts at 2 * 146 = 292, so its chain reference is at 293. It still says 1, because
  // records keep their numbers.
  EXPECT_EQ(got[292], 3);
  EXPECT_EQ(le::GetI32(got.data() + 293), 1);
  EXPECT_EQ(got.size(), 438u);
  EXPECT_EQ(s.ReadFile("UseDB").size(), 15u) << "UseDB holds the converted database";
}

// A signal in the middle of a conversion ends it before the rename: the old
// file is left as it was and the half-written new one is removed.
TEST(Quillconv, ASignalInTheMiddleLeavesTheOldFileAsItWas) {
  testing_support::Session s;
  s.WriteFile("DBList", Catalog("OLD"));
  Bytes file = Header(142);
  Bytes main = OldMain();
  // Enough records that the counter is drawn while there is still work left to interrupt.
  for (int i = 0; i < 2000; ++i) file.insert(file.end(), main.begin(), main.end());
  s.WriteFile("old.cit", file);
  bool posted = false;
  // Runs when the screen is presented, inside the conversion itself, so the signal arrives at a
  // known stage without a second thread. The flag limits it to one signal.
  s.OnPresent([&posted] {
    std::string row;
    for (int c = 1; c <= 80; ++c) row += static_cast<char>(platform::CellChar(14, c));
    if (!posted && row.find_first_not_of(' ') != std::string::npos) {
      posted = true;  // the record counter is shown: the conversion is under way
      platform::PostSignal(SIGTERM);
    }
  });
  EXPECT_EQ(s.Run(quillconv::Main, "Enter"), 128 + SIGTERM) << s.Dump();
  // Without this, a run in which the counter never appeared would not be recognised as having
  // missed the case under test.
  ASSERT_TRUE(posted);
  EXPECT_EQ(s.ReadFile("old.cit"), file);
  EXPECT_FALSE(s.Exists("OLD.new"));
}

TEST(Quillconv, HeaderOnlyFileAndMissingFile) {
  testing_support::Session s;
  s.WriteFile("DBList", Catalog("EMPTY"));
  s.WriteFile("EMPTY.CIT", Header(142));
  EXPECT_EQ(s.Run(quillconv::Main, "Enter"), 0);
  EXPECT_EQ(s.ReadFile("EMPTY.CIT"), Header(146));

  // A fresh session, so no file from the first half can be found. Neither a temporary file nor an
  // empty citation file may be created for the missing one.
  testing_support::Session m;
  m.WriteFile("DBList", Catalog("GONE"));
  m.Run(quillconv::Main, "Enter");
  EXPECT_TRUE(m.ScreenContains("is not on the disk.")) << m.Dump();
  EXPECT_FALSE(m.Exists("GONE.new"));
  EXPECT_FALSE(m.Exists("GONE.CIT"));
}

}  // namespace

#include "quillery/quillery.h"
#include "tests/quillery/search/search_database.h"

namespace {

// The 146-byte record written back in the old 142-byte layout.
Bytes ToOldLayout(const uint8_t* n) {
  // The inverse of the conversion. Bytes 98 to 101 of the new record are dropped, so a round trip
  // is exact only where they are zero, as they are here with a single author.
  Bytes o(142, 0);
  o[0] = n[0];
  std::memcpy(o.data() + 1, n + 1, 8);  // chain reference, subject or next record
  std::memcpy(o.data() + 9, n + 9, 81);
  // Continuations end after the title text at byte 89; what follows stays zero, matching what the
  // converter writes for kinds 2 and 3.
  if (n[0] == 2 || n[0] == 3) return o;
  std::memcpy(o.data() + 90, n + 90, 8);     // first continuation, authors 1 and 2
  o[98] = n[102];                            // sentinel
  std::memcpy(o.data() + 99, n + 103, 13);   // journal, volume
  std::memcpy(o.data() + 112, n + 116, 30);  // pages, year, notes, chain, keys
  return o;
}

TEST(Quillconv, AConvertedDatabaseOpensAndIsSearched) {
  testing_support::SearchDatabase db;
  int16_t author = db.AddAuthor("Rossi A");
  int32_t subject = db.AddSubject("Physiology");
  testing_support::CitationFields fields;
  fields.title = "Renal blood flow in the newborn";
  fields.authors = {author};
  fields.year = 1987;
  fields.notes = "Old notes";
  db.AddCitation(subject, fields);
  // The fixture must let go of its files before the programs run on them and the test rewrites
  // one.
  db.CloseAll();
  testing_support::Session& s = db.session;
  s.Run(quillery::Main, "\"1\" Enter \"4\" F3 \"renal\" F10 Esc Esc \"8\"");  // a word index to follow
  Bytes current = s.ReadFile("TEST.CIT");
  Bytes old = Header(142);
  // Starts at 146 to skip the old header, which Header(142) has already replaced.
  for (size_t off = 146; off + 146 <= current.size(); off += 146) {
    Bytes r = ToOldLayout(current.data() + off);
    old.insert(old.end(), r.begin(), r.end());
  }
  s.WriteFile("TEST.CIT", old);
  EXPECT_EQ(s.Run(quillconv::Main, "Enter"), 0) << s.Dump();
  EXPECT_EQ(s.ReadFile("TEST.CIT"), current) << "the conversion gives back the current layout";
  EXPECT_TRUE(db.Check().empty()) << testing_support::Lines(db.Check());

  s.Run(quillery::Main, "\"1\" Enter \"4\" Down Down \"rossi a\" F10");
  EXPECT_TRUE(s.ScreenContains("Renal blood flow in the newborn")) << s.Dump();
  EXPECT_TRUE(s.ScreenContains("Rossi A")) << s.Dump();

  // The word index knows the file is new to it, and the next word search
  // makes it anew from the converted file.
  std::string note;
  // An outdated word index is reported in the note, not as a problem, so the returned list stays
  // empty.
  EXPECT_TRUE(catalog::CheckWordIndex(db.db, &note).empty());
  EXPECT_NE(note.find("out of date"), std::string::npos) << note;
  // One word comes from the title and the other from the notes, so the rebuilt index must cover
  // both.
  s.Run(quillery::Main, "\"1\" Enter \"4\" F3 \"newborn notes:old\" F10");
  EXPECT_TRUE(s.ScreenContains("Renal blood flow in the newborn")) << s.Dump();
  note.clear();
  EXPECT_TRUE(catalog::CheckWordIndex(db.db, &note).empty());
}

}  // namespace
