/*
 * Starts the store, the catalog and the screen in a fixed order, runs the menu loop and takes the
 * start-up back at the end. StartupState links the two ends: it remembers whether the open-file
 * limit was raised and whether this program owns the working directory. RunMenuProgram joins the
 * parts and turns a ProgramExit exception into the exit code and the choice of closing the
 * database.
 */
#include "core/shell/program_startup.h"

#include <sys/resource.h>

#include "core/catalog/database.h"
#include "core/platform/console.h"
#include "core/platform/dos_names.h"
#include "core/platform/keyboard.h"
#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/screen/attributes.h"
#include "core/screen/menu.h"
#include "core/screen/screen_state.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/control_setup.h"
#include "core/shell/database_pick.h"
#include "core/shell/fatal_report.h"
#include "core/store/data_file.h"
#include "core/store/error_report.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"

namespace shell {

using catalog::CloseDatabase;
using catalog::CloseOpenGroups;
using catalog::Db;
using catalog::UseDbExists;

namespace {

constexpr rlim_t kOpenFileLimit = 255;

struct StartupState {
  bool limit_raised = false;
  bool owns_directory = false;  // only then may the end of the run touch UseDB
  struct rlimit old_limit {};
};

StartupState& Startup() {
  static StartupState state;  // the limit to restore at the end of the run
  return state;
}

// Raises the soft limit to 255, or to the hard limit when that is lower: soft 64 with hard 128
// becomes 128, and soft 1024 is left alone. A failure is not reported; limit_raised then stays
// false and nothing is restored at the end.
void RaiseOpenFileLimit() {
  struct rlimit lim {};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= kOpenFileLimit) return;
  Startup().old_limit = lim;
  struct rlimit raised = lim;
  raised.rlim_cur = lim.rlim_max < kOpenFileLimit ? lim.rlim_max : kOpenFileLimit;
  if (setrlimit(RLIMIT_NOFILE, &raised) == 0) Startup().limit_raised = true;
}

}  // namespace

StartupResult StartProgram(ProgramKind kind) {
  StartupResult result;
  // Cleared before anything can fail, so that a run which never gets the lock cannot close a
  // database or touch UseDB in EndProgram.
  Startup().owns_directory = false;
  RaiseOpenFileLimit();
  store::ResetStore();
  store::InstallFatalReportHook(&ShowFatalReport);
  catalog::ResetDatabase();
  screen::ResetScreen();
  screen::ResetAttributes();
  store::InstallRuntimeErrorTrap(false);
  if (kind == ProgramKind::kQuillery) screen::CorrectCursorType();
  // The page stack is allocated and given back at once, so start-up ends without one; the menu
  // loop allocates it again after a successful pick.
  store::AllocatePageStack();
  store::ReleasePageStack();
  store::InstallSyncHook();
  if (kind != ProgramKind::kQuillconv) store::InstallRuntimeErrorTrap(true);
  // Until this lock is held, a UseDB found here may belong to a running program, so its deletion
  // has to wait until after it. CONTROL has not been read yet either, which is why the message
  // uses attribute 7.
  if (!catalog::LockWorkingDirectory()) {
    platform::ConsoleClrScr();
    screen::InitWindows(7, true);
    screen::ShowMessage(10,
                        "Another program of the Quillery System is running  in this directory.  "
                        "Please finish it first.");
    result.ok = false;
    return result;
  }
  Startup().owns_directory = true;
  result.control_found = ReadControlOrTell(result.control);
  ApplyControl(result.control, result.control_found);
  if (kind != ProgramKind::kQuillconv && UseDbExists()) platform::DosDeleteFile(catalog::kInUseFile);
  return result;
}

// The database and any open groups are closed while the directory is still locked, and the lock
// goes afterwards. With close_database false UseDB stays on the disk, and the next start of a menu
// program deletes it. Both flags are cleared, so a second call neither closes anything nor sets
// the limit again.
void EndProgram(bool close_database) {
  if (close_database && Startup().owns_directory) {
    if (UseDbExists()) CloseDatabase();
    CloseOpenGroups();  // groups of a pick that did not complete
  }
  Startup().owns_directory = false;
  catalog::UnlockWorkingDirectory();
  screen::ShowCursor();
  if (Startup().limit_raised) setrlimit(RLIMIT_NOFILE, &Startup().old_limit);
  Startup().limit_raised = false;
}

}  // namespace shell

namespace shell {

namespace {

void MenuLoop(const screen::MenuRecord& menu, MenuItemProcedure run_item) {
  for (;;) {
    // Read afresh on each pass, because an item may have changed the colours.
    int normal = screen::Attr().normal;
    screen::FillBox(1, 1, 25, 80, normal, ' ');
    screen::SetBoxAttribute(1, 1, 25, 80, normal);
    screen::HideCursor();
    if (UseDbExists()) screen::WriteAt(24, 1, normal, "Using: " + Db().in_use.name.str());
    screen::Key key = screen::RunMenu(menu);
    if (key.extended) continue;  // F1 and any other extended key redraw the menu
    int item = key.code;
    if (item == '1') {
      // PickDatabase expects no database in use, so the old one is closed first; leaving the pick
      // with Esc therefore ends with none in use.
      if (UseDbExists()) CloseDatabase();
      PickDatabase();
      // UseDB exists after the pick just when it succeeded, and the page stack is allocated once
      // the file has also been read back.
      if (UseDbExists() && catalog::ReadDatabaseInUse()) {
        store::AllocatePageStack();
      }
    } else if (item >= '2' && item <= '7') {
      run_item(static_cast<char>(item));
    } else if (item == '8' || item == screen::kEscKey) {
      return;
    }
  }
}

}  // namespace

int RunMenuProgram(ProgramKind kind, const screen::MenuRecord& menu, MenuItemProcedure run_item) {
  int code = 0;
  bool close = true;
  // ProgramExit can be thrown from start-up or from deep inside a menu item; catching it here lets
  // every such exit pass through EndProgram, with the exception deciding whether the database is
  // closed.
  try {
    StartupResult start = StartProgram(kind);
    if (!start.ok) {
      EndProgram(false);
      return 1;
    }
    MenuLoop(menu, run_item);
  } catch (const platform::ProgramExit& e) {
    code = e.code;
    close = e.close_database;
  }
  EndProgram(close);
  return code;
}

}  // namespace shell
