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
#include "core/store/data_file.h"
#include "core/store/store_state.h"

namespace quillutil {

namespace {

constexpr const char* kNothingToDelete = "There are no databases to delete";

}  // namespace

void DeleteDatabase() {
  catalog::ControlRecord control;
  bool found = catalog::ReadControl(control);
  catalog::ApplyControl(control, found);
  if (!catalog::FileExists(catalog::kCatalogFile)) {
    screen::ShowMessage(12, kNothingToDelete);
    return;
  }
  if (!catalog::OpenCatalogWithRetry()) return;
  store::DataFile list;
  store::OpenFile(list, catalog::kCatalogFile, catalog::kCatalogRecordLength);
  if (!store::State().ok) return;
  std::vector<catalog::DatabaseListRecord> entries;
  std::vector<int32_t> numbers;
  uint8_t buf[store::kMaxRecordLength + 16];
  for (int32_t n = 1; n < store::RecordCount(list) && static_cast<int>(entries.size()) < catalog::kMaxDatabases; ++n) {
    store::GetRec(list, n, buf);
    if (platform::le::GetI32(buf) != 0) continue;
    catalog::DatabaseListRecord rec;
    rec.Load(buf);
    entries.push_back(rec);
    numbers.push_back(n);
  }
  if (entries.empty()) {
    store::CloseFile(list);
    screen::ShowMessage(12, kNothingToDelete);
    return;
  }
  int chosen = catalog::ChooseFromCatalog(entries, "Delete Database Utility", "<Esc> to exit");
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
  if (deleted && entries.size() == 1) platform::DosDeleteFile(catalog::kCatalogFile);
  screen::ShowCursor();
  screen::FillBox(1, 1, 25, 80, screen::Attr().normal, ' ');
}

}  // namespace quillutil
