// Every layout is pinned against bytes built here field by field at the
// offsets of the on-disk tables, independently of the layout code.
#include "core/catalog/record_layouts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace catalog {
namespace {

// An expected record, written field by field with literal offsets.
struct Bytes {
  // The writers use at(), which throws on an offset outside the record, so a mistyped offset fails
  // the test instead of damaging memory.
  std::vector<uint8_t> b;
  explicit Bytes(int length, uint8_t fill = 0) : b(length, fill) {}
  Bytes& U8(int off, uint8_t v) {
    b.at(off) = v;
    return *this;
  }
  // Low byte first. The cast to unsigned keeps the bit pattern of negative values, so -2 becomes
  // FE FF.
  Bytes& I16(int off, int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    b.at(off) = u & 0xFF;
    b.at(off + 1) = u >> 8;
    return *this;
  }
  // Also low byte first: 0x01020304 at offset 1 puts 04 03 02 01 into bytes 1 to 4.
  Bytes& I32(int off, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.at(off + i) = (u >> (8 * i)) & 0xFF;
    return *this;
  }
  // A string[max]: length byte, then the characters; the rest stays as it is.
  Bytes& Str(int off, int max, std::string_view s) {
    EXPECT_LE(static_cast<int>(s.size()), max);
    // The whole field must fit, not just the text given. A title at 9 with a maximum of 80 needs
    // 90 bytes.
    EXPECT_LE(off + 1 + max, static_cast<int>(b.size()));
    b.at(off) = static_cast<uint8_t>(s.size());
    for (size_t i = 0; i < s.size(); ++i) b.at(off + 1 + i) = static_cast<uint8_t>(s[i]);
    return *this;
  }
};

void ExpectSameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
  // The sizes must match before the loop, which indexes both vectors. A failed ASSERT leaves only
  // this helper, so the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << "first difference at offset " << i;
}

// Stores `record` over a buffer of exactly the layout's length, pre-filled
// with a marker so that a byte the store forgets shows, and compares it with
// `expected`; then loads `expected` and stores it again, which must give the
// same bytes.
template <typename Record>
void ExpectLayout(const Record& record, const Bytes& expected) {
  std::vector<uint8_t> out(expected.b.size(), 0xEE);
  record.Store(out.data());
  ExpectSameBytes(out, expected.b);

  // A field that Load skipped would keep its default and show up as a difference, but only if the
  // expected record holds some other value there. Give new fields a value that is not their
  // default.
  Record loaded;
  loaded.Load(expected.b.data());
  std::vector<uint8_t> again(expected.b.size(), 0xEE);
  loaded.Store(again.data());
  ExpectSameBytes(again, expected.b);
}

// The lengths are written as plain numbers because they belong to the file format: a changed
// constant would put every later record of an existing file at the wrong place.
TEST(RecordLayouts, RecordLengths) {
  EXPECT_EQ(kCitationRecordLength, 146);
  EXPECT_EQ(kAuthorRecordLength, 33);
  EXPECT_EQ(kKeyRecordLength, 26);
  EXPECT_EQ(kJournalRecordLength, 69);
  EXPECT_EQ(kSubjectRecordLength, 46);
  EXPECT_EQ(kDatabaseListRecordLength, 15);
  EXPECT_EQ(kTitleLinesLength, 243);
  EXPECT_EQ(kOtherAuthorsLength, 36);
  EXPECT_EQ(kNotesLength, 400);
}

TEST(RecordLayouts, CitationMainRecord) {
  CitationRecord r;
  r.kind = 0;
  r.back_link = 0x01020304;  // never set in a main record; pins the offset
  r.subject = 0x11121314;
  r.title = "Cell cycle control in yeast";
  r.first_title_continuation = 0x21222324;
  r.author1 = 0x3132;
  r.author2 = 0x3334;
  r.other_authors = 0x41424344;
  r.sentinel = 1;
  r.journal = 0x5152;
  r.volume = "12(Pt 3)";
  r.first_page = 0x6162;
  r.last_page = -2;
  r.year = 1993;
  r.first_notes = 0x71727374;
  r.next_citation = -0x0A0B0C0D;
  r.previous_citation = 0x1A1B1C1D;
  r.keywords = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, -1};

  Bytes e(146);
  // A string takes its maximum plus one byte for the length. The title at 9 takes 81 bytes, so the
  // next field starts at 90; the volume at 105 takes 11 and is followed by 116. The last keyword,
  // at 144, ends the record at 146.
  e.U8(0, 0)
      .I32(1, 0x01020304)
      .I32(5, 0x11121314)
      .Str(9, 80, "Cell cycle control in yeast")
      .I32(90, 0x21222324)
      .I16(94, 0x3132)
      .I16(96, 0x3334)
      .I32(98, 0x41424344)
      .U8(102, 1)
      .I16(103, 0x5152)
      .Str(105, 10, "12(Pt 3)")
      .I16(116, 0x6162)
      .I16(118, -2)
      .I16(120, 1993)
      .I32(122, 0x71727374)
      .I32(126, -0x0A0B0C0D)
      .I32(130, 0x1A1B1C1D)
      .I16(134, 0x0102)
      .I16(136, 0x0304)
      .I16(138, 0x0506)
      .I16(140, 0x0708)
      .I16(142, 0x090A)
      .I16(144, -1);
  ExpectLayout(r, e);

  // Looks at the members directly, including that the negative page, link and keyword come back
  // with their signs.
  CitationRecord loaded;
  loaded.Load(e.b.data());
  EXPECT_EQ(loaded.subject, 0x11121314);
  EXPECT_EQ(loaded.title, "Cell cycle control in yeast");
  EXPECT_EQ(loaded.volume, "12(Pt 3)");
  EXPECT_EQ(loaded.last_page, -2);
  EXPECT_EQ(loaded.year, 1993);
  EXPECT_EQ(loaded.next_citation, -0x0A0B0C0D);
  EXPECT_EQ(loaded.keywords[5], -1);
}

