// DOS file names on the host file system.
//
// A DOS name is [D:]NAME[.EXT]; the drive letter picks a directory from the
// drive settings (QUILL_DRIVE_A .. QUILL_DRIVE_Z; default: the current
// directory), a name without one lives in the current directory. Existing
// files are matched without regard to case; a new file is created with the
// name as given. A name DOS would refuse (path separators, "..", wildcards,
// device characters, blanks, control characters, an empty name, more than 8 + 3
// characters is allowed and kept) fails with DOS error 3 "Path not found"
// so that no typed text can reach outside the data directories.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The DOS error number of a refused name.
constexpr int kDosPathNotFound = 3;

// True when the DOS name is acceptable; *host receives the host path (the
// existing file matched case-blind when there is one).
bool ResolveDosName(std::string_view dos_name, std::string* host);
// True when the file name part (no drive) is one DOS would accept.
bool IsValidDosFileName(std::string_view name);
// The name of an existing entry of the host directory dir that equals name
// without regard to case (an exact match first); false when there is none.
bool MatchCaseBlind(const std::string& dir, const std::string& name, std::string* found);
// Host directory of a drive letter ('A'..'Z', either case) or of the current
// directory when letter is 0.
std::string DriveDirectory(char letter);

bool DosFileExists(std::string_view dos_name);
bool DosDeleteFile(std::string_view dos_name);

}  // namespace platform
