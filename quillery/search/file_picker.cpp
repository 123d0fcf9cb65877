/*
 * Lets the user pick a file that matches a pattern from the current directory or a directory below
 * it. In each round PickFile reads the directory it stands in and builds a list, and ChooseEntry
 * shows the list and returns an index. Choosing a directory only changes the path for the next
 * round; choosing a file or an extra entry, or pressing Esc, ends the loop. The return value tells
 * whether the list could be shown, while the outputs tell what was chosen.
 */
#include "quillery/search/file_picker.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/keys.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"

namespace search {

namespace {

constexpr int kListTop = 2;
constexpr int kMaxVisible = 15;  // the list stays above the question at row 20
constexpr int kMinWidth = 16;

struct Entry {
  std::string name;
  bool directory = false;
  // Index into the caller's list, or -1 for an entry that came from the directory or for "..".
  int extra = -1;  // one of the caller's extra entries
};

bool CaseBlindLess(const Entry& a, const Entry& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; }

bool IsDirectory(const std::string& path) {
  struct stat st;
  // lstat doesn't follow links, so a symbolic link to a directory isn't entered; it is listed as a
  // file if its name matches. A failed lstat counts as no directory too.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the directory; false when it cannot be read.
bool ListDirectory(const std::string& dir, std::string_view pattern, std::vector<Entry>* files,
                   std::vector<Entry>* dirs) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Drops "." and ".." along with hidden names. PickFile adds its own ".." below the start, so
    // the list offers no way above the starting directory.
    if (name.empty() || name[0] == '.') continue;
    // Directories are listed whatever the pattern says, so that the user can reach matching files
    // further down.
    if (IsDirectory(dir + "/" + name))
      dirs->push_back({name, true});
    else if (MatchesPattern(pattern, name))
      files->push_back({name, false});
  }
  closedir(d);
  std::sort(files->begin(), files->end(), CaseBlindLess);
  std::sort(dirs->begin(), dirs->end(), CaseBlindLess);
  return true;
}

// The backslash is for display only; `name` stays bare because PickFile builds the path from it.
std::string Shown(const Entry& e) { return e.directory ? e.name + "\\" : e.name; }

void DrawList(const std::vector<Entry>& list, int first, int current, int top, int left, int width, int visible) {
  int normal = screen::Attr().normal;
  for (int i = 0; i < visible; ++i) {
    int index = first + i;
    int attr = index == current ? screen::Attr().highlight : normal;
    std::string text = index < static_cast<int>(list.size()) ? " " + Shown(list[index]) : "";
    // Padding or cutting to the inner width makes a row overwrite all that stood there before: a
    // width of 16 leaves 14 columns inside the frame.
    text.resize(static_cast<size_t>(width - 2), ' ');
    screen::WriteAt(top + 1 + i, left + 1, attr, text);
  }
}

// Shows the list and lets the user move; returns the chosen index or -1 for Esc.
int ChooseEntry(const std::vector<Entry>& list, std::string_view title) {
  int widest = static_cast<int>(title.size()) + 2;
  for (const Entry& e : list) widest = std::max(widest, static_cast<int>(Shown(e).size()) + 2);
  // The first 2 added leaves a space on either side of the text, the second makes room for the
  // frame. A longest name of 20 gives 22, then a width of 24, which on 80 columns starts at column
  // 29.
  int width = std::min(std::max(widest + 2, kMinWidth), platform::kColumns);
  int visible = std::min(static_cast<int>(list.size()), kMaxVisible);
  if (visible < 1) visible = 1;
  int left = (platform::kColumns - width) / 2 + 1;
  int normal = screen::Attr().normal;
  screen::OpenWindow(kListTop, left, visible + 2, width, normal, normal, screen::kDoubleFrame);
  screen::FrameTitle(title, screen::kTitleCentred, screen::kTopEdge);
  screen::HideCursor();
  int count = static_cast<int>(list.size());
  int current = 0, first = 0;
  int chosen = -1;
  for (;;) {
    // Scrolls just far enough to show the current entry: with 15 rows and `first` at 0, moving to
    // entry 15 sets `first` to 1. This also covers the jumps made by wrapping, Home and End.
    if (current < first) first = current;
    if (current >= first + visible) first = current - visible + 1;
    DrawList(list, first, current, kListTop, left, width, visible);
    screen::Key key = screen::GetKey({screen::kEnterKey, screen::kEscKey},
                                     {screen::scan::kUp, screen::scan::kDown, screen::scan::kPgUp, screen::scan::kPgDn,
                                      screen::scan::kHome, screen::scan::kEnd});
    if (key == screen::kEnterKey) {
      if (count == 0) continue;
      chosen = current;
      break;
    }
    if (!key.extended) break;  // Esc
    if (count == 0) continue;
    switch (key.code) {
      case screen::scan::kUp:
        // The arrows wrap round at both ends, while the page keys below stop there.
        current = current > 0 ? current - 1 : count - 1;
        break;
      case screen::scan::kDown:
        current = current + 1 < count ? current + 1 : 0;
        break;
      case screen::scan::kPgUp:
        current = std::max(current - visible, 0);
        break;
      case screen::scan::kPgDn:
        current = std::min(current + visible, count - 1);
        break;
      case screen::scan::kHome:
        current = 0;
        break;
      case screen::scan::kEnd:
        current = count - 1;
        break;
      default:
        break;
    }
  }
  screen::CloseWindow();
  return chosen;
}

}  // namespace

