/*
 * Runs the subject tree screen and carries out its editing commands on the subject, citation and
 * level-1 name index files. SubjectEntry hands two callbacks to the shared tree walk, and each
 * command works on the record and number the walk has picked, then answers with the step to take
 * next. Siblings form a doubly linked chain below a parent that knows only its first child, so
 * adding and deleting both come down to relinking neighbours. Citations form a similar chain under
 * each subject, and Reclassify moves them between chains one at a time. One UndoStore lives for
 * the whole visit and is passed to whatever fills, uses or empties it.
 */
#include "quillery/subjects/subject_entry.h"

#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/platform/le_bytes.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/keys.h"
#include "core/screen/printer_check.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/subject_walk.h"
#include "core/store/change_log.h"

namespace subjects {

namespace {

using catalog::CitationRecord;
using catalog::SubjectRecord;
using shell::TreeWalk;
using shell::WalkStep;
namespace le = platform::le;
namespace scan = platform::scan;

store::DataFile& Sbj() { return catalog::Db().files.sbj; }
store::DataFile& Cit() { return catalog::Db().files.cit; }
store::IndexFile& Snx() { return catalog::Db().files.snx; }

// Enter alone accepts a name. An empty one or one with a leading blank counts as giving up, so
// callers leave without a message.
bool UsableName(screen::Key key, const std::string& name) {
  return key == screen::kEnterKey && !name.empty() && name[0] != ' ';
}

// The name key as .SNX holds it (cut to its key length).
std::string SubjectKey(std::string_view name) {
  std::string key = catalog::NameKey(name).str();
  // Two different names whose keys agree up to this length give the same key, and KeyInUse then
  // treats them as one heading.
  if (key.size() > catalog::kSubjectNameKeyLength) key.resize(catalog::kSubjectNameKeyLength);
  return key;
}

// Searches with a copy, so the caller's key stays as it was for the later AddKey. The record
// number found is dropped, since only presence matters.
bool KeyInUse(const std::string& key) {
  std::string k = key;
  int32_t r = 0;
  return store::FindKey(Snx(), r, k);
}

void ShowKeyInUse(const std::string& key) {
  screen::ShowMessage(14, "The heading " + key + " is in use.  " + "Please enter another.");
}

// True when subject n is in use at `level` and its link at `offset` (the
// previous or next sibling) names `back`: only then may a sibling link of
// ours be written through to it.
bool LinksBack(int32_t n, int16_t level, bool previous, int32_t back) {
  // A record not in use is turned down before its fields are read. Example: LinksBack(9, 2, true,
  // 7) holds only if subject 9 is in use, is at level 2 and has 7 as its previous sibling.
  if (!catalog::SubjectInUse(n)) return false;
  SubjectRecord s = catalog::ReadSubject(n);
  return s.level == level && (previous ? s.previous_sibling : s.next_sibling) == back;
}

// Takes the buffer size from the file itself, so the same helper serves subjects and citations.
std::vector<uint8_t> ReadBytes(store::DataFile& file, int32_t n) {
  std::vector<uint8_t> buf(file.record_length);
  store::GetRec(file, n, buf.data());
  return buf;
}

CitationRecord ReadCitation(int32_t n) {
  CitationRecord r;
  r.Load(ReadBytes(Cit(), n).data());
  return r;
}

// Replaces the whole record, so r must come from a current read. To change a single link,
// RelinkCitation patches the stored bytes instead.
void WriteCitation(int32_t n, const CitationRecord& r) {
  std::vector<uint8_t> buf(catalog::kCitationRecordLength);
  r.Store(buf.data());
  store::PutRec(Cit(), n, buf.data());
}

// Must run before the record is written, because the image is whatever the file holds at this
// moment. An image already in the slot is replaced.
void Keep(UndoImage& slot, store::DataFile& file, int32_t n) {
  slot.number = n;
  slot.bytes = ReadBytes(file, n);
}

// Number 0 marks a slot the move did not need, such as `previous` when the citation was first in
// its chain, and is passed over.
void Restore(const UndoImage& slot, store::DataFile& file) {
  if (slot.number != 0) store::PutRec(file, slot.number, slot.bytes.data());
}

// Sets the int32 at offset of citation record n, keeping its image first.
void RelinkCitation(int32_t n, int offset, int32_t value, UndoImage& slot) {
  // The image goes into the slot untouched and the patch is made on a copy. Only the four bytes at
  // offset differ when the record is written back.
  Keep(slot, Cit(), n);
  std::vector<uint8_t> buf = slot.bytes;
  le::PutI32(buf.data() + offset, value);
  store::PutRec(Cit(), n, buf.data());
}

bool AskPrintEntireTree() {
  screen::OpenQuestion(14, "Print the Entire Tree?");
  screen::WriteAt(16, 37, screen::Attr().normal, std::string(" ") + " [" + "Y" + "] ");
  screen::Key key = screen::GetKey({'Y', 'y', 'N', 'n', screen::kEnterKey}, {});
  screen::CloseWindow();
  // Enter counts as yes, matching the Y shown in the brackets. Only N or n gives false.
  return key != 'N' && key != 'n';
}

// The target of a reclassification, chosen from the lists starting at the
// source's own level; 0 when the user gives up.
int32_t ChooseTarget(const SubjectRecord& source, int32_t s, int level, const TreeWalk& walk, SubjectRecord& target) {
  shell::LevelPath path;
  // Levels above the source reuse the headings and list starts of the main walk, so Left can climb
  // through them. For a source at level 3, levels 1 and 2 are copied and level 3 is filled in
  // below.
  for (int v = 1; v < level; ++v) {
    path.heading[v] = walk.path.heading[v];
    path.start[v] = walk.path.start[v];
  }
  if (level > 1 && catalog::SubjectInUse(source.parent)) path.heading[level] = catalog::ReadSubject(source.parent).name;
  path.start[level] = catalog::FirstOfLevel(s);
  int v = level;
  int32_t chosen = 0;
  for (;;) {
    // Brings the count of open list windows below v before level v is listed. Going from level 3
    // up to 2 with three windows open closes two and leaves one.
    while (path.windows >= v) {
      screen::CloseWindow();
      --path.windows;
    }
    shell::SubjectPick pick =
        shell::SubjectList(v, path.start[v], path.heading[v].view(), path, shell::ListKeys::kSubjectEntry);
    if (pick.empty_level) break;
    bool left = pick.key == screen::ExtendedKey(scan::kLeft);
    if (!pick.found) {
      // Without a picked subject, Left goes up one level. Left at level 1, or another key, ends
      // the choice with `chosen` still 0.
      if (!left || v == 1) break;
      --v;
      continue;
    }
    if (pick.key == screen::ExtendedKey(scan::kRight)) {
      if (pick.subject.first_child == 0) {
        screen::ShowMessage(14, "This is the lowest sub-level");
      } else if (v >= catalog::kMaxSubjectLevels) {
        screen::ShowMessage(14, shell::kNoEleventhLevel);
      } else {
        ++v;
        path.heading[v] = pick.subject.name;
        path.start[v] = pick.subject.first_child;
        // The new level is a different list, so the line remembered from an earlier visit to this
        // depth must not carry over.
        path.Line(v) = 0;
      }
      continue;
    }
    if (pick.key == screen::kEnterKey) {
      // The record is handed back along with its number, because MoveCitation edits and rewrites
      // the target record as a whole.
      chosen = pick.number;
      target = pick.subject;
      break;
    }
  }
  // Every way out of the loop comes through here, so the list windows are closed whether or not a
  // target was chosen.
  while (path.windows > 0) {
    screen::CloseWindow();
    --path.windows;
  }
  return chosen;
}

}  // namespace

screen::Key AskSubjectName(std::string_view title, std::string& name) {
  int normal = screen::Attr().normal;
  screen::OpenQuestion(14, std::string("Enter the subject name:") + "  " + "  " + "  " + "  " +
                               "Press <Enter> to finish, or <Esc> to escape");
  // The prompt's own trailing blank is part of its centring.
  screen::WriteCentred(15, 40, 40, normal, "Enter the subject name: ");
  screen::FrameTitle(title, screen::kTitleCentred, screen::kTopEdge);
  screen::ShowCursor();
  // Editing works directly on the caller's string, so the name may have changed even when the key
  // is not Enter. Callers must test the key as well as the text.
  screen::Key key =
      screen::EditLine(screen::kGeneralText, name, screen::Attr().highlight, 17, 32, 15, screen::kShowValue);
  screen::HideCursor();
  screen::CloseWindow();
  return key;
}

// Adds a subject record to .Sbj; returns its record number.
int32_t AppendSubject(const SubjectRecord& subject) {
  std::array<uint8_t, catalog::kSubjectRecordLength> buf{};
  subject.Store(buf.data());
  int32_t number = 0;
  store::AddRec(Sbj(), number, buf.data());
  return number;
}

// Inserts the new subject right after the highlighted one, or as the first of all when highlighted
// is null. Adding 20 after 7, whose next is 9, gives 20 the links 7 and 9, then sets 7's next and
// 9's previous to 20. Only level-1 names are checked against the index and entered in it, so
// deeper levels may repeat a name.
bool AddSubject(const SubjectRecord* highlighted, int32_t h, int level) {
  std::string name;
  std::string key;
  for (;;) {
    // After a refused name the prompt starts empty again.
    name.clear();
    screen::Key k = AskSubjectName(" Add Subject ", name);
    if (!UsableName(k, name)) return false;
    key = SubjectKey(name);
    if (level == 1 && KeyInUse(key)) {
      ShowKeyInUse(key);
      continue;
    }
    break;
  }
  SubjectRecord n;
  n.level = static_cast<int16_t>(level);
  n.name = name;
  int32_t old_next = 0;
  if (highlighted) {
    n.parent = highlighted->parent;
    // If the next sibling does not link back, old_next stays 0. The new subject then ends the
    // chain and that neighbour is not written.
    if (highlighted->next_sibling != 0 && LinksBack(highlighted->next_sibling, highlighted->level, true, h))
      old_next = highlighted->next_sibling;
    n.next_sibling = old_next;
    n.previous_sibling = h;
  }
  // The new record goes to the file with its own links filled in before a neighbour points to it.
  // Its number, needed for those links, is known only after this call.
  int32_t number = AppendSubject(n);
  store::FlushFile(Sbj());
  if (level == 1) {
    int32_t r = number;
    store::AddKey(Snx(), r, key);
    store::FlushIndex(Snx());
  }
  if (highlighted) {
    // Reads the record afresh, since `highlighted` is const here and only the next link is to
    // change.
    SubjectRecord hs = catalog::ReadSubject(h);
    hs.next_sibling = number;
    catalog::WriteSubject(h, hs);
    if (old_next != 0) {
      SubjectRecord next = catalog::ReadSubject(old_next);
      next.previous_sibling = number;
      catalog::WriteSubject(old_next, next);
    }
    store::FlushFile(Sbj());
  }
  return true;
}

// Creates the first child of a heading that has none; further children are added as siblings by
// AddSubject. The caller's record is updated as well as the file, so its first_child is current
// when the walk goes down.
bool AddSubLevel(SubjectRecord& highlighted, int32_t h, int level) {
  if (highlighted.first_child != 0) {
    screen::ShowMessage(14, std::string("A sub-level already exists for this heading.  ") +
                                "Please use the 'Add Subject' option in that level");
    return false;
  }
  // The child takes level + 1, so the deepest allowed level cannot have one: level 9 may get a
  // child at 10, level 10 may not.
  if (level >= catalog::kMaxSubjectLevels) {
    screen::ShowMessage(14, shell::kNoEleventhLevel);
    return false;
  }
  std::string name;
  screen::Key k = AskSubjectName(" Add Sub-Heading ", name);
  if (!UsableName(k, name)) return false;
  SubjectRecord n;
  n.level = static_cast<int16_t>(level + 1);
  n.name = name;
  n.parent = h;
  int32_t number = AppendSubject(n);
  highlighted.first_child = number;
  catalog::WriteSubject(h, highlighted);
  store::FlushFile(Sbj());
  return true;
}

// Changes the text in place; number and links stay the same. At level 1 the index entry has to
// follow the name, so the new key is checked first and nothing is altered until it is accepted.
bool RenameSubject(SubjectRecord& highlighted, int32_t h, int level) {
  for (;;) {
    std::string name = highlighted.name.str();
    screen::Key k = AskSubjectName(" Modify Text ", name);
    if (!UsableName(k, name)) return false;
    if (level == 1) {
      std::string key = SubjectKey(name);
      if (KeyInUse(key)) {
        ShowKeyInUse(key);
        continue;
      }
      // The old key can be rebuilt only from the old name, so this must come before
      // highlighted.name is overwritten.
      std::string old_key = SubjectKey(highlighted.name.view());
      int32_t r = h;
      store::DeleteKey(Snx(), r, old_key);
      // Set again so that the new key is entered for this subject whatever the deletion left in r.
      r = h;
      store::AddKey(Snx(), r, key);
      highlighted.name = name;
      catalog::WriteSubject(h, highlighted);
      store::FlushFile(Sbj());
      store::FlushIndex(Snx());
      return true;
    }
    highlighted.name = name;
    catalog::WriteSubject(h, highlighted);
    store::FlushFile(Sbj());
    return true;
  }
}

// Takes the subject out of its chain, then deletes its record. Above the chain, the parent's
// first_child may need to change too, and the walk's own start when the first of a level goes.
// kLevelEmpty tells the caller that nothing is left to list here, and SubjectEntry then goes up.
Deleted DeleteSubject(SubjectRecord& highlighted, int32_t h, int level, TreeWalk& walk) {
  screen::Beep();
  std::string answer = screen::AskYesNo(
      std::string("Any citations filed in this subject will be lost.  ") + "Do you wish to continue?  (Y/N)", 15, 44);
  if (answer != "Y") return Deleted::kNo;
  const SubjectRecord& x = highlighted;
  // A neighbour that does not link back counts as absent from here on. With 5, 7, 9 in a chain,
  // deleting 7 gives next 9 and previous 5, and these two are then joined.
  int32_t next = x.next_sibling != 0 && LinksBack(x.next_sibling, x.level, true, h) ? x.next_sibling : 0;
  int32_t previous =
      x.previous_sibling != 0 && LinksBack(x.previous_sibling, x.level, false, h) ? x.previous_sibling : 0;
  Deleted result = Deleted::kYes;
  if (level == 1) {
    std::string key = SubjectKey(x.name.view());
    int32_t r = h;
    store::DeleteKey(Snx(), r, key);
    store::FlushIndex(Snx());
    // Level-1 subjects are linked as siblings too; only those links change.
    if (previous != 0) {
      SubjectRecord p = catalog::ReadSubject(previous);
      p.next_sibling = next;
      catalog::WriteSubject(previous, p);
    }
    if (next != 0) {
      SubjectRecord n = catalog::ReadSubject(next);
      n.previous_sibling = previous;
      catalog::WriteSubject(next, n);
    }
  } else if (next == 0 && previous == 0) {
    // This was the only subject of its level, so the parent loses its sub-level. The parent is
    // written only if it really names h as its first child.
    if (catalog::SubjectInUse(x.parent)) {
      SubjectRecord parent = catalog::ReadSubject(x.parent);
      if (parent.first_child == h) {
        parent.first_child = 0;
        catalog::WriteSubject(x.parent, parent);
      }
    }
    walk.path.Line(level) = 0;
    result = Deleted::kLevelEmpty;
  } else if (previous == 0) {
    // The first of several is going, so the parent must now start its level at the next sibling.
    if (catalog::SubjectInUse(x.parent)) {
      SubjectRecord parent = catalog::ReadSubject(x.parent);
      if (parent.first_child == h) {
        parent.first_child = next;
        catalog::WriteSubject(x.parent, parent);
        store::FlushFile(Sbj());
      }
    }
    SubjectRecord n = catalog::ReadSubject(next);
    n.previous_sibling = 0;
    catalog::WriteSubject(next, n);
    // Both starts still name the record about to be deleted. The walk would otherwise list this
    // level from a subject no longer in use.
    walk.path.start[level] = next;
    walk.start = next;
  } else {
    // A previous sibling exists, so parent and walk start stay valid. When next is 0 the previous
    // one simply becomes the end of the chain.
    SubjectRecord p = catalog::ReadSubject(previous);
    p.next_sibling = next;
    catalog::WriteSubject(previous, p);
    store::FlushFile(Sbj());
    if (next != 0) {
      SubjectRecord n = catalog::ReadSubject(next);
      n.previous_sibling = previous;
      catalog::WriteSubject(next, n);
    }
  }
  // Comes last, after the neighbours' links have been turned away from h, so that no relinked
  // record points at a deleted one.
  store::DeleteRec(Sbj(), h);
  store::FlushFile(Sbj());
  return result;
}

// Unlinks citation c from the source chain and appends it to the target's. With source 4, 6, 8 and
// target end 3, moving 6 sets 4's next to 8, 8's previous to 4, 3's next to 6, and gives 6
// previous 3 and next 0. Source and target must be different subjects, read currently, because
// both are written back whole.
void MoveCitation(CitationRecord& record, int32_t c, SubjectRecord& source, int32_t s, SubjectRecord& target, int32_t t,
                  UndoStore& undo) {
  store::ChangeScope change;
  // Emptying first matters because the previous, next and target_last slots are filled only when
  // those neighbours exist. An image left from an earlier move would otherwise be restored too.
  undo.Clear();
  Keep(undo.moved, Cit(), c);
  Keep(undo.source, Sbj(), s);
  Keep(undo.target, Sbj(), t);
  // If c is the only citation, both of its links are 0, so the source ends up with first and last
  // 0.
  if (source.first_citation == c) source.first_citation = record.next_citation;
  if (source.last_citation == c) source.last_citation = record.previous_citation;
  if (target.first_citation == 0) target.first_citation = c;
  // The old end must be saved before it is replaced, as it becomes the previous link of c. It is 0
  // for an empty target, where c then becomes both first and last.
  int32_t last = target.last_citation;
  target.last_citation = c;
  catalog::WriteSubject(t, target);
  catalog::WriteSubject(s, source);
  store::FlushFile(Sbj());
  if (record.previous_citation != 0)
    RelinkCitation(record.previous_citation, catalog::citation_offset::kNextCitation, record.next_citation,
                   undo.previous);
  if (record.next_citation != 0)
    RelinkCitation(record.next_citation, catalog::citation_offset::kPreviousCitation, record.previous_citation,
                   undo.next);
  // The old links may be cleared only now, since the neighbours above were joined with them.
  record.next_citation = 0;
  record.previous_citation = last;
  record.subject = t;
  WriteCitation(c, record);
  if (last != 0) RelinkCitation(last, catalog::citation_offset::kNextCitation, c, undo.target_last);
  store::FlushFile(Cit());
}

bool UndoMove(UndoStore& undo) {
  // Each move fills the source slot, so its number tells whether the store holds a move at all.
  if (undo.source.number == 0) {
    screen::ShowMessage(14, "There is no transaction to 'undo'");
    return false;
  }
  {
    // The inner block ends this scope object before the store is emptied and the message shown.
    store::ChangeScope change;
    Restore(undo.source, Sbj());
    Restore(undo.target, Sbj());
    store::FlushFile(Sbj());
    for (const UndoImage* slot : {&undo.previous, &undo.next, &undo.moved, &undo.target_last}) Restore(*slot, Cit());
    store::FlushFile(Cit());
  }
  undo.Clear();
  screen::ShowMessage(14, "The last reclassification  has been reversed");
  return true;
}

// Shows the citations of one heading in chain order and acts on a key for each. Moving or skipping
// goes on to the next; Enter, giving up the target choice or having nothing to undo shows the same
// one again. `source` is kept in step with the file, because MoveCitation writes it back whole.
void Reclassify(SubjectRecord& source, int32_t s, int level, const TreeWalk& walk, UndoStore& undo) {
  if (source.first_citation == 0) {
    screen::ShowMessage(14, "There are no citations under this heading.");
    return;
  }
  int normal = screen::Attr().normal;
  int32_t c = source.first_citation;
  while (c != 0) {
    // Read anew on each pass, since a move or an undo may have rewritten this citation's links.
    CitationRecord record = ReadCitation(c);
    screen::OpenWindow(1, 1, 25, 80, normal, normal, screen::kNoFrame);
    screen::WriteAt(1, 1, normal, "Title: ");
    screen::WriteAt(2, 1, normal, record.title.view());
    if (record.first_title_continuation != 0) {
      // Only the first continuation record is read, so a longer title is shown as far as its
      // second line.
      std::vector<uint8_t> line2 = ReadBytes(Cit(), record.first_title_continuation);
      platform::PString<catalog::kTitleLineMax> text;
      text.Load(line2.data() + catalog::continuation_offset::kText);
      screen::WriteAt(3, 1, normal, text.view());
    }
    screen::ShowHintLine("<S> Skip  <R> Reclassify  <U> Undo Last  <Esc> Exit");
    screen::Key key = screen::GetKey({screen::kEnterKey, screen::kEscKey, 'R', 'S', 'U', 'r', 's', 'u'}, {});
    if (key == 'R' || key == 'r') {
      SubjectRecord target;
      int32_t t = ChooseTarget(source, s, level, walk, target);
      screen::CloseWindow();
      // Choosing the citation's own heading is treated like giving up. Otherwise source and target
      // would be two copies of one record, each overwriting the other.
      if (t != 0 && t != s) {
        // MoveCitation sets the record's next link to 0, so the way onward must be saved first.
        int32_t next = record.next_citation;
        MoveCitation(record, c, source, s, target, t, undo);
        c = next;
      }
      continue;
    }
    screen::CloseWindow();
    if (key == 'S' || key == 's') {
      if (record.next_citation == 0) {
        screen::ShowMessage(14, "This is the last record");
        return;
      }
      c = record.next_citation;
    } else if (key == 'U' || key == 'u') {
      // The undo may have rewritten this citation's links and the source.
      // When the move it reversed had brought this citation here, the
      // citation is back under its old subject: the walk goes on with what
      // the source holds now.
      if (UndoMove(undo)) {
        // The copy in hand still describes the chain as it was after the move; writing it with the
        // next move would cancel the undo.
        source = catalog::ReadSubject(s);
        if (ReadCitation(c).subject != s) {
          c = source.first_citation;
          if (c == 0) {
            screen::ShowMessage(14, "There are no citations under this heading.");
            return;
          }
        }
      }
    } else if (key == screen::kEscKey) {
      return;
    }
  }
}

screen::ScreenEnd SubjectEntry() {
  if (!catalog::UseDbExists()) {
    screen::ShowMessage(12, std::string("Please select a database with  ") + "the 'Pick Database' menu option");
    return screen::ScreenEnd::kBack;
  }
  catalog::ReadDatabaseInUse();
  // Both callbacks below hold this by reference, so it must live until WalkTree returns.
  UndoStore undo;
  store::ResetIndexPosition(Snx());
  int normal = screen::Attr().normal;
  screen::ShowHintLine("F1 Menu  F3 Add Sub-Level  F5 Edit  F7 Reclassify  F9 List Subjs.");
  screen::WriteCentred(24, 40, 40, normal, "<Ins> Subj.       <Del> Subj.");
  screen::WriteAt(24, 1, normal, "Using: " + catalog::Db().in_use.name.str());

  TreeWalk walk;
  walk.keys = shell::ListKeys::kSubjectEntry;
  walk.forget_top_line_on_return = true;
  // With no subject at all the screen asks for the first one; given none, it
  // leaves instead of asking again and again.
  walk.on_empty = [&](TreeWalk&) {
    if (!AddSubject(nullptr, 0, 1)) return false;
    undo.Clear();
    return true;
  };
  walk.on_command = [&](TreeWalk& w, shell::SubjectPick& pick) {
    // The commands here are all extended keys; a plain key just shows the list again.
    if (!pick.key.extended) return WalkStep::kShowAgain;
    switch (pick.key.code) {
      case scan::kIns:
        if (AddSubject(&pick.subject, pick.number, w.level)) {
          undo.Clear();
          // The new subject comes directly after the highlighted one, so the remembered line of
          // the level moves on by one.
          if (w.level > 1) ++w.path.Line(w.level);
        }
        return WalkStep::kShowAgain;
      case scan::kDel: {
        Deleted d = DeleteSubject(pick.subject, pick.number, w.level, w);
        if (d == Deleted::kNo) return WalkStep::kShowAgain;
        undo.Clear();
        return d == Deleted::kLevelEmpty ? WalkStep::kGoUp : WalkStep::kShowAgain;
      }
      case scan::kF3:
        if (!AddSubLevel(pick.subject, pick.number, w.level)) return WalkStep::kShowAgain;
        undo.Clear();
        // The picked record already carries its new first_child, so the walk can enter the new
        // sub-level at once.
        return WalkStep::kGoDown;
      case scan::kF5:
        if (RenameSubject(pick.subject, pick.number, w.level)) undo.Clear();
        return WalkStep::kShowAgain;
      case scan::kF7:
        // The store is not emptied here, because a move made by this call is what it should hold.
        // It can still be reversed from F7 under another heading.
        Reclassify(pick.subject, pick.number, w.level, w, undo);
        return WalkStep::kShowAgain;
      case scan::kF9: {
        bool entire = AskPrintEntireTree();
        screen::CheckPrinterReady();
        catalog::PrintSubjects(entire, w.level, pick.subject, pick.number);
        return WalkStep::kShowAgain;
      }
      default:
        return WalkStep::kShowAgain;
    }
  };
  return shell::WalkTree(walk);
}

}  // namespace subjects
