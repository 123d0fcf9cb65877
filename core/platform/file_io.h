// The file layer under the store: every write, append, truncation and sync
// of a database file or its change log goes through these few calls, which
// count them and, for tests, fail or stop one of them on purpose.
//
// The fault setting QUILL_FAULT (read by ResetFileIo, which ResetMachine
// calls; SetFileFault sets it from a test) takes one of
//   write:N:ERR   the N-th write (WriteAt, WriteRunAt, Truncate) fails with ERR
//   sync:N:ERR    the N-th sync fails with ERR
//   stop:N        the N-th write puts half of its bytes, then throws FaultStop,
//                 standing in for the process being killed there
//   write:N+:ERR  the N-th write and every later one fail (a disk that stays
//   sync:N+:ERR   full), likewise for syncs
// with N counted from 1 since the reset and ERR one of ENOSPC, EIO. Without
// the "+" the fault fires once. Counts: FileIoCounts().
//
// Promises: the calls retry EINTR and short writes; a failure returns false
// with errno set; nothing is buffered in the process.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Thrown by a write that the fault setting stops. Catch it where the killed
// program's run would have ended (a test), then drop the run's state
// unwritten.
struct FaultStop {};

struct FileIoCounts {
  long writes = 0;
  long syncs = 0;
};

// Writes all len bytes at offset at; false with errno on failure.
bool WriteAt(int fd, const void* buffer, size_t len, off_t at);
// Writes the n buffers one after the other from offset at, as one write
// (one count, one fault); false with errno on failure.
bool WriteRunAt(int fd, const iovec* parts, int n, off_t at);
// Sets the file's size.
bool Truncate(int fd, off_t size);
// fdatasync; false with errno on failure.
bool SyncData(int fd);
// fsync of the directory holding host (after a file was made or renamed).
bool SyncDirectoryOf(const std::string& host);

FileIoCounts& IoCounts();
// Clears the counts and takes the fault from QUILL_FAULT.
void ResetFileIo();
// Sets the fault as QUILL_FAULT would ("" for none) and clears the counts;
// false when the text is not a fault.
bool SetFileFault(const std::string& setting);

}  // namespace platform
