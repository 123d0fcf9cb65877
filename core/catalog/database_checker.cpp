/*
 * Checks a database by reading its files whole into memory, and makes its indexes anew. The check
 * walks each index tree into a list of entries, works out from the data records which entries
 * should be there, and reports the differences as lines of text. It also follows the subject tree,
 * the citation chains and the continuation chains, testing each link against the way it was
 * reached. A file or index that could not be read is marked so, and later steps pass over it
 * instead of reporting its contents as missing. The rebuild runs in a fixed order, since the
 * journal index depends on the citation file being final, and it stops at the first failure.
 */
#include "core/catalog/database_checker.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "core/catalog/citation_storage.h"
#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/database_files.h"
#include "core/catalog/journal_index.h"
#include "core/catalog/keys.h"
#include "core/catalog/side_store.h"
#include "core/catalog/side_store_check.h"
#include "core/catalog/word_index.h"
#include "core/platform/dos_names.h"
#include "core/platform/le_bytes.h"
#include "core/platform/runner.h"
#include "core/store/change_log.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"

namespace catalog {

namespace {

namespace le = platform::le;

// A subject at this level may have no children: CheckSubjects reports a first child below it and
// does not go down. The level tested is the one stored in the record, not the depth of the walk.
constexpr int kMaxSubjectLevel = 10;

using Entry = std::pair<std::string, int32_t>;  // key, data record number

// One file read into memory with its free chain checked.
struct RawFile {
  std::string label;  // the DOS name, used in every report line
  // Set once the header record is present and states the expected record length. After a wrong
  // length count is already set while free is still empty, so this must be tested before free is
  // indexed.
  bool usable = false;
  int record_length = 0;
  int32_t count = 0;  // records, header included
  std::vector<uint8_t> bytes;
  std::vector<bool> free;  // per record: on the free chain

  // Does not test n. The cast comes before the multiplication so that the offset in a large file
  // is not worked out in int; record 3 of length 100 begins at byte 300.
  const uint8_t* Record(int32_t n) const { return bytes.data() + static_cast<size_t>(n) * record_length; }
  // Record 0 is the header, so a link of 0 fails here just as a negative one does. With a count of
  // 5 the numbers 1 to 4 pass.
  bool InRange(int32_t n) const { return n > 0 && n < count; }
};

// The state of one check: the report lines, the change log and the codes the citations name. The
// log must be loaded before the first Read, because Read lays the logged changes over the bytes as
// it loads them.
struct Checker {
  std::vector<std::string> problems;
  store::LogContents log;

  void Report(const RawFile& f, int32_t record, const std::string& text) {
    problems.push_back(f.label + " record " + std::to_string(record) + ": " + text);
  }
  void ReportFile(const RawFile& f, const std::string& text) { problems.push_back(f.label + ": " + text); }

  // Loads a file, applies the waiting log to the copy in memory, then checks the header and the
  // free chain. A name that cannot be resolved, a missing or too short file and a wrong stored
  // record length leave usable false. An odd size or a faulty free chain is reported, but the file
  // stays usable.
  RawFile Read(const std::string& dos_name, int record_length) {
    RawFile f;
    f.label = dos_name;
    f.record_length = record_length;
    std::string host;
    if (!platform::ResolveDosName(dos_name, &host)) {
      ReportFile(f, "the name cannot be resolved");
      return f;
    }
    std::ifstream in(host, std::ios::binary);
    if (!in) {
      ReportFile(f, "the file is missing");
      return f;
    }
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A waiting change log is checked as part of the files it will go into.
    if (log.present && log.stamps_match)
      for (const store::LoggedFile& logged : log.files)
        if (logged.host == host) store::ApplyLogged(logged, f.bytes);
    // Without a whole header record the header reads below would run past the buffer.
    if (f.bytes.size() < static_cast<size_t>(record_length)) {
      ReportFile(f, "shorter than its header record (" + std::to_string(f.bytes.size()) + " bytes)");
      return f;
    }
    if (f.bytes.size() % record_length != 0)
      ReportFile(f, "size " + std::to_string(f.bytes.size()) + " is not a multiple of the record length " +
                        std::to_string(record_length));
    // The division drops a trailing part of a record: 1050 bytes at length 100 give a count of 10,
    // records 0 to 9, and the last 50 bytes are not looked at.
    f.count = static_cast<int32_t>(f.bytes.size() / record_length);
    const uint8_t* h = f.Record(0);
    int stored_length = le::GetI16(h + store::kHeaderRecordLength);
    if (stored_length != record_length) {
      Report(f, 0,
             "header record length " + std::to_string(stored_length) + ", expected " + std::to_string(record_length));
      return f;
    }
    f.usable = true;
    f.free.assign(f.count, false);
    int32_t head = le::GetI32(h + store::kHeaderFreeHead);
    int32_t free_count = le::GetI32(h + store::kHeaderFreeCount);
    int32_t seen = 0;
    int32_t from = 0;
    // Follows the links from the header's free head to the end mark -1. A bad link is reported
    // against the record that holds it, the header at first. The free flags also stop a loop: with
    // head 7, then 4, then 7 again, flag 7 is found set and the walk ends with seen at 2.
    for (int32_t n = head; n != -1;) {
      if (!f.InRange(n)) {
        Report(f, from, "free chain link " + std::to_string(n) + " is outside the file");
        break;
      }
      if (f.free[n]) {
        Report(f, n, "the free chain runs into a loop here");
        break;
      }
      f.free[n] = true;
      ++seen;
      from = n;
      n = le::GetI32(f.Record(n) + store::kFreeLink);
    }
    // A walk that broke off counted only the records it reached, so a broken chain can give this
    // line as well as its own.
    if (seen != free_count)
      Report(f, 0, "free count " + std::to_string(free_count) + ", but the free chain holds " + std::to_string(seen));
    return f;
  }