// Modes 0 to 3 and 7 are the BIOS text modes.
bool SupportedVideoMode() {
  uint8_t mode = platform::M().bios.video_mode;
  return mode <= 3 || mode == 7;
}

// Matches the whole name, one pattern character per call and without regard to case. A dot is an
// ordinary character, so "*.*" doesn't match a name without one.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  char p = pattern.front();
  if (p == '*') {
    // Tries each possible rest of the name, the empty one included, so a star can stand for
    // nothing or for everything. "*.bib" against "a.bib" fails at i = 0 and matches at i = 1.
    for (size_t i = 0; i <= name.size(); ++i)
      if (MatchesPattern(pattern.substr(1), name.substr(i))) return true;
    return false;
  }
  if (name.empty()) return false;
  bool same =
      p == '?' || std::toupper(static_cast<unsigned char>(p)) == std::toupper(static_cast<unsigned char>(name[0]));
  return same && MatchesPattern(pattern.substr(1), name.substr(1));
}

int PickFile(std::string_view pattern, std::string* host_path, const std::vector<std::string>& extra,
             int* extra_chosen) {
  // Both outputs are reset before the first return. kPickerDone alone doesn't mean a file was
  // chosen: Esc returns it too, with an empty path and -1.
  host_path->clear();
  if (extra_chosen) *extra_chosen = -1;
  if (!SupportedVideoMode()) return kPickerBadVideo;
  const std::string start = platform::M().current_dir;
  std::vector<std::string> below;  // subdirectories entered, from the start down
  for (;;) {
    std::string dir = start;
    for (const std::string& d : below) dir += "/" + d;
    std::vector<Entry> files, dirs;
    if (!ListDirectory(dir, pattern, &files, &dirs)) return kPickerDosError;
    // Only the starting directory ends the picker for want of a matching file, even if it has
    // subdirectories. Further down the list is still shown, so that ".." can lead back.
    if (files.empty() && below.empty()) return kPickerNoMatch;
    std::vector<Entry> list = files;
    if (below.empty())
      for (size_t i = 0; i < extra.size(); ++i) list.push_back({extra[i], false, static_cast<int>(i)});
    if (!below.empty()) list.push_back({"..", true});
    list.insert(list.end(), dirs.begin(), dirs.end());
    long bytes = static_cast<long>(list.size()) * kPickerEntryBytes;
    // The bytes are held only while the list is on screen and must be given back before any of the
    // returns below. `list` is a vector of its own and stays usable afterwards.
    if (platform::MaxAvail() < bytes || !platform::HeapTake(bytes)) return kPickerNoMemory;
    std::string title = " " + std::string(pattern) + " ";
    int chosen = ChooseEntry(list, title);
    platform::HeapGive(bytes);
    if (chosen < 0) return kPickerDone;
    const Entry& e = list[chosen];
    if (e.extra >= 0) {
      if (extra_chosen) *extra_chosen = e.extra;
      return kPickerDone;
    }
    if (!e.directory) {
      *host_path = dir + "/" + e.name;
      return kPickerDone;
    }
    // `below` has an entry to remove here, because ".." is listed only when it isn't empty.
    if (e.name == "..")
      below.pop_back();
    else
      below.push_back(e.name);
  }
}

}  // namespace search
