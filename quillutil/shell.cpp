/*
 * Connects the utilities menu to the tools: Main gives the shared menu program the menu and
 * RunTool, which turns the chosen item's character into one tool call.
 */
#include "core/shell/program_menus.h"
#include "core/shell/program_startup.h"
#include "quillutil/code_tables.h"
#include "quillutil/colour_setup.h"
#include "quillutil/delete_database.h"
#include "quillutil/duplicates.h"
#include "quillutil/quillutil.h"

namespace quillutil {

namespace {

void RunTool(char item) {
  switch (item) {
    case '2':
      AuthorUtilities();
      break;
    case '3':
      JournalUtilities();
      break;
    case '4':
      KeywordUtilities();
      break;
    case '5':
      DeleteDuplicates();
      break;
    case '6':
      DeleteDatabase();
      break;
    case '7':
      ColourSetup();
      break;
    // Other characters, '1' among them, start no tool here.
    default:
      break;
  }
}

}  // namespace

int Main() { return shell::RunMenuProgram(shell::ProgramKind::kQuillutil, shell::UtilitiesMenu(), RunTool); }

}  // namespace quillutil
