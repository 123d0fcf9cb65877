// quill: the command line of the Quillery System, for scripts and terminals.
//
// One program with subcommands (quill --help lists them, quill COMMAND
// --help tells one), working in the current directory as the full-screen
// programs do (DBList, the drives of QUILL_DRIVE_x) or in -C DIR. It runs
// on the catalog and store layers and the data modules above them, never
// on a screen. Writing commands take the directory lock and the database's
// lock as the full-screen programs do; reading commands take the database's
// lock shared. Errors go to standard error; the exit code is 0 on success, 1
// when nothing was found or records were rejected, 2 for a usage error or a
// failure (a fatal store error included).
#pragma once

namespace quill {

inline constexpr int kExitOk = 0;
inline constexpr int kExitNothing = 1;
inline constexpr int kExitError = 2;

// The whole run; returns the exit code. Standard output and standard error
// are the process's own.
int Main(int argc, char** argv);

}  // namespace quill
