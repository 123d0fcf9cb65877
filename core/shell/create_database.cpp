/*
 * Runs the form that asks for a database name and a drive letter and has the catalog file the
 * result. The inner loop of MakeNewDatabase edits the two fields until the user leaves or files;
 * the outer loop then starts again with an empty form, whether or not the filing succeeded.
 * FileTheForm passes the record to AddDatabase and turns its result into a message. Esc or F1 ends
 * the form without filing.
 */
#include "core/shell/create_database.h"

#include <string>

#include "core/catalog/add_database.h"
#include "core/catalog/database.h"
#include "core/platform/dos_names.h"
#include "core/platform/keyboard.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/store/store_state.h"

namespace shell {

using catalog::DatabaseListRecord;

namespace {

constexpr int kNameField = 0, kDriveField = 1;

// Label and input share a row, and the caller works out the input column: "Database Name: " has 15
// characters from column 22, so its input starts at 37. A longer label needs a new input column.
screen::FieldDescriptor MakeField(int label_row, int label_col, std::string_view label, int input_col, int width) {
  screen::FieldDescriptor f;
  f.label_row = f.input_row = static_cast<uint8_t>(label_row);
  f.label_col = static_cast<uint8_t>(label_col);
  f.label = label;
  f.input_col = static_cast<uint8_t>(input_col);
  f.input_width = static_cast<uint8_t>(width);
  f.flags = screen::kRequiredField;
  f.options = screen::kUpperCase | screen::kShowValue;
  return f;
}

void FileTheForm(const DatabaseListRecord& rec) {
  std::string drive = rec.drive.str();
  // The request for a data disk is passed in as a callback, because the moment for it lies inside
  // AddDatabase, before the files are made. For drives other than A and B it does nothing.
  auto before_files = [&] {
    if (drive == "A" || drive == "B") screen::ShowMessage(14, "Place a formatted data disk in drive " + drive);
  };
  switch (catalog::AddDatabase(rec, before_files)) {
    case catalog::AddDatabaseResult::kCatalogUnreadable:
      screen::ShowMessage(14, "The list of file names could not be opened.");
      break;
    case catalog::AddDatabaseResult::kCatalogFull:
      screen::ShowMessage(14,
                          "The maximum number of databases already exist.  You can not add another one on this disk.");
      break;
    case catalog::AddDatabaseResult::kExists:
      screen::ShowMessage(14, "This database already exists.  Please enter another name.");
      break;
    case catalog::AddDatabaseResult::kFilesFailed:
      screen::ShowMessage(
          14, "The database files could not be created on drive " + drive + ".  The database was not added.");
      break;
    case catalog::AddDatabaseResult::kAdded:
      screen::ShowMessage(14, "Datafiles created successfully");
      break;
  }
}

}  // namespace

void MakeNewDatabase() {
  screen::FieldDescriptor fields[2] = {MakeField(10, 22, "Database Name: ", 37, 8),
                                       MakeField(12, 22, "Data Drive: ", 34, 1)};
  const screen::HelpLines help[2] = {{"", "Enter the file name of the new database", "Use up to 8 letters or numbers"},
                                     {"", "Enter the drive where this database will be stored", ""}};
  const std::string_view allowed[2] = {screen::kGeneralText, "ABCDE"};
  const char* const missing_text[2] = {"a name", "a drive letter"};
  int normal = screen::Attr().normal;
  for (;;) {
    // The assignment replaces the whole flag value, so other keyboard flags are dropped here too.
    // It is repeated for each new form.
    platform::M().bios.keyboard_flags = platform::kCapsLockFlag;
    screen::FillBox(1, 1, 25, 80, normal, ' ');
    for (const screen::FieldDescriptor& f : fields) screen::DrawField(f);
    screen::WriteCentred(2, 40, 40, normal, "Create Databases");
    // Declared inside the outer loop, so both fields are empty again after a filing attempt; a
    // name refused as existing has to be typed anew.
    std::string values[2];
    int current = kNameField;
    screen::Key key;
    bool leave = false, file = false;
    for (;;) {
      key = screen::InputField(values[current], fields[current], "<Esc> to exit  F1 Main Menu  F10 File", help[current],
                               allowed[current]);
      bool f10 = key == screen::ExtendedKey(platform::scan::kF10);
      bool down = key == screen::ExtendedKey(platform::scan::kDown);
      // Up counts as moving but not as forward. A filled field must therefore pass its check
      // before the cursor leaves it in either direction, while an empty field holds back Enter,
      // Down and F10 but lets Up through.
      bool moving = f10 || key == screen::kEnterKey || down || key == screen::ExtendedKey(platform::scan::kUp);
      bool forward = f10 || key == screen::kEnterKey || down;
      if (moving && !values[current].empty()) {
        // The name is checked as a file name. For the drive this tests just for a zero character;
        // the letters A to E are the allowed set handed to InputField above.
        bool valid = current == kNameField ? catalog::ValidNewDatabaseName(values[current]) : values[current][0] != 0;
        if (!valid) {
          screen::ShowMessage(12, "This is not a valid input");
          continue;
        }
      } else if (forward && values[current].empty()) {
        screen::ShowMessage(15,
                            std::string("Please enter ") + missing_text[current] + " before going to the next field");
        continue;
      }
      // The current field is known to be filled and valid by now, but the other may not be: F10 on
      // a filled drive with an empty name moves the cursor back to the name.
      if (f10) {
        // Both fields are required: report the first empty one.
        int empty = values[kNameField].empty() ? kNameField : (values[kDriveField].empty() ? kDriveField : -1);
        if (empty >= 0) {
          screen::ShowMessage(15,
                              std::string("Please enter ") + missing_text[empty] + " before going to the next field");
          current = empty;
          continue;
        }
        file = true;
        break;
      }
      if (key == screen::ExtendedKey(platform::scan::kF1) || key == screen::kEscKey) {
        leave = true;
        break;
      }
      // NextField changes current within the range from name to drive. A key that is neither
      // extended nor Enter leaves current alone, and the same field is edited again.
      if (key.extended || key == screen::kEnterKey) screen::NextField(key, current, kNameField, kDriveField);
    }
    if (leave) break;
    if (file) {
      // Both values are non-empty here, since F10 is the one key that sets file and it passes the
      // checks above first.
      DatabaseListRecord rec;
      rec.name = values[kNameField];
      rec.drive = values[kDriveField].substr(0, 1);
      FileTheForm(rec);
    }
  }
  // A terminal can neither show nor clear Caps Lock: drop the flag on leaving.
  platform::M().bios.keyboard_flags = 0;
}

}  // namespace shell