TEST(RecordLayouts, ContinuationRecordsClearTheirUnusedBytes) {
  for (uint8_t kind : {kKindTitleContinuation, kKindNotes}) {
    // Cast to int because a uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(kind));
    ContinuationRecord r;
    r.kind = kind;
    r.back_link = 0x01020304;
    r.next_link = 0x05060708;
    r.text = std::string(80, 'n');
    Bytes e(146);
    e.U8(0, kind).I32(1, 0x01020304).I32(5, 0x05060708).Str(9, 80, std::string(80, 'n'));
    ExpectLayout(r, e);  // bytes 90..145 come out 0 over the 0xEE marker

    // Junk in the unused tail must not survive loading and storing, so the result is compared with
    // the record that has zeros there.
    Bytes junk = e;
    for (int i = 90; i < 146; ++i) junk.b[i] = 0x5A;
    ContinuationRecord loaded;
    loaded.Load(junk.b.data());
    std::vector<uint8_t> out(146, 0xEE);
    loaded.Store(out.data());
    ExpectSameBytes(out, e.b);
  }
}

TEST(RecordLayouts, OtherAuthorsRecord) {
  OtherAuthorsRecord r;
  r.main_record = 0x00ABCDEF;
  // Each slot gets its own value with unlike high and low bytes, from 0x0103 in the first to
  // 0x1214 in the last, so a shifted slot or swapped bytes show.
  for (int i = 0; i < 18; ++i) r.authors.codes[i] = static_cast<int16_t>(0x0100 * (i + 1) + 3 + i);
  Bytes e(146);
  // The test never sets the kind 4; the record type has to supply it. The 18 codes fill bytes 5 to
  // 40, and the rest stays 0.
  e.U8(0, 4).I32(1, 0x00ABCDEF);
  for (int i = 0; i < 18; ++i) e.I16(5 + 2 * i, static_cast<int16_t>(0x0100 * (i + 1) + 3 + i));
  ExpectLayout(r, e);

  OtherAuthorsRecord loaded;
  loaded.Load(e.b.data());
  EXPECT_EQ(loaded.authors, r.authors);
}

TEST(RecordLayouts, CodeTableRecords) {
  AuthorRecord a;
  a.status = 1;
  a.code = 0x1234;
  a.name = "O'Brien, J.-P.";
  // The name at 7 takes 26 bytes and so ends the record exactly at 33.
  Bytes ea(33);
  ea.I32(0, 0).U8(4, 1).I16(5, 0x1234).Str(7, 25, "O'Brien, J.-P.");
  ExpectLayout(a, ea);

  KeyRecord k;
  k.status = 1;
  k.code = -3;
  k.phrase = "Cell biology";
  Bytes ek(26);
  ek.U8(4, 1).I16(5, -3).Str(7, 18, "Cell biology");
  ExpectLayout(k, ek);

  JournalRecord j;
  j.status = 0;
  j.code = 0x0203;
  j.abbreviation = "J Biol Chem";
  j.full_name = "The Journal of Biological Chemistry";
  Bytes ej(69);
  // The abbreviation takes 21 bytes from 7, which puts the full name at 28; its 41 bytes end at
  // 69.
  ej.U8(4, 0).I16(5, 0x0203).Str(7, 20, "J Biol Chem").Str(28, 40, "The Journal of Biological Chemistry");
  ExpectLayout(j, ej);

  // The free-chain word is kept as read.
  AuthorRecord freed;
  // Storing 0 here instead would make a freed record look like one in use.
  freed.free_link = -1;
  Bytes ef(33);
  ef.I32(0, -1);
  ExpectLayout(freed, ef);
}