  // --- B-trees ---------------------------------------------------------

  struct Index {
    RawFile file;
    int key_length = 0;
    bool duplicates = false;
    // False until the walk begins, and cleared when damage leaves the entries incomplete. An empty
    // tree is sound. Items out of order or leaves at uneven depths are reported but leave it true,
    // so the entries are still compared.
    bool sound = false;  // the tree could be walked
    // In the order of the walk and with repeats kept, so that CompareEntries can report an entry
    // held twice.
    std::vector<Entry> entries;
    // One buffer serves all levels of the recursion, so WalkPage must copy the items and child
    // links out of it before it calls itself.
    store::Page page;  // the page being walked, decoded
  };

  // Orders keys byte by byte, a key before any longer one that begins with it: AB before ABC.
  // Record numbers decide only in an index with duplicates. Key A with records 5 and 9 gives -1
  // there but 0 in a unique index, which makes WalkPage report the second as out of order.
  static int Compare(const Entry& a, const Entry& b, bool duplicates) {
    if (a.first != b.first) {
      const std::string& x = a.first;
      const std::string& y = b.first;
      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        // Plain char may be signed, and bytes from 128 up would then sort before the letters.
        auto cx = static_cast<uint8_t>(x[i]);
        auto cy = static_cast<uint8_t>(y[i]);
        if (cx != cy) return cx < cy ? -1 : 1;
      }
      return x.size() < y.size() ? -1 : 1;
    }
    if (!duplicates || a.second == b.second) return 0;
    return a.second < b.second ? -1 : 1;
  }

  // Makes a key printable for a report line: a byte outside printable ASCII is shown in hex, so
  // the value 31 becomes \x1F. Quotes and backslashes inside the key are left as they are.
  static std::string ShowKey(const std::string& key) {
    std::string out = "\"";
    for (unsigned char c : key) {
      if (c >= 32 && c < 127) {
        out.push_back(static_cast<char>(c));
      } else {
        static const char* hex = "0123456789ABCDEF";
        out += "\\x";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
      }
    }
    return out + "\"";
  }

  // An index file is read like a data file whose records are pages, their length worked out from
  // the key length. The caller must pass the key length and the duplicates flag the index was made
  // with, or the header length or the order of the items will be reported as wrong.
  Index ReadIndex(const std::string& dos_name, int key_length, bool duplicates) {
    Index x;
    x.key_length = key_length;
    x.duplicates = duplicates;
    x.file = Read(dos_name, store::PageRecordLength(key_length));
    if (!x.file.usable) return x;
    // The header's spare field holds the root page number; 0 stands for an empty tree, which has
    // no page to walk.
    int32_t root = le::GetI32(x.file.Record(0) + store::kHeaderSpare);
    if (root == 0) {
      x.sound = true;
      return x;
    }
    if (!x.file.InRange(root)) {
      Report(x.file, 0, "root page " + std::to_string(root) + " is outside the file");
      return x;
    }
    std::set<int32_t> visited;
    int leaf_depth = -1;
    // Set before the walk, because WalkPage only ever clears it.
    x.sound = true;
    WalkPage(x, root, 1, nullptr, nullptr, visited, leaf_depth);
    return x;
  }

