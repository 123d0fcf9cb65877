// The start-up and the orderly end shared by the three programs.
//
// StartProgram raises the open-file limit, installs the run-time error trap,
// sets up the screen, reads and applies CONTROL and the window stack; for
// quillery and quillutil it also locks the working directory for this program
// (a second program started there says so and ends before touching UseDB) and
// deletes a UseDB left by an earlier run. EndProgram closes the database in
// use (when the way out allows it), releases the lock and restores the limit.
#pragma once

#include "core/catalog/control_file.h"
#include "core/screen/menu.h"

namespace shell {

enum class ProgramKind { kQuillery, kQuillutil, kQuillconv };

struct StartupResult {
  bool ok = true;  // false: another program works in this directory
  catalog::ControlRecord control;
  bool control_found = false;
};

StartupResult StartProgram(ProgramKind kind);
// close_database: false after a fatal store error, which must write nothing back.
void EndProgram(bool close_database);

}  // namespace shell

namespace shell {

// The whole run of a menu program: start-up, the menu loop with item 1 (pick
// a database) and 8 / Esc (quit) handled here and items 2 to 7 passed to
// run_item, and the orderly end. Returns the exit code.
using MenuItemProcedure = void (*)(char item);
int RunMenuProgram(ProgramKind kind, const screen::MenuRecord& menu, MenuItemProcedure run_item);

}  // namespace shell
