// Delete a Database (utilities menu item 6): removes one entry from the
// catalog DBList after a confirmation, and DBList itself when its last entry
// goes. The database's own files stay on the disk.
#pragma once

namespace quillutil {

void DeleteDatabase();

}  // namespace quillutil
