/*
 * Lets the user pick one catalog entry and, after a Y, deletes its record. The control settings
 * are applied before the list is shown, then the catalog is opened and its entries are copied into
 * memory for the picker. The file stays open through the question, so the deletion goes to the
 * same open file, and it is closed before it may be removed as a whole.
 */
#include "quillutil/delete_database.h"

#include <string>
#include <vector>

#include "core/catalog/control_file.h"
#include "core/catalog/database.h"
#include "core/platform/dos_names.h"
#include "core/platform/le_bytes.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/control_setup.h"
#include "core/shell/database_pick.h"
#include "core/store/data_file.h"
#include "core/store/store_state.h"

namespace quillutil {

namespace {

constexpr const char* kNothingToDelete = "There are no databases to delete";

}  // namespace

void DeleteDatabase() {
  catalog::ControlRecord control;
  bool found = shell::ReadControlOrTell(control);
  shell::ApplyControl(control, found);
  if (!catalog::FileExists(catalog::kCatalogFile)) {
    screen::ShowMessage(12, kNothingToDelete);
    return;
  }
  if (!shell::OpenCatalogWithRetry()) return;
  store::DataFile list;
  store::OpenFile(list, catalog::kCatalogFile, catalog::kCatalogRecordLength);
  if (!store::State().ok) return;
  std::vector<catalog::DatabaseListRecord> entries;
  // Runs parallel to entries, so the picker's index also finds the record number: if the entries
  // sit in records 1 and 4, choosing index 1 deletes record 4.
  std::vector<int32_t> numbers;
  for (const catalog::CatalogEntry& e : catalog::CatalogEntries(list, catalog::kMaxDatabases)) {
    entries.push_back(e.record);
    numbers.push_back(e.number);
  }
  if (entries.empty()) {
    store::CloseFile(list);
    screen::ShowMessage(12, kNothingToDelete);
    return;
  }
  int chosen = shell::ChooseFromCatalog(entries, "Delete Database Utility", "<Esc> to exit");
  bool deleted = false;
  if (chosen >= 0) {
    int normal = screen::Attr().normal;
    screen::OpenQuestion(13, "Are you sure you want to?  (Y/N)");
    std::string answer;
    screen::EditLine("YN", answer, normal, 15, 43, 1, screen::kUpperCase | screen::kFinishWhenFull);
    screen::CloseWindow();
    if (answer == "Y") {
      store::DeleteRec(list, numbers[chosen]);
      deleted = true;
    }
  }
  store::CloseFile(list);
  // The entries were counted before the deletion, so 1 means the last one has just gone.
  if (deleted && entries.size() == 1) platform::DosDeleteFile(catalog::kCatalogFile);
  screen::ShowCursor();
  screen::FillBox(1, 1, 25, 80, screen::Attr().normal, ' ');
}

}  // namespace quillutil
