/*
 * Lets the user choose a catalogued database and brings it into use. PickDatabase goes through the
 * catalog check, the grid, the file lock, the change log, the UseDB file and the file groups in
 * that order, and a step that fails after the lock undoes the steps before it. It returns nothing:
 * the caller learns the outcome from whether UseDB exists. The functions before it supply the grid
 * and the questions, and the retry questions repeat their step until it works or the answer is
 * "N".
 */
#include "core/shell/database_pick.h"

#include <string>

#include "core/catalog/database.h"
#include "core/platform/dos_names.h"
#include "core/platform/keyboard.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/store/data_file.h"
#include "core/store/store_state.h"

namespace shell {

namespace {

using catalog::DatabaseListRecord;
using catalog::FileGroup;

// The text serves both as a line of the question window and as the start of the failure message,
// so it has to read well in both. A group without a case of its own gets the citation text.
std::string_view GroupQuestionText(FileGroup g) {
  switch (g) {
    case FileGroup::kAuthors:
      return "The Author and Index Files";
    case FileGroup::kJournals:
      return "The Journal and Index Files";
    case FileGroup::kKeywords:
      return "The Key and Index Files";
    case FileGroup::kSubjects:
      return "The Subject and Index Files";
    default:
      break;
  }
  return "The Citation and Index Files";
}

// The window of a missing group: "Y" or "N".
bool AskCreateGroup(FileGroup g) {
  int normal = screen::Attr().normal;
  screen::OpenWindow(7, 22, 9, 35, normal, normal, 3);
  screen::WriteCentred(9, 40, 40, normal, GroupQuestionText(g));
  screen::WriteCentred(11, 40, 40, normal, "are not on the disk.");
  screen::WriteCentred(13, 40, 40, normal, "Do you want to create them ? ");
  bool yes = false;
  for (;;) {
    platform::KeyEvent k = platform::ReadKey();
    // An extended key becomes 0, so its character byte can never pass for Y or N and it gets the
    // beep instead. Small letters are raised first: 'y' is 121 - 97 + 65 = 89, which is 'Y'.
    uint8_t c = k.extended ? 0 : k.ch;
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if (c == 'Y' || c == 'N') {
      yes = c == 'Y';
      break;
    }
    screen::Beep();
  }
  screen::CloseWindow();
  return yes;
}

// Opens one group, asking to make it when files are missing; false after "N"
// or when it could not be opened (the user has been told).
bool OpenGroupAsking(const DatabaseListRecord& db, FileGroup g) {
  // The first attempt passes false so that missing files are reported rather than made; after a
  // "Y" the second attempt passes true to make them.
  catalog::GroupOpen found = catalog::OpenGroup(db, g, false);
  if (found == catalog::GroupOpen::kFilesMissing) {
    if (!AskCreateGroup(g)) return false;
    found = catalog::OpenGroup(db, g, true);
  }
  if (found == catalog::GroupOpen::kNotOpened) {
    screen::ShowMessage(12, std::string(GroupQuestionText(g)) + " could not be opened.  The database is not in use.");
    return false;
  }
  return true;
}

}  // namespace

bool OpenCatalogWithRetry() {
  for (;;) {
    // The file is opened just to see whether it can be, and closed at once; no handle is kept for
    // the caller. The outcome is read from State().ok, so it must be tested before another store
    // call.
    store::DataFile probe;
    store::OpenFile(probe, catalog::kCatalogFile, catalog::kCatalogRecordLength);
    if (store::State().ok) {
      store::CloseFile(probe);
      return true;
    }
    screen::Beep();
    std::string answer =
        screen::AskYesNo("The list of file names could not be opened.  Do you wish to try again?  (Y/N) ", 15, 40);
    if (answer == "N") return false;
  }
}

// The list must not be empty, because entry 0 is read as soon as the grid is drawn. The result is
// an index into the list as passed in, so the caller must not reorder it before using the index.
int ChooseFromCatalog(const std::vector<DatabaseListRecord>& listed, std::string_view title,
                      std::string_view key_hint) {
  int normal = screen::Attr().normal;
  std::vector<screen::FieldDescriptor> fields(listed.size());
  auto draw = [&] {
    screen::FillBox(1, 1, 25, 80, normal, ' ');
    for (const screen::FieldDescriptor& f : fields) screen::DrawField(f);
    screen::WriteCentred(2, 40, 40, normal, title);
  };
  for (size_t k = 0; k < listed.size(); ++k) {
    screen::FieldDescriptor& f = fields[k];
    // Four entries to a row, 18 columns and 2 rows apart. Entry k = 5 lands on row 8 + 2 * 1 = 10
    // and column 8 + 18 * 1 = 26.
    int row = 8 + 2 * static_cast<int>(k / 4), col = 8 + 18 * static_cast<int>(k % 4);
    f.label_row = f.input_row = static_cast<uint8_t>(row);
    f.label_col = f.input_col = static_cast<uint8_t>(col);
    f.label = listed[k].name.view();
    f.input_width = static_cast<uint8_t>(listed[k].name.size());
    f.flags = screen::kSelectionItem;
    f.options = screen::kShowValue;
  }
  draw();
  const screen::HelpLines help = {"", "Move to the desired database with the arrow keys and", "press <Enter>"};
  int current = 0, last = static_cast<int>(listed.size()) - 1;
  for (;;) {
    // InputField works on a copy that is renewed on each pass, so nothing typed on an item can
    // change the catalog entry.
    std::string value = listed[current].name.str();
    screen::Key key = screen::InputField(value, fields[current], key_hint, help, screen::kGeneralText);
    if (key == screen::kEnterKey) return current;
    if (key == screen::ExtendedKey(platform::scan::kF1) || key == screen::kEscKey) return -1;
    // Arrow keys move within 0 to last; a key that is neither extended nor handled above leaves
    // the same item current.
    if (key.extended) screen::NextField(key, current, 0, last);
  }
}

bool WriteUseDbAsking(const DatabaseListRecord& rec) {
  for (;;) {
    if (catalog::WriteUseDb(rec)) return true;
    screen::Beep();
    std::string answer =
        screen::AskYesNo("I couldn't create the database-in-use file.  Do you wish to try again?  (Y/N) ", 15, 40);
    if (answer == "N") return false;
  }
}

void PickDatabase() {
  if (!catalog::FileExists(catalog::kCatalogFile)) {
    screen::ShowMessage(12, "Please use the 'Make a New Database' option  before this option.");
    return;
  }
  if (!OpenCatalogWithRetry()) return;
  std::vector<DatabaseListRecord> listed = catalog::PickableCatalog();
  if (listed.empty()) {
    screen::ShowMessage(12, "Please use the 'Make a New Database' option  before this option.");
    return;
  }
  int chosen = ChooseFromCatalog(listed, "Select Database", "<Esc> to exit  F1 Main Menu");
  if (chosen < 0) return;

  // A reference into listed, which lives until this function returns; Db().in_use below receives
  // its own copy.
  const DatabaseListRecord& rec = listed[chosen];
  // The lock comes before the log and UseDB, so a database held by another program is refused
  // before anything of it is opened here.
  if (!catalog::LockDatabaseFiles(rec)) {
    screen::ShowMessage(12, "This database is in use by another program.  Please pick it again later.");
    return;
  }
  store::LogOpen log = catalog::OpenDatabaseLog(rec);
  // A log that was set aside is reported, but the pick goes on.
  if (log.set_aside) screen::ShowMessage(12, log.message);
  if (!WriteUseDbAsking(rec)) {
    // Without UseDB no module may use the database: open nothing.
    store::CloseChangeLog();
    catalog::UnlockDatabaseFiles();
    return;
  }
  catalog::Db().in_use = rec;
  // If a group fails, the groups opened before it are closed as well. UseDB is deleted first and
  // the lock is released last, so the files are not given up to other programs while they are
  // still open here.
  for (FileGroup g : catalog::kGroupOpenOrder) {
    if (!OpenGroupAsking(rec, g)) {
      platform::DosDeleteFile(catalog::kInUseFile);
      catalog::CloseOpenGroups();
      store::CloseChangeLog();
      catalog::UnlockDatabaseFiles();
      return;
    }
  }
}

}  // namespace shell