  // Walks the subtree of `page`; every entry must lie strictly between the
  // bounds (null: unbounded). Entries are appended in order.
  void WalkPage(Index& x, int32_t page, int depth, const Entry* low, const Entry* high, std::set<int32_t>& visited,
                int& leaf_depth) {
    RawFile& f = x.file;
    if (!visited.insert(page).second) {
      Report(f, page, "page reached twice in the tree (a loop)");
      x.sound = false;
      return;
    }
    if (f.free[page]) Report(f, page, "page in the tree is on the free chain");
    // The visited set already rules out endless recursion; this bound also ends a long run of
    // pages, one below another, before the recursion gets deep.
    if (depth > store::kMaxTreeDepth) {
      Report(f, page, "tree deeper than any real one");
      x.sound = false;
      return;
    }
    store::Page& p = x.page;
    bool decoded = store::DecodePage(f.Record(page), static_cast<size_t>(f.record_length), x.key_length, p);
    int n = p.count;
    bool is_root = depth == 1;
    if (!decoded) {
      Report(f, page, "page holds " + std::to_string(n) + " items");
      x.sound = false;
      return;
    }
    // Only the root may hold fewer than kOrder items. A page that is too thin can still be read,
    // so the walk goes on.
    if (!is_root && n < store::kOrder) Report(f, page, "page holds " + std::to_string(n) + " items, under 30");
    std::vector<Entry> items(n);
    std::vector<int32_t> children(n + 1);
    children[0] = p.left;
    // Page items count from 1, the copies from 0. The link left of all items is children[0] and
    // the right link of copy i is children[i + 1], so 3 items have 4 children.
    for (int i = 0; i < n; ++i) {
      const store::PageItem& it = p.items[i + 1];
      int len = it.key[0];
      if (len > x.key_length)
        Report(f, page, "item " + std::to_string(i + 1) + " has key length " + std::to_string(len));
      items[i].first = store::ItemKey(it, x.key_length);
      items[i].second = it.record;
      children[i + 1] = it.right;
    }
    // The leftmost child decides whether the page is a leaf; the others must agree, all 0 in a
    // leaf and none 0 in an inner page.
    bool leaf = children[0] == 0;
    for (int i = 0; i <= n; ++i) {
      if ((children[i] == 0) != leaf) {
        Report(f, page, "page mixes leaf and inner children");
        x.sound = false;
        return;
      }
      // Every child is tested before the walk goes down to the first. WalkPage relies on this, as
      // ReadIndex does for the root, when it indexes the free flags by page number.
      if (!leaf && !f.InRange(children[i])) {
        Report(f, page, "child " + std::to_string(children[i]) + " is outside the file");
        x.sound = false;
        return;
      }
    }
    // The first item is compared with the lower bound, each later one with its left neighbour.
    // Equal counts as out of order too: for B, D, D in a unique index the third item is reported.
    for (int i = 0; i < n; ++i) {
      const Entry* before = i == 0 ? low : &items[i - 1];
      if (before && Compare(*before, items[i], x.duplicates) >= 0)
        Report(f, page,
               "item " + std::to_string(i + 1) + " key " + ShowKey(items[i].first) + " record " +
                   std::to_string(items[i].second) + " is out of order");
    }
    // The last item alone is held against the upper bound, since the loop above has tested the
    // others against their right neighbours.
    if (high && Compare(items[n - 1], *high, x.duplicates) >= 0)
      Report(f, page, "last item key " + ShowKey(items[n - 1].first) + " is not below its parent's bound");
    if (leaf) {
      // The first leaf reached sets the depth that later leaves must share.
      if (leaf_depth < 0) leaf_depth = depth;
      if (leaf_depth != depth)
        Report(f, page, "leaf at depth " + std::to_string(depth) + ", others at " + std::to_string(leaf_depth));
      for (auto& e : items) x.entries.push_back(e);
      return;
    }
    // Child i holds the keys between item i - 1 and item i. With items D and M the children get
    // the bounds (low, D), (D, M) and (M, high). Each item is appended after its left subtree,
    // which yields the entries in key order. The bounds point into this call's own items, which
    // outlive the calls below.
    for (int i = 0; i <= n; ++i) {
      WalkPage(x, children[i], depth + 1, i == 0 ? low : &items[i - 1], i == n ? high : &items[i], visited, leaf_depth);
      if (i < n) x.entries.push_back(items[i]);
    }
  }

  // Compares what an index holds with what the records say it should hold.
  void CompareEntries(const Index& x, const std::set<Entry>& expected, const RawFile& data, const char* what) {
    // A walk that broke off has only part of the entries, and each of the rest would be reported
    // as missing. The damage itself was reported by the walk.
    if (!x.sound) return;
    std::set<Entry> actual;
    for (const Entry& e : x.entries) {
      if (!actual.insert(e).second)
        Report(x.file, e.second, std::string("entry ") + ShowKey(e.first) + " is held twice");
    }
    // The two loops look in both directions. A record indexed under an outdated key gives two
    // lines: its present key is missing, and the old entry names a record that holds no such key.
    for (const Entry& e : expected)
      if (!actual.count(e))
        Report(data, e.second, std::string("no ") + x.file.label + " entry " + ShowKey(e.first) + " for its " + what);
    for (const Entry& e : actual)
      if (!expected.count(e))
        problems.push_back(x.file.label + ": entry " + ShowKey(e.first) + " names " + data.label + " record " +
                           std::to_string(e.second) + ", which holds no such " + what);
  }

  // --- Code tables -----------------------------------------------------

  static bool InUse(const RawFile& f, int32_t n) {
    // In use means off the free chain and with zero in the first four bytes. The usable test must
    // come first, because free may be empty in a file that is not usable. Main citation records
    // are told apart by IsMainCitationRecord instead.
    return f.usable && f.InRange(n) && !f.free[n] && le::GetI32(f.Record(n)) == 0;
  }

  // Cuts an expected key to the length its index can hold, so that it compares equal to the stored
  // one: SMITH with k at 3 becomes SMI.
  static std::string CutKey(std::string key, int k) {
    if (static_cast<int>(key.size()) > k) key.resize(k);
    return key;
  }

  // Expects one entry in the code index and one in the name index for every record in use. Rec
  // supplies Load and the code, and name_of picks the field its name index is made from, which
  // differs from table to table.
  template <typename Rec, typename NameOf>
  void CheckCodeTable(const RawFile& data, const Index& codes, const Index& names, NameOf name_of) {
    if (!data.usable) return;
    std::set<Entry> want_codes, want_names;
    for (int32_t r = 1; r < data.count; ++r) {
      if (!InUse(data, r)) continue;
      Rec rec;
      rec.Load(data.Record(r));
      want_codes.insert({CodeKey(rec.code).str(), r});
      want_names.insert({CutKey(NameKey(name_of(rec)).str(), names.key_length), r});
    }
    CompareEntries(codes, want_codes, data, "code");
    CompareEntries(names, want_names, data, "name");
  }

