// The colours of CONTROL on the screen: reading the file with the message for
// a missing one, and applying the record at start-up.
#pragma once

#include "core/catalog/control_file.h"

namespace shell {

// Reads CONTROL into the record; false when the file was missing (the message
// that asks for the colour setup has been shown) or could not be read (a
// run-time error was reported).
bool ReadControlOrTell(catalog::ControlRecord& record);

// Applies the record at start-up: console colours, window stack, the three
// attributes and the data drive. Without a CONTROL file the monochrome
// attributes (7, 112, 112) are used in memory, since highlight 0 would make
// the current menu item and every edited field invisible.
void ApplyControl(const catalog::ControlRecord& record, bool file_found);

}  // namespace shell
