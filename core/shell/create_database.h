// Make a New Database (menu item 6 of quillery): the Create Databases form,
// the catalog entry in DBList and the fourteen empty files of the database.
//
// The name is checked as a DOS file name, so typed text can never make a file
// outside the data drive's directory; a name is refused when any of its
// fourteen files already exists on the chosen drive. When a file cannot be
// made, the new catalog entry is removed again and the user is told.
#pragma once

namespace shell {

void MakeNewDatabase();

}  // namespace shell