  // --- Subjects and citations ------------------------------------------

  void CheckTreeAndCitations(const RawFile& sbj, const Index& snx, const RawFile& cit, const Index& cax,
                             const Index& ckx) {
    // Shared by the chains of all subjects, so that a citation linked into two of them is found
    // when the second chain reaches it.
    std::set<int32_t> reached_citations;
    // The level-1 subjects are found through this index, so without it there is nowhere to start
    // the tree. The citation records are still checked on their own.
    if (sbj.usable && snx.sound) CheckSubjects(sbj, snx, cit, reached_citations);
    if (cit.usable) CheckCitationRecords(sbj, cit, cax, ckx);
  }

  SubjectRecord Subject(const RawFile& sbj, int32_t n) {
    SubjectRecord s;
    s.Load(sbj.Record(n));
    return s;
  }

  // Works in two stages. The index entries give the level-1 subjects, each compared with its
  // record; from these the child and sibling links are followed down, and each subject reached has
  // its links and its citation chain checked.
  void CheckSubjects(const RawFile& sbj, const Index& snx, const RawFile& cit, std::set<int32_t>& reached_citations) {
    std::set<int32_t> listed;
    std::vector<int32_t> tops;
    for (const Entry& e : snx.entries) {
      int32_t r = e.second;
      if (!InUse(sbj, r)) {
        problems.push_back(snx.file.label + ": entry " + ShowKey(e.first) + " names " + sbj.label + " record " +
                           std::to_string(r) + ", which is not a subject in use");
        continue;
      }
      // A second entry for a subject is dropped here, so that its subtree is not started twice.
      if (!listed.insert(r).second) {
        Report(sbj, r, "held twice in " + snx.file.label);
        continue;
      }
      SubjectRecord s = Subject(sbj, r);
      std::string key = CutKey(NameKey(s.name.view()).str(), snx.key_length);
      // A wrong key is only reported. The subject still becomes a start, so that faults below it
      // are found in the same run.
      if (key != e.first)
        Report(sbj, r,
               "listed in " + snx.file.label + " under " + ShowKey(e.first) + ", its name key is " + ShowKey(key));
      // A deeper subject is not taken as a start: it would count as visited, and its own parent's
      // link to it would then be reported as a loop.
      if (s.level != kTopLevel) {
        Report(sbj, r, "listed in " + snx.file.label + " but at level " + std::to_string(s.level));
        continue;
      }
      if (s.parent != 0) Report(sbj, r, "level-1 subject has parent " + std::to_string(s.parent));
      tops.push_back(r);
    }
    // The other direction: level-1 records the index leaves out. One listed under a wrong key
    // counts as listed.
    for (int32_t r = 1; r < sbj.count; ++r)
      if (InUse(sbj, r) && Subject(sbj, r).level == kTopLevel && !listed.count(r))
        Report(sbj, r, "level-1 subject is not in " + snx.file.label);

    // Holds the starts from the beginning, so that a child link leading to a level-1 subject is
    // reported. A subject is pushed only when it is new to this set, so the loop ends even on
    // damaged links.
    std::set<int32_t> visited(tops.begin(), tops.end());
    std::vector<int32_t> work(tops.begin(), tops.end());
    while (!work.empty()) {
      int32_t x = work.back();
      work.pop_back();
      SubjectRecord parent = Subject(sbj, x);
      CheckCitationChain(sbj, x, parent, cit, reached_citations);
      if (parent.first_child == 0) continue;
      if (parent.level >= kMaxSubjectLevel) {
        Report(sbj, x, "level-" + std::to_string(parent.level) + " subject has a sub-level");
        continue;
      }
      // prev is the expected previous sibling, 0 for the first child; from is the record holding
      // the link being followed, where a bad link is reported. For parent 4 with children 7 and 9,
      // record 7 must have previous 0 and record 9 previous 7, both with parent 4.
      int32_t prev = 0;
      int32_t from = x;
      for (int32_t c = parent.first_child; c != 0;) {
        std::string link = prev == 0 ? "first child " : "next sibling ";
        if (!InUse(sbj, c)) {
          Report(sbj, from, link + std::to_string(c) + " is not a subject in use");
          break;
        }
        if (!visited.insert(c).second) {
          Report(sbj, from, link + std::to_string(c) + " was reached before (a loop)");
          break;
        }
        SubjectRecord s = Subject(sbj, c);
        if (s.parent != x) Report(sbj, c, "parent " + std::to_string(s.parent) + ", expected " + std::to_string(x));
        if (s.level != parent.level + 1)
          Report(sbj, c, "level " + std::to_string(s.level) + ", expected " + std::to_string(parent.level + 1));
        if (s.previous_sibling != prev)
          Report(sbj, c,
                 "previous sibling " + std::to_string(s.previous_sibling) + ", expected " + std::to_string(prev));
        // A child with a wrong parent, level or back link is still walked; only a link that cannot
        // be followed ends the row of siblings.
        work.push_back(c);
        prev = c;
        from = c;
        c = s.next_sibling;
      }
    }
  }

