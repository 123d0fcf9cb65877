// The program's attributes: the colours every screen draws in and the data
// drive.
//
// One instance per program run, owned by the shell: it copies the normal,
// highlight and selection attributes and the data drive from the ControlRecord
// at start-up; modules read them from here. ResetAttributes() gives a fresh run the defaults
// below (the monochrome colours), which the shell then overwrites.
#pragma once

#include <cstdint>

#include "core/platform/pstring.h"

namespace screen {

struct Attributes {
  int16_t normal = 7;               // ordinary text
  int16_t highlight = 112;          // headings, warnings, the field being edited, the menu's current item
  int16_t selection = 112;          // selected items and list notes
  platform::PString<2> data_drive;  // drive letter + ":"
};

Attributes& Attr();
void ResetAttributes();

}  // namespace screen
