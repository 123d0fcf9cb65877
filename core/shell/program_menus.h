// The two menus of the shells, built together at start-up by quillery and
// quillutil: the main menu and the utilities menu.
#pragma once

#include "core/screen/menu.h"

namespace shell {

screen::MenuRecord MainMenu();
screen::MenuRecord UtilitiesMenu();

}  // namespace shell
