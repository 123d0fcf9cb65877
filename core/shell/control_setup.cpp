/*
 * Takes the colour settings from CONTROL to the console, the window stack and the shared screen
 * attributes. ReadControlOrTell comes first, and its result is the file_found flag that
 * ApplyControl needs to choose between the stored attributes and the monochrome ones.
 */
#include "core/shell/control_setup.h"

#include <string>

#include "core/platform/console.h"
#include "core/screen/attributes.h"
#include "core/screen/windows.h"

namespace shell {

bool ReadControlOrTell(catalog::ControlRecord& record) {
  catalog::ControlRead read = catalog::ReadControl(record);
  if (read == catalog::ControlRead::kMissing) {
    platform::ConsoleClrScr();
    screen::ShowMessage(
        10, "The Control File is not on the disk  Please run the Palettor program  from the DOS Command line");
  }
  return read == catalog::ControlRead::kRead;
}

void ApplyControl(const catalog::ControlRecord& record, bool file_found) {
  // Background 16 is taken as 0. For the window attribute, text 7 on background 1 gives 7 + 16 =
  // 23; the mask 127 keeps the blink bit clear.
  int bg = record.background == 16 ? 0 : record.background;
  platform::ConsoleTextColor(record.text_colour);
  platform::ConsoleTextBackground(bg);
  screen::InitWindows((record.text_colour + 16 * bg) & 127, false);
  screen::Attributes& a = screen::Attr();
  if (file_found) {
    a.normal = record.normal;
    a.highlight = record.highlight;
    a.selection = record.selection;
  } else {
    a.normal = 7;
    a.highlight = 112;
    a.selection = 112;
  }
  std::string drive;
  // A zero drive byte leaves a bare ":", while 'C' gives "C:".
  if (record.drive) drive += static_cast<char>(record.drive);
  drive += ":";
  a.data_drive = drive;
}

}  // namespace shell
