#include "core/store/data_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>

#include "core/platform/dos_names.h"
#include "core/platform/file_io.h"
#include "core/platform/keyboard.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/store/change_log.h"
#include "core/store/error_report.h"
#include "core/store/store_state.h"

namespace store {

namespace detail {
bool SyncingOff() { return platform::Setting("QUILL_NOSYNC") == "1"; }
}  // namespace detail

namespace {

using detail::SyncingOff;

// Takes fd off the list of files flushed since the last sync; true when it
// was on it.
bool Unlist(int fd) {
  auto& list = State().flushed_fds;
  auto end = std::remove(list.begin(), list.end(), fd);
  bool listed = end != list.end();
  list.erase(end, list.end());
  return listed;
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

int FileHandle::Close() {
  if (fd_ < 0) return 0;
  // A handle dropped without CloseFile (made or opened anew, or destroyed)
  // leaves the list of flushed files; what it flushed is synced first.
  if (Unlist(fd_) && !SyncingOff()) ::fdatasync(fd_);
  std::erase_if(State().open_files, [&](const StoreState::OpenFileIdentity& f) { return f.fd == fd_; });
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

FileView& FileView::operator=(FileView&& o) noexcept {
  if (this != &o) {
    Reset();
    data_ = o.data_;
    size_ = o.size_;
    o.data_ = nullptr;
    o.size_ = 0;
  }
  return *this;
}

bool FileView::Map(int fd, size_t size) {
  Reset();
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<const uint8_t*>(p);
  size_ = size;
  return true;
}

void FileView::Reset() {
  if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

namespace {

// Counts the files this program truncated. A view made before a truncation
// may reach beyond the end of a file that another handle cut short (reading
// there would fault), so after one every view finds its file's size anew.
uint32_t g_truncations = 1;

constexpr size_t kMinView = size_t{1} << 20;

// True when the view holds the first `end` bytes of the file and the file is
// known to hold them.
bool ViewHolds(DataFile& file, int64_t end) {
  if (file.known_epoch != g_truncations) {
    file.view.Reset();
    file.known_bytes = -1;
    file.known_epoch = g_truncations;
  }
  if (file.known_bytes < end) {
    struct stat st;
    if (::fstat(file.file.fd(), &st) != 0) return false;
    file.known_bytes = st.st_size;
    if (file.known_bytes < end) return false;
  }
  if (static_cast<size_t>(end) > file.view.size()) {
    size_t size = std::max({kMinView, 2 * file.view.size(), static_cast<size_t>(2 * file.known_bytes)});
    if (!file.view.Map(file.file.fd(), size)) return false;
  }
  return true;
}

// A read through a view faults (SIGBUS) when the file was cut short behind
// the store's back or the disk fails; the handler jumps back to the copy,
// which then gives up the view. Faults elsewhere go to the previous handler.
sigjmp_buf g_view_jump;
volatile sig_atomic_t g_in_view = 0;
// Where the last fault inside a view read was.
const void* volatile g_fault_address = nullptr;
struct sigaction g_previous_bus;
bool g_bus_guarded = false;

void OnBusError(int, siginfo_t* info, void*) {
  if (g_in_view) {
    g_fault_address = info ? info->si_addr : nullptr;
    siglongjmp(g_view_jump, 1);
  }
  // Not a view read: the faulting instruction runs again under the previous
  // disposition.
  ::sigaction(SIGBUS, &g_previous_bus, nullptr);
}

void GuardViewReads() {
  if (g_bus_guarded) return;
  struct sigaction action {};
  action.sa_sigaction = &OnBusError;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;  // not blocked after the jump
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, &g_previous_bus) == 0) g_bus_guarded = true;
}

// A guarded view read inside another (a visit of records that reads a
// record) keeps the outer one's jump and flag, and gives them back.
struct OuterViewRead {
  OuterViewRead() : in_view(g_in_view) { std::memcpy(&jump, &g_view_jump, sizeof jump); }
  ~OuterViewRead() {
    std::memcpy(&g_view_jump, &jump, sizeof jump);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_in_view = in_view;
  }
  sig_atomic_t in_view;
  sigjmp_buf jump;
};

// Hands bytes [at, at + len) of the view to read under the fault guard;
// false when the reads cannot be guarded or this one faulted (the view is
// then given up). Inside another guarded read it keeps the outer one's jump.
bool GuardedViewRead(DataFile& file, off_t at, size_t len, void (*read)(const uint8_t*, size_t, void*), void* context) {
  GuardViewReads();
  if (!g_bus_guarded) return false;
  std::optional<OuterViewRead> outer;
  if (g_in_view) outer.emplace();
  if (sigsetjmp(g_view_jump, 0) != 0) {
    g_in_view = 0;
    file.view.Reset();
    file.known_bytes = -1;
    return false;
  }
  g_in_view = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  read(file.view.data() + at, len, context);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_in_view = 0;
  return true;
}

bool CopyFromView(DataFile& file, off_t at, void* buffer, size_t len) {
  return GuardedViewRead(
      file, at, len, [](const uint8_t* bytes, size_t n, void* to) { std::memcpy(to, bytes, n); }, buffer);
}

// True when a read of bytes [at, at + len) of whole records may go through
// the view: no change holds records of the file, and the file, its size
// found anew (a file cut inside its last page reads as zeros through the
// view, not as a fault), holds them.
bool ViewServesRecs(DataFile& file, off_t at, size_t len) {
  if (detail::LogHolds(file)) return false;
  file.known_bytes = -1;
  return ViewHolds(file, at + static_cast<off_t>(len));
}

int OpenError(int err) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOMEM:
      return 8;
    default:
      return 5;
  }
}

// Checks a record-length argument as MakeFile and OpenFile do.
void CheckRecordLength(const DataFile& file, int record_length) {
  if (record_length > kMaxRecordLength) State().error = kErrRecordTooLong;
  if (record_length < kMinRecordLength) State().error = kErrRecordTooShort;
  CheckError(file.name, 0);
}

std::string CutName(std::string_view name) { return std::string(name.substr(0, kMaxFileName)); }

// Records that record 0 holds the handle's header values.
void NoteHeaderOnDisk(DataFile& file) {
  file.header_known = true;
  file.header_free_head = file.free_head;
  file.header_free_count = file.free_count;
  file.header_spare = file.spare;
}

}  // namespace

namespace detail {

int DosError(int err, bool writing) {
  switch (err) {
    case EBADF:
      return 6;
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;
    default:
      return writing ? kErrDiskWrite : kErrDiskRead;
  }
}

// Returns 0 or the DOS error of the creation.
static int Create(DataFile& file, std::string_view name, int record_length, bool truncate) {
  LogForget(file);
  file = DataFile{};
  file.name = CutName(name);
  file.record_length = static_cast<int16_t>(record_length);
  std::string host;
  if (!platform::ResolveDosName(file.name, &host)) return platform::kDosPathNotFound;
  if (truncate) ++g_truncations;
  // With a change log the file is cut when the change is committed.
  const bool cut_later = truncate && WillLog();
  int flags = O_RDWR | O_CLOEXEC | (truncate ? O_CREAT : 0) | (truncate && !cut_later ? O_TRUNC : 0);
  int fd = ::open(host.c_str(), flags, 0666);
  if (fd < 0) return OpenError(errno);
  file.file = FileHandle(fd);
  file.host = host;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    file.dev = static_cast<uint64_t>(st.st_dev);
    file.ino = static_cast<uint64_t>(st.st_ino);
  }
  State().open_files.push_back({fd, host, file.dev, file.ino});
  if (cut_later) LogCut(file);
  return 0;
}

int CreateFile(DataFile& file, std::string_view name, int record_length) {
  return Create(file, name, record_length, true);
}

int OpenExisting(DataFile& file, std::string_view name, int record_length) {
  return Create(file, name, record_length, false);
}

void WriteHeader(DataFile& file) {
  auto& page = State().work_page;
  page.fill(0);
  platform::le::PutI32(page.data() + kHeaderFreeHead, file.free_head);
  platform::le::PutI32(page.data() + kHeaderFreeCount, file.free_count);
  platform::le::PutI32(page.data() + kHeaderSpare, file.spare);
  platform::le::PutI16(page.data() + kHeaderRecordLength, file.record_length);
  PutRec(file, 0, page.data());
  NoteHeaderOnDisk(file);
}

void StartNewFile(DataFile& file) {
  file.free_head = -1;
  file.free_count = 0;
  file.spare = 0;
  WriteHeader(file);
  file.record_count = 1;
}

void ReadHeader(DataFile& file) {
  struct stat st;
  if (::fstat(file.file.fd(), &st) != 0) Fail(DosError(errno, false), file.name, 0);
  auto& page = State().work_page;
  if (st.st_size < file.record_length && st.st_size >= kHeaderSize) {
    // Too short for one record of this length: the stored length tells why.
    if (::pread(file.file.fd(), page.data(), kHeaderSize, 0) == kHeaderSize &&
        platform::le::GetI16(page.data() + kHeaderRecordLength) != file.record_length)
      return;
  }
  GetRec(file, 0, page.data());
  int64_t records = LogSize(file, st.st_size) / file.record_length;
  file.record_count = records > INT32_MAX ? INT32_MAX : static_cast<int32_t>(records);
  file.free_head = platform::le::GetI32(page.data() + kHeaderFreeHead);
  file.free_count = platform::le::GetI32(page.data() + kHeaderFreeCount);
  file.spare = platform::le::GetI32(page.data() + kHeaderSpare);
  int16_t stored_length = platform::le::GetI16(page.data() + kHeaderRecordLength);
  if (stored_length != file.record_length) return;  // the caller reports its own error number
  bool head_ok = file.free_head == -1 || (file.free_head >= 1 && file.free_head < file.record_count);
  bool count_ok = file.free_count >= 0 && file.free_count < file.record_count;
  bool agree = (file.free_head == -1) == (file.free_count == 0);
  if (!head_ok || !count_ok || !agree) Fail(kErrFileDamaged, file.name, 0);
  NoteHeaderOnDisk(file);
}

void CloseAndSync(DataFile& file) {
  int fd = file.file.fd();
  bool listed = Unlist(fd);
  bool pending = file.written_since_sync || listed;
  file.view.Reset();
  LogForget(file);
  if (pending && !SyncingOff() && !platform::SyncData(fd)) Fail(DosError(errno, true), file.name, 0);
  int err = file.file.Close();
  if (err) Fail(DosError(err, true), file.name, 0);
}

void NoteTruncation() { ++g_truncations; }

bool ReadInView(DataFile& file, int32_t n, void (*read)(const uint8_t*, size_t, void*), void* context) {
  if (n < 0) return false;
  const size_t len = static_cast<size_t>(file.record_length);
  const off_t at = static_cast<off_t>(n) * file.record_length;
  if (!ViewHolds(file, at + static_cast<off_t>(len))) return false;
  return GuardedViewRead(file, at, len, read, context);
}

void CommitFile(DataFile& file) {
  // Every record is already with the operating system (no buffering here);
  // closing a duplicate handle is the commit the file format was built on.
  // A change's records reach the file at its commit, made durable by the log.
  if (InChange()) return;
  int dup = ::dup(file.file.fd());
  if (dup < 0 || ::close(dup) != 0) Fail(DosError(errno, true), file.name, 0);
  auto& list = State().flushed_fds;
  if (std::find(list.begin(), list.end(), file.file.fd()) == list.end()) list.push_back(file.file.fd());
  file.written_since_sync = false;
}

}  // namespace detail

