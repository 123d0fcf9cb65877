/*
 * Turns a typed DOS name into a host path and tests or deletes the file there. The drive prefix is
 * taken off first and picks the directory, the rest must pass the name check, and only then is the
 * directory searched for an entry that differs in case at most. Existence tests and deletion both
 * go through this one path, so a refused name never reaches the file system.
 */
#include "core/platform/dos_names.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "core/platform/machine.h"

namespace platform {

namespace {

bool IsDeviceName(std::string_view base) {
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  // The lengths are compared first, because strncasecmp over base.size() characters alone would
  // also take "CO" for CON.
  for (const char* d : kDevices)
    if (base.size() == std::char_traits<char>::length(d) && strncasecmp(base.data(), d, base.size()) == 0) return true;
  return false;
}

}  // namespace

bool MatchCaseBlind(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    // Without an exact match the scan runs to the end, and the last case-blind match stays in
    // *found.
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      *found = e->d_name;
      ok = true;
      if (name == e->d_name) break;  // an exact match wins over a case-blind one
    }
  }
  closedir(d);
  return ok;
}

bool IsValidDosFileName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  int dots = 0;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) return false;
    switch (c) {
      case ' ':
      case '/':
      case '\\':
      case ':':
      case '*':
      case '?':
      case '<':
      case '>':
      case '|':
      case '"':
      case '+':
      case '=':
      case ';':
      case ',':
      case '[':
      case ']':
        return false;
      default:
        break;
    }
    if (c == '.') ++dots;
  }
  if (dots > 1) return false;
  if (name.front() == '.') return false;
  // Only the part before the dot is checked, so CON.TXT is refused like CON. Without a dot, find
  // gives npos and the whole name is the base.
  std::string_view base = name.substr(0, name.find('.'));
  if (base.empty() || IsDeviceName(base)) return false;
  return true;
}

std::string DriveDirectory(char letter) {
  Machine& m = M();
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  // A drive with no directory set falls through to the current directory, as does letter 0.
  if (letter >= 'A' && letter <= 'Z' && !m.drive_dir[letter - 'A'].empty()) return m.drive_dir[letter - 'A'];
  return m.current_dir;
}

bool ResolveDosName(std::string_view dos_name, std::string* host) {
  char drive = 0;
  std::string_view name = dos_name;
  if (name.size() >= 2 && name[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    drive = name[0];
    // The prefix must go before the check below, which refuses any colon. "b:Data.txt" leaves
    // drive 'b' and "Data.txt".
    name.remove_prefix(2);
  }
  if (!IsValidDosFileName(name)) return false;
  std::string dir = DriveDirectory(drive);
  std::string file(name);
  std::string found;
  // When nothing matches, the typed spelling is kept and the call still succeeds, so a new file
  // can be made under it.
  if (MatchCaseBlind(dir, file, &found)) file = found;
  *host = dir + "/" + file;
  return true;
}

bool DosFileExists(std::string_view dos_name) {
  std::string host;
  if (!ResolveDosName(dos_name, &host)) return false;
  return access(host.c_str(), F_OK) == 0;
}

bool DosDeleteFile(std::string_view dos_name) {
  std::string host;
  if (!ResolveDosName(dos_name, &host)) return false;
  return std::remove(host.c_str()) == 0;
}

}  // namespace platform
