// The CONTROL file: the colours of all three programs and the data drive.
//
// CONTROL (and its copy Control.BAK) in the current directory is one 10-byte
// record without a header:
//   offset size type   meaning
//        0    1 byte   text colour 0..15
//        1    1 byte   background colour 0..15 (16 acts as black)
//        2    2 int16  normal attribute
//        4    2 int16  highlight attribute
//        6    2 int16  selection attribute
//        8    1 byte   background colour again (written, never read)
//        9    1 byte   drive letter of the data drive
// ReadControl fills the ControlRecord or, when the file is missing, sets only
// the normal attribute; the shell tells the user and applies the colours.
#pragma once

#include <cstdint>
#include <string_view>

namespace catalog {

inline constexpr std::string_view kControlFile = "CONTROL";
inline constexpr std::string_view kControlBackupFile = "Control.BAK";
inline constexpr int kControlRecordLength = 10;

namespace control_offset {
inline constexpr int kTextColour = 0;
inline constexpr int kBackground = 1;
inline constexpr int kNormal = 2;
inline constexpr int kHighlight = 4;
inline constexpr int kSelection = 6;
inline constexpr int kBackgroundAgain = 8;
inline constexpr int kDrive = 9;
}  // namespace control_offset

struct ControlRecord {
  uint8_t text_colour = 0;
  uint8_t background = 0;
  int16_t normal = 0;
  int16_t highlight = 0;
  int16_t selection = 0;
  uint8_t background_again = 0;
  uint8_t drive = 0;

  void Load(const uint8_t* in);
  void Store(uint8_t* out) const;
};

enum class ControlRead {
  kRead,
  kMissing,     // no CONTROL file: only record.normal is set (7)
  kUnreadable,  // CONTROL could not be read: a run-time error was reported
};

// Reads CONTROL into the record.
ControlRead ReadControl(ControlRecord& record);

// Writes CONTROL and Control.BAK; false when either write failed.
bool WriteControl(const ControlRecord& record);

}  // namespace catalog
