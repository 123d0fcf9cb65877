/*
 * Carries out positioned writes, truncations and syncs while counting them in one process-wide
 * state that also holds the armed fault. Each operation raises its count first and then compares
 * it with the fault, so a fault hits before the real system call. What remains is written in a
 * loop until all bytes are out or an error ends it. Setting a fault replaces the whole state,
 * which is why counts restart with it.
 */
#include "core/platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/platform/machine.h"

namespace platform {

namespace {

enum class FaultKind { kNone, kWrite, kSync, kStop };

struct FileIoState {
  FileIoCounts counts;
  FaultKind kind = FaultKind::kNone;
  long at = 0;
  int error = 0;
  bool onward = false;  // every one from the at-th on fails (a disk that stays full)
};

FileIoState g_io;

// True when this write or sync is the one the setting fails (errno set).
bool Faults(FaultKind kind, long count) {
  // With at = 3 a single fault matches count 3 only, while an onward one matches 3, 4, 5 and so
  // on.
  if (g_io.kind != kind || count < g_io.at || (count > g_io.at && !g_io.onward)) return false;
  // Disarmed once it fires, so a retry of the failed operation goes through.
  if (!g_io.onward) g_io.kind = FaultKind::kNone;
  errno = g_io.error;
  return true;
}

// Counts a write; stops or fails it when the setting says so.
bool BeginWrite(int fd, const void* buffer, size_t len, off_t at) {
  long n = ++g_io.counts.writes;
  if (g_io.kind == FaultKind::kStop && n == g_io.at) {
    g_io.kind = FaultKind::kNone;
    // A write of 4096 bytes leaves its first 2048. A truncation passes no buffer, so it stops with
    // the file's size unchanged.
    if (buffer && len > 1) (void)::pwrite(fd, buffer, len / 2, at);
    throw FaultStop{};
  }
  return !Faults(FaultKind::kWrite, n);
}

}  // namespace

bool WriteAt(int fd, const void* buffer, size_t len, off_t at) {
  if (!BeginWrite(fd, buffer, len, at)) return false;
  size_t done = 0;
  while (done < len) {
    ssize_t put = ::pwrite(fd, static_cast<const uint8_t*>(buffer) + done, len - done, at + static_cast<off_t>(done));
    // Retries stay inside this loop, so an interrupted or short write still counts as one.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      // A return of 0 sets no errno, but callers rely on one after a failure.
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

bool WriteRunAt(int fd, const iovec* parts, int n, off_t at) {
  size_t total = 0;
  for (int i = 0; i < n; ++i) total += parts[i].iov_len;
  long count = ++g_io.counts.writes;
  if (g_io.kind == FaultKind::kStop && count == g_io.at) {
    // Half of the run's bytes, in order, as a killed process may leave them.
    g_io.kind = FaultKind::kNone;
    size_t left = total / 2;
    off_t to = at;
    for (int i = 0; i < n && left > 0; ++i) {
      size_t k = std::min(left, parts[i].iov_len);
      (void)::pwrite(fd, parts[i].iov_base, k, to);
      to += static_cast<off_t>(k);
      left -= k;
    }
    throw FaultStop{};
  }
  if (Faults(FaultKind::kWrite, count)) return false;
  // Whole buffers from `first` on, the first of them from `skip` on.
  std::vector<iovec> rest(parts, parts + n);
  size_t first = 0;
  off_t to = at;
  while (first < rest.size()) {
    // One pwritev call takes at most IOV_MAX buffers; a longer run needs several rounds.
    int k = static_cast<int>(std::min<size_t>(rest.size() - first, IOV_MAX));
    ssize_t put = ::pwritev(fd, rest.data() + first, k, to);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    to += put;
    size_t done = static_cast<size_t>(put);
    while (first < rest.size() && done >= rest[first].iov_len) done -= rest[first++].iov_len;
    // The write ended inside a buffer. With buffers of 100 and 50 bytes and 120 written, the first
    // is passed over and the second starts 20 bytes in with 30 left. The change is made in the
    // copied list, so the caller's parts stay as they were.
    if (first < rest.size() && done > 0) {
      rest[first].iov_base = static_cast<uint8_t*>(rest[first].iov_base) + done;
      rest[first].iov_len -= done;
    }
  }
  return true;
}

bool Truncate(int fd, off_t size) {
  if (!BeginWrite(fd, nullptr, 0, 0)) return false;
  while (::ftruncate(fd, size) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool SyncData(int fd) {
  if (Faults(FaultKind::kSync, ++g_io.counts.syncs)) return false;
  return ::fdatasync(fd) == 0;
}

bool SyncDirectoryOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  // A bare name lies in ".", and a file directly under the root in "/", where cutting at the slash
  // would leave an empty path.
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Counts as a sync, so a sync fault can hit a directory as well as a file.
  bool ok = SyncData(fd);
  ::close(fd);
  return ok;
}

FileIoCounts& IoCounts() { return g_io.counts; }

bool SetFileFault(const std::string& setting) {
  // Cleared before parsing, so a refused setting leaves no fault armed and the counts at zero.
  g_io = FileIoState{};
  if (setting.empty()) return true;
  size_t c1 = setting.find(':');
  if (c1 == std::string::npos) return false;
  std::string kind = setting.substr(0, c1);
  std::string rest = setting.substr(c1 + 1);
  size_t c2 = rest.find(':');
  char* end = nullptr;
  // Without a second colon c2 is npos and the count takes all the rest, as in "stop:4".
  std::string count = rest.substr(0, c2);
  long n = std::strtol(count.c_str(), &end, 10);
  // strtol leaves end at the first character after the digits, which is where the "+" stands.
  bool onward = end && *end == '+';
  std::string err = c2 == std::string::npos ? "" : rest.substr(c2 + 1);
  if (n < 1) return false;
  FileIoState s;
  s.at = n;
  s.onward = onward;
  if (kind == "stop") {
    if (onward) return false;
    s.kind = FaultKind::kStop;
  } else {
    s.kind = kind == "write" ? FaultKind::kWrite : kind == "sync" ? FaultKind::kSync : FaultKind::kNone;
    s.error = err == "ENOSPC" ? ENOSPC : err == "EIO" ? EIO : 0;
    if (s.kind == FaultKind::kNone || s.error == 0) return false;
  }
  g_io = s;
  return true;
}

void ResetFileIo() { SetFileFault(Setting("QUILL_FAULT")); }

}  // namespace platform