  // Follows the citations of subject s from its first link, comparing each record's subject and
  // previous link with the walk. Wrong values are reported and the walk goes on; a link to a
  // record not in use or already reached ends it.
  void CheckCitationChain(const RawFile& sbj, int32_t s, const SubjectRecord& subject, const RawFile& cit,
                          std::set<int32_t>& reached) {
    if (!cit.usable) return;
    int32_t prev = 0;
    int32_t from_cit = 0;
    bool whole = true;
    for (int32_t c = subject.first_citation; c != 0;) {
      // Names the record whose link is at fault: the subject for the first citation, the citation
      // before it for a later one.
      auto where = [&](const std::string& text) {
        if (from_cit == 0)
          Report(sbj, s, "first citation " + text);
        else
          Report(cit, from_cit, "next citation " + text);
      };
      // The range and the free flag are tested before the record's bytes are read.
      if (!cit.InRange(c) || cit.free[c] || !IsMainCitationRecord(cit.Record(c))) {
        where(std::to_string(c) + " is not a main record in use");
        whole = false;
        break;
      }
      if (!reached.insert(c).second) {
        where(std::to_string(c) + " was reached before (a loop or a second chain)");
        whole = false;
        break;
      }
      CitationRecord r;
      r.Load(cit.Record(c));
      if (r.subject != s) Report(cit, c, "subject " + std::to_string(r.subject) + ", expected " + std::to_string(s));
      if (r.previous_citation != prev)
        Report(cit, c,
               "previous citation " + std::to_string(r.previous_citation) + ", expected " + std::to_string(prev));
      prev = c;
      from_cit = c;
      c = r.next_citation;
    }
    // The last link can be judged only when the chain was followed to its end. For the chain 12,
    // 15, 20 it must be 20, and for an empty chain 0. A link left at 15 is the cut-off filing that
    // CompleteCutOffFilings mends.
    if (whole && subject.last_citation != prev)
      Report(sbj, s,
             "last citation " + std::to_string(subject.last_citation) + ", the chain ends at " + std::to_string(prev));
  }

  // Follows one continuation chain of main record n; returns the records.
  std::vector<int32_t> FollowChain(const RawFile& cit, int32_t n, int32_t first, uint8_t kind, int max,
                                   const char* what, std::set<int32_t>& claimed) {
    // The claimed set is shared by every chain of every citation, so a continuation record used
    // twice is found, whichever chain it is met in.
    std::vector<int32_t> out;
    // The record the next back link must name: the main record at first, then the continuation
    // before. For main record 10 with title records 11 and 12 the back links must be 10 and 11.
    int32_t back = n;
    for (int32_t r = first; r != 0;) {
      std::string at = back == n ? std::string("first ") + what + " record " : std::string("next ") + what + " record ";
      if (!cit.InRange(r) || cit.free[r]) {
        Report(cit, back, at + std::to_string(r) + " is not a record in use");
        break;
      }
      const uint8_t* rec = cit.Record(r);
      if (rec[continuation_offset::kKind] != kind) {
        Report(cit, r,
               std::string("reached as a ") + what + " record of " + std::to_string(n) + " but of kind " +
                   std::to_string(rec[continuation_offset::kKind]));
        break;
      }
      if (!claimed.insert(r).second) {
        Report(cit, r,
               std::string("reached again as a ") + what + " record of " + std::to_string(n) +
                   " (a loop or a shared record)");
        break;
      }
      int32_t b = le::GetI32(rec + continuation_offset::kBackLink);
      if (b != back) Report(cit, r, "back link " + std::to_string(b) + ", expected " + std::to_string(back));
      // The text begins with its length byte. An other-authors record holds codes instead of a
      // text, so it is left out of this test.
      if (kind != kKindOtherAuthors && rec[continuation_offset::kText] > kTitleLineMax)
        Report(cit, r, "text length " + std::to_string(rec[continuation_offset::kText]));
      out.push_back(r);
      // Tested after the record is added, so with a max of 2 the walk stops at the third record
      // and returns all three.
      if (static_cast<int>(out.size()) > max) {
        Report(cit, n, std::string("more than ") + std::to_string(max) + " " + what + " records");
        break;
      }
      // An other-authors record stands alone, so no next link is read from it.
      if (kind == kKindOtherAuthors) break;
      back = r;
      r = le::GetI32(rec + continuation_offset::kNextLink);
    }
    return out;
  }

  // --- Codes the citations name ----------------------------------------

  struct Reference {
    int32_t citation;
    std::string field;
    CodeTableKind table;
    int16_t code;
  };
  // Filled by NoteReferences while the citation records are checked and read by CheckReferences,
  // which must therefore run after CheckTreeAndCitations.
  std::vector<Reference> references;

