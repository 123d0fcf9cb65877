// Data files of the keyed file store: fixed-length records addressed by
// record number, with a header in record 0 and a chain of deleted records
// that are reused (last deleted, first reused) before the file grows.
//
// On-disk format (all integers little-endian). The file is a sequence of
// records of the record length L fixed when it was made; record n starts at
// byte n * L. Record 0 is the header record:
//
//   offset  width  type            meaning
//   0       4      signed 32-bit   head of the free chain: the most recently
//                                  deleted record, -1 when there is none
//   4       4      signed 32-bit   number of records on the free chain
//   8       4      signed 32-bit   spare word: 0 in data files, the root page
//                                  number in index files
//   12      2      signed 16-bit   record length L
//   14      L-14   bytes           zero
//
// A free record holds in its first 4 bytes the number of the next free record
// (-1 ends the chain); the rest of it is whatever the work page held when it
// was deleted.
//
// Promises: the header copy in the handle is the live one and reaches record 0
// only through CloseFile and FlushFile; every record written is handed to the
// operating system at once (no buffering in the process), so a killed program
// loses nothing it wrote (with a change log open, a record reaches the log
// when its change is committed and the file at a checkpoint, change_log.h); records the file is known to hold are read
// through a shared read-only mapping (a fault there, from a file cut short behind the store's back or a failing disk,
// falls back to a plain read, which reports the error); SyncFlushed() makes the files flushed since the last sync
// durable (QUILL_NOSYNC=1 turns syncing off). Every failure inside an operation on an open file ends in the fatal
// report (error_report.h); only a failed MakeFile or OpenFile returns, with the OK flag false. Header counts and record
// numbers read from disk are checked against the file; damage ends in the fatal report with error 1006.
//
// Requires: files are named by DOS names (platform/dos_names.h); the store's
// state (store_state.h) is shared, so operations are not re-entrant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace store {

// Header record offsets.
constexpr int kHeaderFreeHead = 0;
constexpr int kHeaderFreeCount = 4;
constexpr int kHeaderSpare = 8;
constexpr int kHeaderRecordLength = 12;
constexpr int kHeaderSize = 14;
// A free record's link to the next free record.
constexpr int kFreeLink = 0;

// Record lengths MakeFile and OpenFile accept.
constexpr int kMinRecordLength = 14;
constexpr int kMaxRecordLength = 146;
// DOS names hold at most 66 characters.
constexpr int kMaxFileName = 66;

// An open operating-system file; closes itself. Move-only.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileHandle& operator=(FileHandle&& o) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Returns 0 or the errno of close().
  int Close();

 private:
  int fd_ = -1;
};