TEST(RecordLayouts, SubjectRecord) {
  SubjectRecord s;
  s.level = 2;
  s.name = "Imported";
  s.parent = 0x11121314;
  s.first_child = 0x21222324;
  s.next_sibling = 0x31323334;
  s.previous_sibling = 0x41424344;
  s.first_citation = 0x51525354;
  s.last_citation = 0x61626364;
  // The name at 6 takes 16 bytes, so the six links start at 22 and, at four bytes each, end at 46.
  Bytes e(46);
  e.I32(0, 0)
      .I16(4, 2)
      .Str(6, 15, "Imported")
      .I32(22, 0x11121314)
      .I32(26, 0x21222324)
      .I32(30, 0x31323334)
      .I32(34, 0x41424344)
      .I32(38, 0x51525354)
      .I32(42, 0x61626364);
  ExpectLayout(s, e);
}

TEST(RecordLayouts, DatabaseListRecord) {
  DatabaseListRecord d;
  d.name = "MYDB";
  d.drive = "C";
  Bytes e(15);
  // Bytes 0 to 3 are left at 0. The name fills 4 to 12 and the drive 13 and 14, each with its
  // length byte.
  e.Str(4, 8, "MYDB").Str(13, 1, "C");
  ExpectLayout(d, e);

  d.name = "TOOLONGNAME";  // cut to 8 when assigned
  d.drive = "CD";
  Bytes cut(15);
  cut.Str(4, 8, "TOOLONGN").Str(13, 1, "C");
  ExpectLayout(d, cut);
}

TEST(RecordLayouts, TitleLinesOtherAuthorsAndNotesBuffers) {
  TitleLines t;
  t.lines[0] = "one";
  t.lines[1] = std::string(80, 'b');
  t.lines[2] = "three";
  Bytes et(243);
  // Three slots of 81 bytes each start at 0, 81 and 162 and make up the 243 bytes.
  et.Str(0, 80, "one").Str(81, 80, std::string(80, 'b')).Str(162, 80, "three");
  ExpectLayout(t, et);

  OtherAuthors o;
  o.codes[0] = 0x0102;
  // The first and last slots mark both ends of the array: index 17 lands at byte 34, the last pair
  // of the 36.
  o.codes[17] = 0x7FFF;
  Bytes eo(36);
  eo.I16(0, 0x0102).I16(34, 0x7FFF);
  ExpectLayout(o, eo);

  Notes n;
  n.SetText("abc");
  // Notes carry no length byte. The text starts at offset 0 and everything after it is 0xFF, hence
  // this fill.
  Bytes en(400, 0xFF);
  en.U8(0, 'a').U8(1, 'b').U8(2, 'c');
  std::vector<uint8_t> out(400, 0);
  n.Store(out.data());
  ExpectSameBytes(out, en.b);
  Notes loaded;
  loaded.Load(en.b.data());
  EXPECT_EQ(loaded, n);
}