  // Notes each code with the name of its field for the report. A code of 0 or less names nothing
  // and is passed over. The other authors follow the two in the main record, so their first code
  // is reported as author 3.
  void NoteReferences(int32_t n, const CitationRecord& r, const OtherAuthors& others) {
    auto note = [&](std::string field, CodeTableKind table, int16_t code) {
      if (code > 0) references.push_back({n, std::move(field), table, code});
    };
    note("author 1", CodeTableKind::kAuthors, r.author1);
    note("author 2", CodeTableKind::kAuthors, r.author2);
    for (size_t i = 0; i < others.codes.size(); ++i)
      note("author " + std::to_string(i + 3), CodeTableKind::kAuthors, others.codes[i]);
    note("journal", CodeTableKind::kJournals, r.journal);
    for (size_t i = 0; i < r.keywords.size(); ++i)
      note("key " + std::to_string(i + 1), CodeTableKind::kKeys, r.keywords[i]);
  }

  template <typename Rec>
  static std::set<int16_t> CodesInUse(const RawFile& data) {
    std::set<int16_t> codes;
    for (int32_t r = 1; r < data.count; ++r) {
      if (!InUse(data, r)) continue;
      Rec rec;
      rec.Load(data.Record(r));
      codes.insert(rec.code);
    }
    return codes;
  }

  // Every code a filed citation names is the code of a table record in use
  // (active or inactive); a table that could not be read was reported already.
  void CheckReferences(const RawFile& cit, const RawFile& au, const RawFile& jnl, const RawFile& key) {
    // The codes of each table are gathered once, so that each reference costs a lookup and not a
    // pass over the table.
    const std::set<int16_t> authors = CodesInUse<AuthorRecord>(au);
    const std::set<int16_t> journals = CodesInUse<JournalRecord>(jnl);
    const std::set<int16_t> keys = CodesInUse<KeyRecord>(key);
    for (const Reference& ref : references) {
      const RawFile& table = ref.table == CodeTableKind::kAuthors    ? au
                             : ref.table == CodeTableKind::kJournals ? jnl
                                                                     : key;
      const std::set<int16_t>& codes = ref.table == CodeTableKind::kAuthors    ? authors
                                       : ref.table == CodeTableKind::kJournals ? journals
                                                                               : keys;
      // A table that is not usable gives an empty set of codes; without the first test every
      // reference to it would be reported.
      if (!table.usable || codes.count(ref.code)) continue;
      Report(cit, ref.citation, ref.field + " code " + std::to_string(ref.code) + " is not in " + table.label);
    }
  }

  // Goes through the file by record number and not along the subjects' chains, so that a filed
  // citation no chain reaches is checked too. On the way it gathers the entries both citation
  // indexes should hold and the codes for CheckReferences.
  void CheckCitationRecords(const RawFile& sbj, const RawFile& cit, const Index& cax, const Index& ckx) {
    std::set<Entry> want_authors, want_keywords;
    std::set<int32_t> claimed;
    for (int32_t n = 1; n < cit.count; ++n) {
      if (cit.free[n] || !IsMainCitationRecord(cit.Record(n))) continue;
      CitationRecord r;
      r.Load(cit.Record(n));
      // A main record never filed under a subject (its slot reserved by a
      // filing that was cut off, left as zeros) is a record nothing reaches.
      if (r.subject == 0) continue;
      // Only the range is tested here; whether the subject's chain agrees with this link is tested
      // by CheckCitationChain.
      if (sbj.usable && !sbj.InRange(r.subject))
        Report(cit, n, "subject link " + std::to_string(r.subject) + " is outside " + sbj.label);
      FollowChain(cit, n, r.first_title_continuation, kKindTitleContinuation, kMaxTitleContinuations, "title", claimed);
      FollowChain(cit, n, r.first_notes, kKindNotes, kMaxNotesRecords, "notes", claimed);
      OtherAuthors a;
      if (r.other_authors != 0) {
        auto others = FollowChain(cit, n, r.other_authors, kKindOtherAuthors, 1, "other-authors", claimed);
        // A record that could not be followed leaves its codes out of the expected entries, so the
        // author index entries made from them are reported as well.
        if (!others.empty()) a.Load(cit.Record(others[0]) + other_authors_offset::kCodes);
      }
      // Entries are kept in a set, so a citation naming one code in two fields is expected once in
      // the index.
      for (int16_t code : AuthorCodes(r, a)) want_authors.insert({CodeKey(code).str(), n});
      for (int16_t code : KeywordCodes(r)) want_keywords.insert({CodeKey(code).str(), n});
      NoteReferences(n, r, a);
    }
    CompareEntries(cax, want_authors, cit, "author code");
    CompareEntries(ckx, want_keywords, cit, "keyword code");
  }

  // The journal index against the journal of every filed main record.
  void CheckJournalIndex(const RawFile& cit, const Index& cjx) {
    if (!cit.usable) return;
    std::set<Entry> want;
    for (int32_t n = 1; n < cit.count; ++n) {
      if (cit.free[n] || !IsMainCitationRecord(cit.Record(n))) continue;
      CitationRecord r;
      r.Load(cit.Record(n));
      // The journal code is taken as it stands, so a filed citation whose code is 0 is expected
      // under the key of 0.
      if (r.subject != 0) want.insert({CodeKey(r.journal).str(), n});
    }
    CompareEntries(cjx, want, cit, "journal code");
  }
};

// Counts by the same test as InUse, for the subjects and the code tables; the citation file, with
// its several kinds of record, needs FiledCitations. An unusable file counts as 0.
int64_t RecordsInUse(const RawFile& f) {
  int64_t n = 0;
  for (int32_t r = 1; r < f.count; ++r)
    if (f.usable && !f.free[r] && le::GetI32(f.Record(r)) == 0) ++n;
  return n;
}

int64_t FiledCitations(const RawFile& cit) {
  int64_t n = 0;
  for (int32_t r = 1; r < cit.count; ++r) {
    if (!cit.usable || cit.free[r] || !IsMainCitationRecord(cit.Record(r))) continue;
    CitationRecord c;
    c.Load(cit.Record(r));
    if (c.subject != 0) ++n;
  }
  return n;
}

}  // namespace

