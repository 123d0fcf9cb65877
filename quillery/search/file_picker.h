// The file picker: a one-column pick list of the files of a directory that
// match a pattern, followed by its subdirectories.
//
// The list starts in the DOS current directory (platform::M().current_dir).
// Names match the pattern without regard to case; files are listed first,
// then subdirectories with a trailing backslash, each part in case-blind
// alphabetical order; names starting with a dot are not listed. Choosing a
// subdirectory lists it with the same pattern; inside one, "..\" leads back
// up, never above the starting directory. The arrows, PgUp, PgDn, Home and End
// move, Enter chooses, Esc cancels. The picker opens and closes its own
// window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace search {

inline constexpr int kPickerDone = 0;       // chosen, or cancelled (empty path)
inline constexpr int kPickerNoMatch = 2;    // no file of the starting directory matches
inline constexpr int kPickerBadVideo = 3;   // video mode none of 0, 1, 2, 3, 7
inline constexpr int kPickerNoMemory = 4;   // not enough heap for the list
inline constexpr int kPickerDosError = 15;  // the directory could not be read

// Each listed name takes this much of the heap budget while the list is shown.
inline constexpr long kPickerEntryBytes = 32;

// True when the BIOS video mode is one the list windows can draw in.
bool SupportedVideoMode();

// A DOS wildcard pattern ("*.FMT", "?"), matched without regard to case.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// Runs the picker; *host_path receives the chosen file's host path, empty
// after Esc. Returns one of the codes above. The extra entries (when given)
// are listed after the files of the starting directory; choosing one sets
// *extra_chosen to its index (else it is -1) and leaves the path empty.
int PickFile(std::string_view pattern, std::string* host_path, const std::vector<std::string>& extra = {},
             int* extra_chosen = nullptr);

}  // namespace search
