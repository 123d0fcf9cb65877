/*
 * Connects the main menu to the program's modules: Main hands the menu and RunModule to the shared
 * menu program, which gets the modules through that one function.
 */
#include "core/shell/create_database.h"
#include "core/shell/program_menus.h"
#include "core/shell/program_startup.h"
#include "quillery/citations/citation_entry.h"
#include "quillery/import/import_run.h"
#include "quillery/quillery.h"
#include "quillery/search/extended_search.h"
#include "quillery/search/format_generator.h"
#include "quillery/subjects/subject_entry.h"

namespace quillery {

namespace {

// The item is the menu's character, not a number, so the cases compare with '2' to '7'. Another
// character, '1' for example, does nothing.
void RunModule(char item) {
  switch (item) {
    case '2':
      subjects::SubjectEntry();
      break;
    case '3':
      citations::CitationEntry();
      break;
    case '4':
      search::ExtendedSearch();
      break;
    case '5':
      medline::ImportFromGratefulMed();
      break;
    case '6':
      shell::MakeNewDatabase();
      break;
    case '7':
      search::GenerateFormat();
      break;
    default:
      break;  // the modules of the other items are not built yet
  }
}

}  // namespace

int Main() { return shell::RunMenuProgram(shell::ProgramKind::kQuillery, shell::MainMenu(), RunModule); }

}  // namespace quillery