// Returns the report lines, none when nothing was found. The log is read first, since every Read
// depends on it. counts and notices may be null. The waiting log is not written into the files
// here; mend_side_store is handed on to CheckSideStore.
std::vector<std::string> CheckDatabase(std::string_view drive, std::string_view name, CheckedCounts* counts,
                                       std::vector<std::string>* notices, bool mend_side_store) {
  Checker c;
  c.log = store::ReadChangeLog(DatabaseFileName(drive, name, std::string(".") + store::kLogExtension));
  auto dos = [&](DatabaseFile file) { return DatabaseFileName(drive, name, FileEntry(file).extension); };
  auto data = [&](DatabaseFile file) { return c.Read(dos(file), FileEntry(file).length); };
  // The length in the file table is a record length for a data file but a key length for an index,
  // so the two kinds need separate readers.
  auto index = [&](DatabaseFile file) {
    const DatabaseFileEntry& entry = FileEntry(file);
    return c.ReadIndex(dos(file), entry.length, entry.kind == FileKind::kDuplicatesIndex);
  };

  RawFile cit = data(DatabaseFile::kCit);
  Checker::Index ckx = index(DatabaseFile::kCkx);
  Checker::Index cax = index(DatabaseFile::kCax);
  RawFile au = data(DatabaseFile::kAu);
  Checker::Index acx = index(DatabaseFile::kAcx);
  Checker::Index anx = index(DatabaseFile::kAnx);
  RawFile key = data(DatabaseFile::kKey);
  Checker::Index kcx = index(DatabaseFile::kKcx);
  Checker::Index knx = index(DatabaseFile::kKnx);
  RawFile jnl = data(DatabaseFile::kJnl);
  Checker::Index jcx = index(DatabaseFile::kJcx);
  Checker::Index jnx = index(DatabaseFile::kJnx);
  RawFile sbj = data(DatabaseFile::kSbj);
  Checker::Index snx = index(DatabaseFile::kSnx);

  c.CheckTreeAndCitations(sbj, snx, cit, cax, ckx);
  // The journal index is checked when it is current; one that is missing or
  // whose stamp does not match is made anew when the database is opened.
  CitationFileStamp now, kept;
  // Each test guards the next, so the stamps are compared only when both could be read. The index
  // is read as one with duplicates, because many citations can name the same journal.
  if (platform::DosFileExists(JournalIndexName(drive, name)) && StampOfCitationFile(dos(DatabaseFile::kCit), &now) &&
      ReadJournalStamp(JournalStampName(drive, name), &kept) && now == kept)
    c.CheckJournalIndex(cit, c.ReadIndex(JournalIndexName(drive, name), kCodeKeyLength, true));
  c.CheckCodeTable<AuthorRecord>(au, acx, anx, [](const AuthorRecord& r) { return r.name.str(); });
  c.CheckCodeTable<KeyRecord>(key, kcx, knx, [](const KeyRecord& r) { return r.phrase.str(); });
  c.CheckCodeTable<JournalRecord>(jnl, jcx, jnx, [](const JournalRecord& r) { return r.abbreviation.str(); });
  c.CheckReferences(cit, au, jnl, key);
  if (counts) {
    counts->citations = FiledCitations(cit);
    counts->subjects = RecordsInUse(sbj);
    counts->authors = RecordsInUse(au);
    counts->journals = RecordsInUse(jnl);
    counts->keys = RecordsInUse(key);
    counts->index_entries = 0;
    // Counts the entries the walks reached, so a damaged index adds only those found before its
    // walk broke off. The journal index is not counted.
    for (const Checker::Index* x : {&ckx, &cax, &acx, &anx, &kcx, &knx, &jcx, &jnx, &snx})
      counts->index_entries += static_cast<int64_t>(x->entries.size());
  }

  std::string side_path;
  // The side store is checked against the main citation records, so it is passed over when the
  // citation file could not be read. The map is keyed by record number and includes main records
  // not filed under a subject.
  if (cit.usable && platform::ResolveDosName(DatabaseFileName(drive, name, kSideStoreExtension), &side_path)) {
    std::map<int32_t, CitationRecord> mains;
    for (int32_t n = 1; n < cit.count; ++n) {
      if (cit.free[n] || !IsMainCitationRecord(cit.Record(n))) continue;
      CitationRecord r;
      r.Load(cit.Record(n));
      mains.emplace(n, r);
    }
    SideStoreReport side = CheckSideStore(side_path, mains, mend_side_store);
    c.problems.insert(c.problems.end(), side.problems.begin(), side.problems.end());
    if (notices) notices->insert(notices->end(), side.notices.begin(), side.notices.end());
  }
  return c.problems;
}