// A read-only shared mapping of a file, through which GetRec reads records
// the file is known to hold without a system call; unmaps itself. Move-only.
class FileView {
 public:
  FileView() = default;
  ~FileView() { Reset(); }
  FileView(FileView&& o) noexcept : data_(o.data_), size_(o.size_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  FileView& operator=(FileView&& o) noexcept;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;
  // Maps the first size bytes of fd (the mapping may reach beyond the end of
  // the file); false when it cannot.
  bool Map(int fd, size_t size);
  void Reset();
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The open-file handle of a data file.
struct DataFile {
  FileHandle file;
  std::string name;  // the DOS name it was made or opened with (at most 66 characters)
  std::string host;  // the host path it resolved to
  uint64_t dev = 0;  // the file's identity, for the change log
  uint64_t ino = 0;
  int32_t free_head = 0;
  int32_t free_count = 0;
  int32_t spare = 0;
  int16_t record_length = 0;
  int32_t record_count = 0;  // records in the file, header included
  bool written_since_sync = false;
  // The header values record 0 holds (as read or last written), so that a
  // close with nothing changed writes nothing.
  bool header_known = false;
  int32_t header_free_head = 0, header_free_count = 0, header_spare = 0;
  // Bytes the file is known to hold (-1: not known): the size found on open,
  // grown by every record written. Only these are read through the view.
  int64_t known_bytes = -1;
  uint32_t known_epoch = 0;  // the count of truncations when known_bytes was found
  FileView view;
  // Where the change log last found the file among its own (a hint it checks).
  mutable int log_slot = -1;
};

// Creates (or truncates) the file and writes its header; OK flag false when
// the file cannot be created (not reported).
void MakeFile(DataFile& file, std::string_view name, int record_length);
// Opens an existing file; OK flag false and the error code set when it cannot
// be opened (not reported).
void OpenFile(DataFile& file, std::string_view name, int record_length);
void CloseFile(DataFile& file);
void FlushFile(DataFile& file);
void AddRec(DataFile& file, int32_t& n, const void* buffer);
void ReserveRec(DataFile& file, int32_t& n);
void DeleteRec(DataFile& file, int32_t n);
void GetRec(DataFile& file, int32_t n, void* buffer);
// Reads bytes offset to offset + len - 1 of record n (within its length L)
// as GetRec reads the whole record, failing as GetRec would: a search that
// needs a link or a few fields of many records touches only those bytes.
void GetRecPart(DataFile& file, int32_t n, int offset, int len, void* buffer);
// A hint that bytes offset to offset + len - 1 of record n will be read soon:
// where the view holds them their memory is asked for ahead (a hint never
// faults and changes nothing).
void PrefetchRecPart(const DataFile& file, int32_t n, int offset, int len);
// Reads records first to first + count - 1, which the file holds by its
// record count, into buffer (count * L bytes) through the file's view, as
// GetRec does: the one read path for scans of whole files. The file's size
// is looked up once per call; a file found shorter than those records (cut
// short behind the store's back, before or during the read) is error 1006
// (damaged), never a fault.
void GetRecs(DataFile& file, int32_t first, int32_t count, void* buffer);
// Hands records first to first + count - 1, which the file holds by its
// record count, to visit(context, first, bytes) straight from the file's view,
// without a copy: bytes holds the count records one after another. Returns
// false, having called nothing, when the view cannot serve them (a change
// holds records of the file, the file cannot be mapped, or it is shorter
// than those records); the caller then reads them with GetRecs, which
// reports what is wrong. A fault while visit reads the bytes (the file cut
// short behind the store's back) ends in the fatal report with error 1006
// naming the record, jumping out of visit: visit must hold no object with
// a destructor while it reads the bytes. Visit may call the store's reads.
using RecsVisitor = void (*)(void* context, int32_t first, const uint8_t* bytes);
bool VisitRecs(DataFile& file, int32_t first, int32_t count, RecsVisitor visit, void* context);
void PutRec(DataFile& file, int32_t n, const void* buffer);
int32_t RecordCount(const DataFile& file);
int32_t UsedRecordCount(const DataFile& file);

// Commits the change written since the last call when a change log is open
// (change_log.h); fdatasync of every file flushed since the last call
// outside the log; nothing when the setting QUILL_NOSYNC is 1. The programs
// call it before they wait for a key and after each imported citation.
void SyncFlushed();
// Registers SyncFlushed as the keyboard's hook before each blocking read.
void InstallSyncHook();

namespace detail {
// The plain file operations behind the named ones, shared with the index files.
// CreateFile and OpenExisting return 0 or the DOS error number.
int CreateFile(DataFile& file, std::string_view name, int record_length);
int OpenExisting(DataFile& file, std::string_view name, int record_length);
void WriteHeader(DataFile& file);
// Writes the header of a file just created (an empty free chain, spare 0)
// and counts it as the file's one record.
void StartNewFile(DataFile& file);
void ReadHeader(DataFile& file);
void CloseAndSync(DataFile& file);
void CommitFile(DataFile& file);
// The change log cut a file at a checkpoint: views find their file's size
// anew.
void NoteTruncation();
// Calls read(bytes, length, context) on record n where the file's view
// holds it, under the guard of view reads; false (read not called, or cut
// short by a fault, the view then given up) when it does not. read must
// neither throw nor keep the pointer; it may be called and stopped once
// before a caller's fallback.
bool ReadInView(DataFile& file, int32_t n, void (*read)(const uint8_t*, size_t, void*), void* context);
// PutRec of a record whose bytes [same_from, same_to) are as the store read
// them before (the change log then need not log them).
void PutRecKeeping(DataFile& file, int32_t n, const void* buffer, int same_from, int same_to);
// The DOS error number for an errno value of a failed read or write.
int DosError(int err, bool writing);
// The setting QUILL_NOSYNC is 1.
bool SyncingOff();
}  // namespace detail

}  // namespace store
