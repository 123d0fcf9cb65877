// The subject selection of the Extended Search and the SubjectHeadList.
//
// The user walks the subject tree one level per window (level 1 in the order
// of the subject name index from the first key not less than "1", deeper
// levels along the sibling chains) and picks a subject with F10; a subject
// with sub-topics is picked only after the user agrees to search at that
// level. The SubjectHeadList then holds the first citation of the picked
// subject and of every subject below it, depth first, each subject before its
// sub-level and the sub-level before the next sibling.
//
// Requires: the database in use open, the page stack allocated.
#pragma once

#include <cstdint>

#include "core/query/search_criteria.h"
#include "core/screen/keys.h"

namespace search {

inline constexpr int kMaxSubjectLevels = 10;

// Runs the selection. Returns F10 (a subject was picked and heads is built),
// F1, or Esc (nothing picked).
screen::Key SelectSubjects(SubjectHeadList& heads);

// Builds the list for subject s and its whole subtree (not its siblings).
void BuildSubjectHeadList(int32_t s, SubjectHeadList& heads);

// The window column of a level: ((level - 1) * 10 + 1) mod 80, or 1 when the
// window would reach beyond column 78.
int SubjectWindowColumn(int level);

}  // namespace search
