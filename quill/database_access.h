// How quill reaches a database of DBList: finding it by name, taking the
// locks, opening its five groups into the program-wide state, and closing
// everything at the end of the run; and the lookups its commands share
// (codes of authors, journals and keys by name or number, subjects by path).
//
// A writing command holds the working directory's lock and the database's
// lock exclusively, as a full-screen program holds them after a pick; a
// reading command holds the database's lock shared. What cannot be had is a
// CommandError with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog/code_table.h"
#include "core/catalog/record_layouts.h"
#include "core/query/search_criteria.h"

namespace quill {

enum class Access { kRead, kWrite };

// The catalog record named name (compared without regard to case).
catalog::DatabaseListRecord FindDatabase(const std::string& name);

// Takes the working directory's lock a writing command holds. Throws
// CommandError when another program has it.
void LockDirectoryForCommand();

// Takes the locks and opens the five groups of the database (the page stack
// allocated); the database is then catalog::Db()'s. Throws CommandError.
void OpenForCommand(const catalog::DatabaseListRecord& db, Access access);

// The end of the run: with write_back, the open groups are closed (their
// headers written); after a fatal store error nothing is written. The locks
// are released either way.
void CloseForCommand(bool write_back);

// The code of the entry named by text (UTF-8): a number is a code, anything
// else is looked up by its name key, as the search form does. A name longer
// than the table's records hold is cut to their width first, as the imports
// store it. 0 when none.
int16_t LookUpCode(catalog::CodeTableKind kind, std::string_view text);

// The subject at a path of names ("Neuro/Hippocampus", compared by name
// key); 0 when some part is missing. With make_missing the missing parts
// are made (a new level-1 subject in .SNX, a deeper one at the end of its
// parent's sub-level) and written.
int32_t FindSubjectPath(std::string_view path, bool make_missing);

// The first citations of subject s (subtree: and of every subject below it),
// in the order the Extended Search's subject selection gathers them.
search::SubjectHeadList SubjectHeads(int32_t s, bool subtree);

// Main citation records of the database in record order.
std::vector<int32_t> AllCitations();

}  // namespace quill
