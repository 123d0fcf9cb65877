/*
 * Reads and writes subject records by number and prints them as an indented outline. The whole
 * tree starts from the index, one top subject at a time; a branch starts with the line of
 * ancestors above the chosen subject. Both then descend through Printer, whose set of printed
 * numbers is shared by the whole printout, so no record is followed twice.
 */
#include "core/catalog/subject_tree.h"

#include <set>
#include <vector>

#include "core/catalog/database.h"
#include "core/platform/printer.h"

namespace catalog {

namespace {

store::DataFile& Sbj() { return Db().files.sbj; }
store::IndexFile& Snx() { return Db().files.snx; }

}  // namespace

SubjectRecord ReadSubject(int32_t n) {
  std::array<uint8_t, kSubjectRecordLength> buf{};
  store::GetRec(Sbj(), n, buf.data());
  SubjectRecord s;
  s.Load(buf.data());
  return s;
}

void WriteSubject(int32_t n, const SubjectRecord& subject) {
  std::array<uint8_t, kSubjectRecordLength> buf{};
  subject.Store(buf.data());
  store::PutRec(Sbj(), n, buf.data());
}

bool SubjectInUse(int32_t n) {
  // Record 0 is the end mark of the links, so it never counts as in use; the range is tested
  // before the read.
  if (n <= 0 || n >= store::RecordCount(Sbj())) return false;
  std::array<uint8_t, kSubjectRecordLength> buf{};
  store::GetRec(Sbj(), n, buf.data());
  return IsRecordInUse(buf.data());
}

int32_t FirstOfLevel(int32_t n) {
  int32_t steps = store::RecordCount(Sbj());
  SubjectRecord s = ReadSubject(n);
  while (s.previous_sibling != 0 && steps-- > 0 && SubjectInUse(s.previous_sibling)) {
    n = s.previous_sibling;
    s = ReadSubject(n);
  }
  return n;
}

namespace {

struct Printer {
  std::set<int32_t> printed;  // guards against loops in a damaged file

  void PrintLine(int indent, const SubjectRecord& s) {
    // A level of 0 would give -3, which turns into a huge count in the string constructor.
    if (indent < 1) indent = 1;
    platform::PrinterWriteLn(std::string(indent, ' ') + s.name.str());
  }

  void Branch(int32_t x, int base, bool siblings) {
    int depth_guard = 0;
    while (x != 0 && SubjectInUse(x) && printed.insert(x).second && depth_guard++ < 100000) {
      SubjectRecord s = ReadSubject(x);
      int indent = base + 3;
      PrintLine(indent, s);
      if (s.first_child != 0) Branch(s.first_child, base + 3, true);
      // Level 1 subjects are not followed sideways here, since the index supplies them to
      // PrintSubjects.
      if (s.level <= 1 || !siblings) return;
      x = s.next_sibling;
    }
  }
};

}  // namespace

void PrintSubjects(bool entire, int level, const SubjectRecord& highlighted, int32_t h) {
  Printer p;
  int base = 3 * (level - 1);
  if (entire) {
    std::vector<int32_t> tops;
    store::ResetIndexPosition(Snx());
    int32_t r = 0;
    std::string key;
    while (store::NextKey(Snx(), r, key)) tops.push_back(r);
    for (int32_t t : tops) p.Branch(t, base, false);
  } else {
    std::vector<std::pair<int32_t, SubjectRecord>> chain{{h, highlighted}};
    SubjectRecord s = highlighted;
    while (s.parent != 0 && chain.size() < kMaxSubjectLevels && SubjectInUse(s.parent)) {
      int32_t parent = s.parent;
      s = ReadSubject(parent);
      chain.insert(chain.begin(), {parent, s});
    }
    for (auto& [n, subject] : chain) {
      // Ancestors count as printed, so a child link back to one ends the branch. A level 3 subject
      // is indented 6, its children base + 3 = 9.
      p.printed.insert(n);
      p.PrintLine(3 * (subject.level - 1), subject);
    }
    if (highlighted.first_child != 0) p.Branch(highlighted.first_child, base, true);
  }
  platform::PrinterWriteLn("\f");
}

}  // namespace catalog