void MakeFile(DataFile& file, std::string_view name, int record_length) {
  NameScope scope("MakeFile");
  // A failed creation leaves the error code as it was; the caller tests OK.
  State().ok = detail::CreateFile(file, name, record_length) == 0;
  if (!State().ok) return;
  CheckRecordLength(file, record_length);
  detail::StartNewFile(file);
  State().ok = true;
}

void OpenFile(DataFile& file, std::string_view name, int record_length) {
  NameScope scope("OpenFile");
  State().error = detail::OpenExisting(file, name, record_length);
  State().ok = State().error == 0;
  if (!State().ok) return;
  CheckRecordLength(file, record_length);
  detail::ReadHeader(file);
  if (platform::le::GetI16(State().work_page.data() + kHeaderRecordLength) != record_length)
    Fail(kErrRecordLengthDiffers, file.name, 0);
}

void CloseFile(DataFile& file) {
  NameScope scope("CloseFile");
  // A header that record 0 already holds is not written again: opening and
  // closing with nothing changed writes nothing and syncs nothing.
  bool unchanged = file.header_known && file.header_free_head == file.free_head &&
                   file.header_free_count == file.free_count && file.header_spare == file.spare;
  if (!unchanged) detail::WriteHeader(file);
  detail::CloseAndSync(file);
}

