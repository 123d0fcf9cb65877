#include "core/catalog/program_menus.h"
#include "core/catalog/program_startup.h"
#include "quillutil/quillutil.h"

namespace quillutil {

namespace {

void RunTool(char item) {
  switch (item) {
    default:
      break;  // the tools of items 2 to 7 are not built yet
  }
}

}  // namespace

int Main() { return catalog::RunMenuProgram(catalog::ProgramKind::kQuillutil, catalog::UtilitiesMenu(), RunTool); }

}  // namespace quillutil