std::vector<std::string> CheckDatabase(const DatabaseListRecord& database, CheckedCounts* counts,
                                       std::vector<std::string>* notices, bool mend_side_store) {
  return CheckDatabase(database.drive.view(), database.name.view(), counts, notices, mend_side_store);
}

// Makes the index files anew in the order of the file table, then the journal index, the word
// index and the side store's indexes. Both pointers must be set and the groups closed. On failure
// it returns false with the reason in error; what was rebuilt before stays so and is named in
// lines.
bool RebuildIndexes(const DatabaseListRecord& db, std::vector<std::string>* lines, std::string* error) {
  for (const DatabaseFileEntry& e : kDatabaseFiles) {
    if (e.kind == FileKind::kData) continue;
    platform::EndOnPendingSignal();  // each index is rebuilt whole or not begun
    std::string host;
    if (!platform::ResolveDosName(DatabaseFileName(db, e.file), &host)) {
      *error = DatabaseFileName(db, e.file) + " is not an acceptable file name";
      return false;
    }
    std::error_code ec;
    if (std::filesystem::exists(host, ec)) {
      // The copy replaces the one from an earlier run, so only the index as it stood just before
      // this run is kept. An index that is missing is simply made.
      std::filesystem::copy_file(host, host + ".bak", std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) {
        *error = "cannot back up " + host + ": " + ec.message();
        return false;
      }
    }
    RebuildIndex(db, e.file);
    lines->push_back("rebuilt " + DatabaseFileName(db, e.file));
  }
  for (const std::string& line : CompleteCutOffFilings(db)) lines->push_back(line);
  // Last: completing the filings writes the citation file, which the journal
  // index's stamp records.
  std::string journal = JournalIndexName(db.drive.view(), db.name.view());
  std::string host;
  std::error_code ec;
  if (platform::ResolveDosName(journal, &host) && std::filesystem::exists(host, ec)) {
    std::filesystem::copy_file(host, host + ".bak", std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      *error = "cannot back up " + host + ": " + ec.message();
      return false;
    }
  }
  // Made whether or not one was there before; only the copy above depends on an existing file.
  RebuildJournalIndex(db.drive.view(), db.name.view());
  lines->push_back("rebuilt " + journal);
  std::string word_error;
  if (!RebuildWordIndex(db, nullptr, word_error)) {
    *error = "cannot make the word index: " + word_error;
    return false;
  }
  lines->push_back("rebuilt the word index");
  std::string side_path = SideStorePath(db);
  // A database without a side store is complete as it is: nothing is made and no line is added.
  if (!side_path.empty() && std::filesystem::exists(side_path, ec)) {
    std::unique_ptr<SideStore> side = SideStore::OpenPath(side_path, false, error);
    if (!side || !side->RebuildIndexes()) {
      // When opening fails the reason is already in error; when the store opened but its rebuild
      // failed, the reason has to be fetched from the store. Both then get the same opening words.
      if (side) *error = side->LastError();
      *error = "cannot rebuild the indexes of " + side_path + ": " + *error;
      return false;
    }
    lines->push_back("rebuilt the indexes of " +
                     DatabaseFileName(db.drive.view(), db.name.view(), kSideStoreExtension));
  }
  return true;
}

// Opens the log first, which replays the changes a crash left in it. Indexes made before that
// would be filled from data files still lacking those changes. What became of the log is put in
// lines ahead of the rebuild's own lines.
bool RebuildIndexesAfterLog(const DatabaseListRecord& db, std::vector<std::string>* lines, std::string* error) {
  store::LogOpen log = OpenDatabaseLog(db);
  if (log.set_aside) lines->push_back(log.message);
  if (log.replayed > 0)
    lines->push_back("replayed " + std::to_string(log.replayed) + (log.replayed == 1 ? " change" : " changes") +
                     " from the change log");
  bool ok = false;
  {
    // The inner block ends this scope before the log is closed below, whether the rebuild worked
    // or not.
    store::ChangeScope change;
    ok = RebuildIndexes(db, lines, error);
  }
  store::CloseChangeLog();
  return ok;
}

namespace {

// Joins a number and its noun, taking the singular for 1 alone: 0 citations, 1 citation, 2
// citations.
std::string Counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Builds the closing line of a check, such as NAME: 2 problems found (1 citation, 3 subjects, and
// so on through the index entries). The counts are given even when nothing was found.
std::string CheckSummary(std::string_view name, size_t problems, const CheckedCounts& n) {
  std::string text = std::string(name) + ": ";
  if (problems == 0)
    text += "no problems found";
  else
    text += Counted(static_cast<int64_t>(problems), "problem found", "problems found");
  text += " (" + Counted(n.citations, "citation", "citations") + ", " + Counted(n.subjects, "subject", "subjects") +
          ", " + Counted(n.authors, "author", "authors") + ", " + Counted(n.journals, "journal", "journals") + ", " +
          Counted(n.keys, "key", "keys") + ", " + Counted(n.index_entries, "index entry", "index entries") + ")";
  return text;
}

}  // namespace catalog