void FlushFile(DataFile& file) {
  NameScope scope("FlushFile");
  detail::WriteHeader(file);
  detail::CommitFile(file);
}

void ReserveRec(DataFile& file, int32_t& n) {
  if (file.free_head == -1) {
    n = file.record_count;
    ++file.record_count;
    return;
  }
  n = file.free_head;
  if (file.free_count <= 0 || n < 1 || n >= file.record_count) Fail(kErrFileDamaged, file.name, n);
  auto& page = State().work_page;
  GetRec(file, n, page.data());
  int32_t next = platform::le::GetI32(page.data() + kFreeLink);
  bool next_ok = next == -1 || (next >= 1 && next < file.record_count);
  // A chain longer than its count loops; one that ends early lost records.
  if (!next_ok || (next == -1) != (file.free_count == 1)) Fail(kErrFileDamaged, file.name, n);
  file.free_head = next;
  --file.free_count;
}

void AddRec(DataFile& file, int32_t& n, const void* buffer) {
  NameScope scope("AddRec");
  ReserveRec(file, n);
  PutRec(file, n, buffer);
}

void DeleteRec(DataFile& file, int32_t n) {
  NameScope scope("DeleteRec");
  if (n <= 0 || n >= file.record_count) Fail(kErrBadRecordNumber, file.name, n);
  auto& page = State().work_page;
  platform::le::PutI32(page.data() + kFreeLink, file.free_head);
  PutRec(file, n, page.data());
  file.free_head = n;
  ++file.free_count;
}

