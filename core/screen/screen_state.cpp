/*
 * Keeps the one screen state of the program and fills it from the BIOS values of the machine. A
 * reset replaces the whole state first and detects afterwards, so the detected values land in the
 * fresh one.
 */
#include "core/screen/screen_state.h"

#include "core/platform/machine.h"

namespace screen {

namespace {
ScreenState g_screen;

constexpr uint8_t kMonoMode = 7;
constexpr uint8_t kPcJrModel = 0xFD;
constexpr uint16_t kEquipmentVideoBits = 0x0030;  // bits 4 and 5: both set = monochrome adapter
}  // namespace

ScreenState& Screen() { return g_screen; }

void ResetScreen() {
  g_screen = ScreenState{};
  DetectAdapter();
}

void DetectAdapter() {
  const platform::BiosData& bios = platform::M().bios;
  ScreenState& s = g_screen;
  s.video_segment = bios.video_mode == kMonoMode ? kMonoSegment : kColourSegment;
  s.attribute_segment = (bios.equipment & kEquipmentVideoBits) == kEquipmentVideoBits ? kMonoSegment : kColourSegment;
  s.columns = bios.columns;
  // The EGA value is one less than the row count, so 24 gives 25 rows; without an EGA the count is
  // fixed.
  s.rows = bios.ega_present ? static_cast<uint8_t>(bios.ega_rows + 1) : 25;
  bool forty_columns = bios.video_mode == 0 || bios.video_mode == 1;
  s.snow_avoidance =
      bios.video_mode != kMonoMode && !forty_columns && bios.model_byte != kPcJrModel && !bios.ega_present;
}

void CorrectCursorType() {
  platform::BiosData& bios = platform::M().bios;
  // One call makes one step: 0067h becomes 0607h even in mode 7, not 0B0Ch.
  if (bios.cursor_type == 0x0607 && bios.video_mode == kMonoMode) {
    bios.cursor_type = 0x0B0C;
  } else if (bios.cursor_type == 0x0067) {
    bios.cursor_type = 0x0607;
  }
}

}  // namespace screen
