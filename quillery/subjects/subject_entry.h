// Subject Entry (main-menu item 2, and Citation Entry's F9): the walk through
// the subject tree with adding, adding a sub-level, renaming, deleting and
// printing subjects, and reclassifying citations one by one with an undo of
// the last move.
//
// Promises: a level-1 name is refused when its name key is already in .SNX;
// every write through a sibling link first checks the neighbour (in use, same
// level, linking back) and skips it otherwise, so a stale link never
// overwrites another subject; deleting a level-1 subject unlinks it from its
// level-1 neighbours as well; no sub-level is made below level 10. The undo
// store holds one move and is emptied whenever another command of the visit
// changes the tree, so an undo never writes old images over newer data.
// Every file touched is flushed after each change.
//
// Requires: the shell's start-up (screen, store, attributes); the database in
// use, which it tests through UseDB itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/catalog/record_layouts.h"
#include "core/catalog/subject_tree.h"
#include "core/shell/subject_walk.h"

namespace subjects {

// One move of reclassification as record images taken just before it.
struct UndoImage {
  int32_t number = 0;  // 0 = slot empty
  std::vector<uint8_t> bytes;
};

struct UndoStore {
  UndoImage moved, previous, next, target_last;  // .CIT
  UndoImage source, target;                      // .Sbj

  void Clear() { *this = UndoStore{}; }
};

// The screen, run by the shell for menu item 2.
screen::ScreenEnd SubjectEntry();

// The name prompt: returns the key that ended the editing (Enter 13, Esc 27,
// or another key of the line editor); name is edited in place.
screen::Key AskSubjectName(std::string_view title, std::string& name);

// Each returns true when it changed the tree.
bool AddSubject(const catalog::SubjectRecord* highlighted, int32_t h, int level);
bool AddSubLevel(catalog::SubjectRecord& highlighted, int32_t h, int level);
bool RenameSubject(catalog::SubjectRecord& highlighted, int32_t h, int level);
// How a deletion left the level.
enum class Deleted { kNo, kYes, kLevelEmpty };
Deleted DeleteSubject(catalog::SubjectRecord& highlighted, int32_t h, int level, shell::TreeWalk& walk);

void Reclassify(catalog::SubjectRecord& source, int32_t s, int level, const shell::TreeWalk& walk, UndoStore& undo);
void MoveCitation(catalog::CitationRecord& record, int32_t c, catalog::SubjectRecord& source, int32_t s,
                  catalog::SubjectRecord& target, int32_t t, UndoStore& undo);
// False (after its message) when there is nothing to undo.
bool UndoMove(UndoStore& undo);

}  // namespace subjects