void GetRec(DataFile& file, int32_t n, void* buffer) {
  NameScope scope("GetRec");
  if (n < 0) Fail(kErrDiskRead, file.name, n);
  size_t len = static_cast<size_t>(file.record_length);
  off_t at = static_cast<off_t>(n) * file.record_length;
  if (detail::LogRead(file, at, buffer, len)) return;
  if (ViewHolds(file, at + static_cast<off_t>(len)) && CopyFromView(file, at, buffer, len)) return;
  size_t done = 0;
  while (done < len) {
    ssize_t got = ::pread(file.file.fd(), static_cast<uint8_t*>(buffer) + done, len - done, at + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(detail::DosError(errno, false), file.name, n);
    if (got == 0) Fail(kErrDiskRead, file.name, n);
    done += static_cast<size_t>(got);
  }
}

void GetRecPart(DataFile& file, int32_t n, int offset, int len, void* buffer) {
  NameScope scope("GetRec");
  if (n < 0) Fail(kErrDiskRead, file.name, n);
  if (offset < 0 || len < 0 || offset + len > file.record_length) Fail(kErrDiskRead, file.name, n);
  off_t at = static_cast<off_t>(n) * file.record_length;
  // The whole record must be in the file, as for GetRec; a record a change
  // holds is read as GetRec reads it.
  if (!detail::LogHolds(file) && ViewHolds(file, at + file.record_length) &&
      CopyFromView(file, at + offset, buffer, static_cast<size_t>(len)))
    return;
  std::array<uint8_t, kMaxRecordLength> record;
  GetRec(file, n, record.data());
  std::memcpy(buffer, record.data() + offset, static_cast<size_t>(len));
}

void PrefetchRecPart(const DataFile& file, int32_t n, int offset, int len) {
  if (n < 0 || !file.view.data()) return;
  size_t at = static_cast<size_t>(n) * static_cast<size_t>(file.record_length) + static_cast<size_t>(offset);
  if (at + static_cast<size_t>(len) > file.view.size()) return;
  constexpr size_t kLine = 64;
  for (size_t p = at & ~(kLine - 1); p < at + static_cast<size_t>(len); p += kLine)
    __builtin_prefetch(file.view.data() + p);
}

void GetRecs(DataFile& file, int32_t first, int32_t count, void* buffer) {
  NameScope scope("GetRec");
  if (first < 1 || count < 0 || count > file.record_count - first) Fail(kErrDiskRead, file.name, first);
  size_t len = static_cast<size_t>(count) * static_cast<size_t>(file.record_length);
  off_t at = static_cast<off_t>(first) * file.record_length;
  if (len == 0) return;
  if (detail::LogHolds(file)) {
    // A change wrote to the file: its records are read one by one.
    for (int32_t i = 0; i < count; ++i)
      GetRec(file, first + i, static_cast<uint8_t*>(buffer) + static_cast<size_t>(i) * file.record_length);
    return;
  }
  if (ViewServesRecs(file, at, len) && CopyFromView(file, at, buffer, len)) return;
  size_t done = 0;
  while (done < len) {
    ssize_t got = ::pread(file.file.fd(), static_cast<uint8_t*>(buffer) + done, len - done, at + done);
    if (got < 0 && errno == EINTR) continue;
    int32_t failed = first + static_cast<int32_t>(done / static_cast<size_t>(file.record_length));
    if (got < 0) Fail(detail::DosError(errno, false), file.name, failed);
    if (got == 0) Fail(kErrFileDamaged, file.name, failed);
    done += static_cast<size_t>(got);
  }
}

bool VisitRecs(DataFile& file, int32_t first, int32_t count, RecsVisitor visit, void* context) {
  NameScope scope("GetRec");
  if (first < 1 || count < 0 || count > file.record_count - first) Fail(kErrDiskRead, file.name, first);
  size_t len = static_cast<size_t>(count) * static_cast<size_t>(file.record_length);
  off_t at = static_cast<off_t>(first) * file.record_length;
  if (len == 0) return true;
  GuardViewReads();
  if (!g_bus_guarded || !ViewServesRecs(file, at, len)) return false;
  OuterViewRead outer;
  const uint8_t* bytes = file.view.data() + at;
  if (sigsetjmp(g_view_jump, 0) != 0) {
    g_in_view = 0;
    auto fault = reinterpret_cast<uintptr_t>(g_fault_address);
    auto start = reinterpret_cast<uintptr_t>(bytes);
    int32_t failed = first;
    if (fault >= start && fault < start + len)
      failed += static_cast<int32_t>((fault - start) / static_cast<uintptr_t>(file.record_length));
    file.view.Reset();
    file.known_bytes = -1;
    Fail(kErrFileDamaged, file.name, failed);
  }
  g_in_view = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  visit(context, first, bytes);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_in_view = 0;
  return true;
}

void PutRec(DataFile& file, int32_t n, const void* buffer) { detail::PutRecKeeping(file, n, buffer, 0, 0); }

void detail::PutRecKeeping(DataFile& file, int32_t n, const void* buffer, int same_from, int same_to) {
  NameScope scope("PutRec");
  if (n < 0 || n > file.record_count) Fail(kErrBadRecordNumber, file.name, n);
  size_t len = static_cast<size_t>(file.record_length);
  off_t at = static_cast<off_t>(n) * file.record_length;
  if (n == file.record_count) ++file.record_count;
  // After a dropped change nothing more reaches the files.
  if (detail::LogRefusesWrites()) return;
  if (!detail::LogWrite(file, at, buffer, len, static_cast<size_t>(same_from), static_cast<size_t>(same_to))) {
    if (!platform::WriteAt(file.file.fd(), buffer, len, at)) Fail(detail::DosError(errno, true), file.name, n);
    if (file.known_bytes >= 0) file.known_bytes = std::max<int64_t>(file.known_bytes, at + static_cast<off_t>(len));
  }
  file.written_since_sync = true;
}

int32_t RecordCount(const DataFile& file) { return file.record_count; }
int32_t UsedRecordCount(const DataFile& file) { return file.record_count - file.free_count - 1; }

void SyncFlushed() {
  // With a change log, what was written since the last call is one change,
  // made durable by the log's one sync.
  CommitPending();
  auto& list = State().flushed_fds;
  if (SyncingOff()) {
    list.clear();
    return;
  }
  std::vector<int> fds;
  fds.swap(list);
  for (int fd : fds)
    if (!platform::SyncData(fd)) {
      NameScope scope("FlushFile");
      Fail(detail::DosError(errno, true), "", 0);
    }
}

void InstallSyncHook() { platform::SetBeforeWaitHook(&SyncFlushed); }

}  // namespace store
