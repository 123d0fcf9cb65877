// The code-table tools of the utilities menu (items 2, 3 and 4): one tool per
// table of the database in use (authors, journals, keys), each with a menu of
// add, edit, list, deactivate, reactivate and rebuild of the table's two index
// files. The three are one implementation over the variant tables of
// code_table_variants.h.
//
// Promises: entries are never deleted, only marked inactive; a new entry gets
// the first code from its data file's record count + 1 upward that the code
// index does not hold, never above 32767 (with none left, nothing is added);
// a name whose name key is in the name index already is refused before
// anything is written; the data file and both index files are flushed after
// every change and after every function. F1 leaves a tool for the utilities
// menu.
//
// Requires: the program's start-up done; a database picked (otherwise the tool
// says so and returns), its file groups open and the page stack allocated.
#pragma once

namespace quillutil {

void AuthorUtilities();
void JournalUtilities();
void KeywordUtilities();

}  // namespace quillutil
