// The subject tree: reading and writing its records and its printout.
//
// Subjects form a tree of at most ten levels (layout in record_layouts.h).
// Level 1 is in the order of .SNX (name keys of level-1 subjects only); a
// deeper level is the sibling chain from its parent's first child.
// PrintSubjects writes the whole tree or a branch to the printer, depth first,
// indented by level, and ends with a form feed.
//
// Subject record numbers are 32-bit throughout. Chains are followed with a
// guard against loops, so a damaged file cannot make a printout run forever.
//
// Requires: the database in use open (Db()), the page stack allocated.
#pragma once

#include <cstdint>

#include "core/catalog/record_layouts.h"

namespace catalog {

inline constexpr int kMaxSubjectLevels = 10;

// Reads and writes subject records of the database in use.
SubjectRecord ReadSubject(int32_t n);
void WriteSubject(int32_t n, const SubjectRecord& subject);
// True when n names a subject record in use (in range, first word 0).
bool SubjectInUse(int32_t n);

// The first subject of the level that subject n belongs to, found by its
// previous-sibling links (at most as many steps as the file has records).
int32_t FirstOfLevel(int32_t n);

// Prints the whole tree (from level `level`, as the walk stands) or the
// branch of the highlighted subject h at `level`.
void PrintSubjects(bool entire, int level, const SubjectRecord& highlighted, int32_t h);

}  // namespace catalog