// A length byte above the field's maximum, as a damaged or foreign file may
// hold, is cut to the maximum when loaded and stored back cut.
TEST(RecordLayouts, OverlongLengthByteIsCut) {
  struct Case {
    const char* layout;
    int length;
    int offset;
    int max;
    // Hides the record type behind one signature, so that a single table can cover every layout.
    std::function<void(const uint8_t*, uint8_t*)> round_trip;
  };
  auto via = [](auto record) {
    // mutable is needed because Load changes the captured record, which each case owns as its own
    // copy.
    return [record](const uint8_t* in, uint8_t* out) mutable {
      record.Load(in);
      record.Store(out);
    };
  };
  const Case cases[] = {
      {"citation title", 146, 9, 80, via(CitationRecord{})},
      {"citation volume", 146, 105, 10, via(CitationRecord{})},
      {"continuation text", 146, 9, 80, via(ContinuationRecord{})},
      {"author name", 33, 7, 25, via(AuthorRecord{})},
      {"key phrase", 26, 7, 18, via(KeyRecord{})},
      {"journal abbreviation", 69, 7, 20, via(JournalRecord{})},
      {"journal full name", 69, 28, 40, via(JournalRecord{})},
      {"subject name", 46, 6, 15, via(SubjectRecord{})},
      {"database name", 15, 4, 8, via(DatabaseListRecord{})},
      {"database drive", 15, 13, 1, via(DatabaseListRecord{})},
      {"title line 3", 243, 162, 80, via(TitleLines{})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    std::vector<uint8_t> in(c.length, 0);
    // The length byte claims 255 characters while the loop fills only as many as the field holds.
    // An author name must come back with length 25 and its 25 letters unchanged.
    in[c.offset] = 0xFF;
    for (int i = 1; i <= c.max; ++i) in[c.offset + i] = static_cast<uint8_t>('a' + i % 26);
    std::vector<uint8_t> out(c.length, 0xEE);
    c.round_trip(in.data(), out.data());
    std::vector<uint8_t> expected = in;
    expected[c.offset] = static_cast<uint8_t>(c.max);
    ExpectSameBytes(out, expected);
  }
}

TEST(RecordLayouts, StringsAreCutWhenAssigned) {
  CitationRecord r;
  r.title = std::string(100, 'x');
  r.volume = "Vol 123 Suppl 4";
  std::vector<uint8_t> out(146, 0);
  r.Store(out.data());
  // The length byte at 9 and the characters at 10 to 89 fill the title field to its last byte.
  EXPECT_EQ(out[9], 80);
  EXPECT_EQ(out[89], 'x');
  EXPECT_EQ(out[90], 0);  // the next field is untouched
  EXPECT_EQ(out[105], 10);
  // The volume keeps the first 10 of its 15 characters.
  EXPECT_EQ(std::string(out.begin() + 106, out.begin() + 116), "Vol 123 Su");
}

TEST(RecordLayouts, MainCitationRecordTest) {
  struct Case {
    const char* what;
    std::vector<uint8_t> head;  // the first bytes of a 146-byte record
    bool main;
  };
  // A main record has 0 in all of its first five bytes, the kind and the back link. In a free
  // record the link to the next free one lies over bytes 0 to 3, low byte first, so 256 sets only
  // byte 1 and 65536 only byte 2. Testing the kind byte alone would take both for main records.
  const Case cases[] = {
      {"main record", {0, 0, 0, 0, 0, 7, 0, 0, 0}, true},
      {"title continuation", {2, 9, 0, 0, 0}, false},
      {"notes record", {3, 9, 0, 0, 0}, false},
      {"other-authors record", {4, 9, 0, 0, 0}, false},
      {"kind 0 with a back link", {0, 1, 0, 0, 0}, false},
      {"kind 0 with a high back-link byte", {0, 0, 0, 0, 1}, false},
      {"free record, end of chain", {0xFF, 0xFF, 0xFF, 0xFF, 0}, false},
      {"free record, next free 1", {1, 0, 0, 0, 0}, false},
      {"free record, next free 256", {0, 1, 0, 0, 0}, false},
      {"free record, next free 65536", {0, 0, 1, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> record(146, 0);
    std::copy(c.head.begin(), c.head.end(), record.begin());
    // The test on raw bytes and the one on a loaded record must agree, so both see every case.
    EXPECT_EQ(IsMainCitationRecord(record.data()), c.main);
    CitationRecord loaded;
    loaded.Load(record.data());
    EXPECT_EQ(IsMainCitationRecord(loaded), c.main);
  }
}

TEST(RecordLayouts, RecordInUseTest) {
  std::vector<uint8_t> record(33, 0);
  // Byte 4 lies behind the four-byte free link and must not affect the answer.
  record[4] = 1;
  EXPECT_TRUE(IsRecordInUse(record.data()));
  // Sets one byte of the link at a time, which catches a test that looks only at the low byte.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> freed(33, 0);
    freed[i] = 1;
    EXPECT_FALSE(IsRecordInUse(freed.data()));
  }
}

TEST(RecordLayouts, NotesText) {
  Notes n;
  EXPECT_TRUE(n.Empty());
  EXPECT_EQ(n.Text(), "");

  n.SetText("Reviewed in 1994.");
  EXPECT_FALSE(n.Empty());
  EXPECT_EQ(n.Text(), "Reviewed in 1994.");
  // The text has 17 characters at indexes 0 to 16, so 17 is the first end byte.
  EXPECT_EQ(n.bytes[17], 255);
  EXPECT_EQ(n.bytes[399], 255);

  n.SetText(std::string(450, 'z'));  // cut to 400, no end byte left
  // With no end byte in the array, Text has to stop at the 400th byte by itself.
  EXPECT_EQ(n.Text(), std::string(400, 'z'));

  n.SetText("short");  // a shorter text clears what the longer one left
  EXPECT_EQ(n.Text(), "short");
  EXPECT_EQ(n.bytes[5], 255);
  EXPECT_EQ(n.bytes[399], 255);

  // The literal is split because c and d are hex digits and would otherwise be read as part of the
  // \xFF escape. The 0xFF byte counts as the end mark, so "cd" is lost.
  n.SetText(
      std::string("ab\xFF"
                  "cd"));
  EXPECT_EQ(n.Text(), "ab");
}

}  // namespace
}  // namespace catalog
