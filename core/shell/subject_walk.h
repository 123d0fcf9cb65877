// The subject list windows and the walk through the tree shared by Subject
// Entry and Citation Entry.
//
// Level 1 is listed in the order of .SNX (keys below "1" are never listed); a
// deeper level is the sibling chain from its parent's first child.
// SubjectList shows one level in a window whose column follows the level and
// leaves it open; SelectLine moves the highlight bar over its lines. WalkTree
// runs the level loop: Enter (or Right) goes down into a sub-level, Esc (or
// Left) back up, F1 closes every window of the walk and ends it for the menu;
// the other command keys are handed to the screen's own handler. A level below the tenth is never entered. Chains are
// followed with a guard against loops, so a damaged file cannot make a list run forever.
//
// Requires: the database in use open (Db()), the page stack allocated, the
// screen set up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/catalog/record_layouts.h"
#include "core/catalog/subject_tree.h"
#include "core/platform/pstring.h"
#include "core/screen/keys.h"

namespace shell {

using catalog::kMaxSubjectLevels;

inline constexpr int kListFirstRow = 2;
inline constexpr int kListLastRow = 19;
inline constexpr int kListWidth = 22;
inline constexpr int kListHeight = 23;

// Which command keys a list accepts: Subject Entry's (with F7) or Citation
// Entry's (without it).
enum class ListKeys { kSubjectEntry, kCitationEntry };

// Where a walk is: per level 1 to 10 the heading opened to reach it, the
// level's first subject and the line last selected in its list (0 = none);
// with shared_line set (Citation Entry) one remembered line serves every
// level. windows counts the list windows the walk has open.
struct LevelPath {
  std::array<platform::PString<15>, kMaxSubjectLevels + 1> heading;  // [1] to [10]
  std::array<int32_t, kMaxSubjectLevels + 1> start{};
  std::array<int, kMaxSubjectLevels + 1> line{};
  bool shared_line = false;
  int windows = 0;

  int& Line(int level) { return shared_line ? line[0] : line[level]; }
};

// A subject picked from a list, or none.
struct SubjectPick {
  bool found = false;
  bool empty_level = false;  // level 1 holds no listable subject (nothing was shown)
  catalog::SubjectRecord subject;
  int32_t number = 0;
  screen::Key key;  // the key that ended the selection
};

// The left column of a level's list window.
int ListWindowLeft(int level);

// Shows one level in a window (left open, counted in the path) and returns
// the subject of the selected line with the key that ended the selection.
// At level 1 start is not used. With no line to show at a deeper level it
// says so, closes the window and returns no subject; with none at level 1 it
// opens no window and returns empty_level.
SubjectPick SubjectList(int level, int32_t start, std::string_view heading, LevelPath& path, ListKeys keys);

// Moves the highlight over lines first..last of the list window at column
// left (width columns); returns the key that ended it. *line is the line to
// start on and the line selected at the end.
screen::Key SelectLine(int level, int first, int last, int left, int width, int* line, ListKeys keys);

// What a screen's command handler tells the walk.
enum class WalkStep {
  kShowAgain,  // show the current level again
  kGoUp,       // the level is gone (its only subject deleted): back one level
  kGoDown,     // enter the sub-level of the picked subject (read again from the file)
  kToMenu,     // F1 in a screen the handler opened: end the walk for the menu
};

struct TreeWalk {
  LevelPath path;
  int level = 1;
  int32_t start = 0;
  platform::PString<15> heading;
  // Subject Entry forgets the remembered line of level 1 when it comes back.
  bool forget_top_line_on_return = false;
  ListKeys keys = ListKeys::kSubjectEntry;
  // Level 1 holds no subject: return true to show it again (a subject was
  // added), false to leave the walk.
  std::function<bool(TreeWalk&)> on_empty;
  // A command key other than Enter, Esc, Left, Right and F1 on a subject.
  std::function<WalkStep(TreeWalk&, SubjectPick&)> on_command;
};

// Runs the level loop from the walk's current level until Esc at level 1 or
// an empty level 1 the handler leaves (kBack), or F1 or a handler's kToMenu
// (kToMenu); every list window it opened is closed at the end.
screen::ScreenEnd WalkTree(TreeWalk& walk);

// Closes the list windows of the walk above `level` and makes it current.
void GoUpTo(TreeWalk& walk, int level);

// The message shown wherever an eleventh level would be entered or made.
inline constexpr std::string_view kNoEleventhLevel =
    "The subject tree has at most ten levels.  No sub-level can be made below this one";

}  // namespace shell
