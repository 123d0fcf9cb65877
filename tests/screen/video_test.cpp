/*
 * Checks the routines that write, save and restore screen cells, and those that set the cursor
 * shape and recognise the display adapter. Video memory is a flat array of 160 bytes for each row,
 * a character and then its attribute for each cell, so the tests index saved copies with (row - 1)
 * * 160 + (column - 1) * 2. The cursor and adapter tests put values into the BIOS data, call the
 * routine and compare what it stored.
 */
#include "core/screen/video.h"

#include "core/platform/machine.h"
#include "tests/screen/screen_fixture.h"

namespace {

using platform::CellAttr;
using platform::CellChar;
using screen_test::ScreenTest;

TEST_F(ScreenTest, NegativeAttributeWritesCharactersOnly) {
  screen::FillBox(5, 1, 1, 80, 0x1E, '.');
  screen::WriteAt(5, 10, -1, "abc");
  EXPECT_EQ(Text(5, 9, 5), ".abc.");
  for (int c = 9; c <= 13; ++c) EXPECT_EQ(CellAttr(5, c), 0x1E) << "column " << c;

  screen::WriteAt(6, 10, 0x70, "abc");
  EXPECT_EQ(CellAttr(6, 10), 0x70);

  // A negative attribute leaves the colours alone here too, whatever its value.
  screen::SetBoxAttribute(5, 1, 1, 80, -5);
  EXPECT_EQ(CellAttr(5, 1), 0x1E);
  // The box starts at column 2 and is 3 wide, so 2 to 4 change and the cells on both sides must
  // not.
  screen::SetBoxAttribute(5, 2, 1, 3, 0x4F);
  EXPECT_EQ(CellAttr(5, 1), 0x1E);
  EXPECT_EQ(CellAttr(5, 2), 0x4F);
  EXPECT_EQ(CellAttr(5, 4), 0x4F);
  EXPECT_EQ(CellAttr(5, 5), 0x1E);
  EXPECT_EQ(CellChar(5, 2), '.');
}

TEST_F(ScreenTest, WritesAreClippedToTheScreen) {
  Pattern();
  // The pattern differs between neighbouring cells, so a write that spills over shows up against
  // this copy.
  std::vector<uint8_t> before = platform::M().video;
  screen::WriteAt(3, 78, 0x70, "abcdef");
  EXPECT_EQ(Text(3, 78, 3), "abc");
  EXPECT_EQ(CellChar(4, 1), before[3 * 160]) << "must not wrap onto the next row";
  screen::WriteAt(0, 1, 0x70, "xyz");
  screen::WriteAt(26, 1, 0x70, "xyz");
  // x, y and z fall on columns -2, -1 and 0 and are dropped; w lands on column 1.
  screen::WriteAt(25, -2, 0x70, "xyzw");
  EXPECT_EQ(Text(25, 1, 1), "w");
  // Of the 5 x 5 box only rows 24 and 25 and columns 79 and 80 are on the screen.
  screen::FillBox(24, 79, 5, 5, 0x70, '#');
  EXPECT_EQ(Text(24, 79, 2), "##");
  EXPECT_EQ(Text(25, 79, 2), "##");
  EXPECT_EQ(CellChar(24, 78), before[23 * 160 + 77 * 2]);
  // A hundred characters overhang the row at both ends, and neither end may reach row 9 or row 11.
  screen::WriteCentred(10, 40, 40, 0x70, std::string(100, '*'));
  EXPECT_EQ(platform::RowText(10), std::string(80, '*'));
  EXPECT_EQ(CellChar(9, 80), before[8 * 160 + 79 * 2]);
  EXPECT_EQ(CellChar(11, 1), before[10 * 160]);
}

TEST_F(ScreenTest, WriteCentredPlacesTextByTheFormula) {
  screen::WriteCentred(2, 40, 40, 7, "abcd");  // (40 + 40 - 1 - 4) div 2 + 1 = 38
  EXPECT_EQ(Text(2, 37, 6), " abcd ");
  screen::WriteCentred(3, 1, 80, 7, "abc");  // (1 + 80 - 1 - 3) div 2 + 1 = 39
  EXPECT_EQ(Text(3, 39, 3), "abc");
  screen::WriteCentred(4, 11, 20, 7, "");
  EXPECT_EQ(platform::RowText(4), std::string(80, ' '));
}

TEST_F(ScreenTest, SaveAndRestoreBoxRoundTrip) {
  Pattern();
  std::vector<uint8_t> before = platform::M().video;
  std::vector<uint8_t> buffer;
  screen::SaveBox(3, 5, 4, 10, buffer);
  // 4 rows of 10 cells with 2 bytes each.
  ASSERT_EQ(buffer.size(), 80u);
  EXPECT_EQ(buffer[0], CellChar(3, 5));
  EXPECT_EQ(buffer[1], CellAttr(3, 5));
  // Byte 40 begins the third saved row, so the buffer packs the rows without the screen's 160-byte
  // step.
  EXPECT_EQ(buffer[2 * 10 * 2], CellChar(5, 5)) << "rows follow each other";
  // Overwriting the whole screen makes sure that the cells checked below come from the buffer.
  screen::FillBox(1, 1, 25, 80, 0x11, ' ');
  screen::RestoreBox(3, 5, 4, 10, buffer);
  for (int r = 3; r <= 6; ++r)
    for (int c = 5; c <= 14; ++c) {
      EXPECT_EQ(CellChar(r, c), before[(r - 1) * 160 + (c - 1) * 2]);
      EXPECT_EQ(CellAttr(r, c), before[(r - 1) * 160 + (c - 1) * 2 + 1]);
    }
  EXPECT_EQ(CellAttr(2, 5), 0x11);
  EXPECT_EQ(CellAttr(3, 15), 0x11);
}

TEST_F(ScreenTest, ReadScreenAttributeTakesColumnThenRow) {
  platform::PutCell(3, 20, 'x', 0x5A);
  EXPECT_EQ(screen::ReadScreenAttribute(20, 3), 0x5A);
  // This reads row 20, column 3, which still has the starting colour.
  EXPECT_EQ(screen::ReadScreenAttribute(3, 20), 7);
}

TEST_F(ScreenTest, CursorTypeBits) {
  struct Case {
    uint16_t before, hidden, shown;
  };
  // Hiding sets bit 0x2000 and clears 0x4000, so 0x4607 becomes 0x2607; showing clears both.
  // Hiding a hidden cursor changes nothing.
  for (Case c : {Case{0x0607, 0x2607, 0x0607}, Case{0x4607, 0x2607, 0x0607}, Case{0x0B0C, 0x2B0C, 0x0B0C},
                 Case{0x2607, 0x2607, 0x0607}}) {
    platform::M().bios.cursor_type = c.before;
    screen::HideCursor();
    EXPECT_EQ(platform::M().bios.cursor_type, c.hidden) << std::hex << c.before;
    EXPECT_TRUE(platform::CursorHidden());
    screen::ShowCursor();
    EXPECT_EQ(platform::M().bios.cursor_type, c.shown) << std::hex << c.before;
    EXPECT_FALSE(platform::CursorHidden());
  }
}

TEST_F(ScreenTest, CursorTypeCorrection) {
  struct Case {
    uint8_t mode;
    uint16_t before, after;
  };
  // In mode 7, 0x0607 becomes 0x0B0C. 0x0067 becomes 0x0607 in both modes, and in mode 7 the same
  // call does not correct it further.
  for (Case c : {Case{7, 0x0607, 0x0B0C}, Case{3, 0x0607, 0x0607}, Case{3, 0x0067, 0x0607}, Case{7, 0x0067, 0x0607},
                 Case{7, 0x0B0C, 0x0B0C}}) {
    platform::M().bios.video_mode = c.mode;
    platform::M().bios.cursor_type = c.before;
    screen::CorrectCursorType();
    EXPECT_EQ(platform::M().bios.cursor_type, c.after) << "mode " << int(c.mode) << " type " << std::hex << c.before;
  }
}

TEST_F(ScreenTest, AdapterDetection) {
  struct Case {
    const char* name;
    uint8_t mode, ega_rows, model;
    uint16_t equipment;
    bool ega;
    uint16_t segment, attribute_segment;
    uint8_t rows;
    bool snow;
  };
  // With an EGA the row count is ega_rows + 1, so 49 gives 50; without one it is 25. Mode 7
  // selects segment 0xB000 for video, while the attribute segment follows the equipment word,
  // which is why the last row has two different segments.
  const Case cases[] = {
      {"VGA colour", 3, 24, 0xFC, 0x0020, true, 0xB800, 0xB800, 25, false},
      {"VGA 50 rows", 3, 49, 0xFC, 0x0020, true, 0xB800, 0xB800, 50, false},
      {"CGA colour", 3, 0, 0xFF, 0x0020, false, 0xB800, 0xB800, 25, true},
      {"CGA 40 columns", 1, 0, 0xFF, 0x0020, false, 0xB800, 0xB800, 25, false},
      {"PCjr", 3, 0, 0xFD, 0x0020, false, 0xB800, 0xB800, 25, false},
      {"MDA", 7, 0, 0xFF, 0x0030, false, 0xB000, 0xB000, 25, false},
      {"mono mode, colour equipment", 7, 24, 0xFC, 0x0020, true, 0xB000, 0xB800, 25, false},
  };
  for (const Case& c : cases) {
    // Each case sets all the BIOS values that vary, so none carries over to the next.
    platform::BiosData& bios = platform::M().bios;
    bios.video_mode = c.mode;
    bios.ega_rows = c.ega_rows;
    bios.model_byte = c.model;
    bios.equipment = c.equipment;
    bios.ega_present = c.ega;
    bios.columns = c.mode == 1 ? 40 : 80;
    screen::DetectAdapter();
    const screen::ScreenState& s = screen::Screen();
    EXPECT_EQ(s.video_segment, c.segment) << c.name;
    EXPECT_EQ(s.attribute_segment, c.attribute_segment) << c.name;
    EXPECT_EQ(s.rows, c.rows) << c.name;
    EXPECT_EQ(s.columns, bios.columns) << c.name;
    EXPECT_EQ(s.snow_avoidance, c.snow) << c.name;
  }
}

}  // namespace
