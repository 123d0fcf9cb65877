// The change log of the keyed file store: every change to a database is one
// transaction, all there or not there at all after any crash, made durable
// by one sync.
//
// A change runs between BeginChange and CommitChange (or a ChangeScope), or
// from a write outside them to CommitPending.
// While it runs, every record and page it writes (records, index pages,
// headers) is held in memory and read back from there; nothing reaches the
// files. CommitChange writes back the dirty index pages and the headers of
// every file the change touched, appends all their images to the log with
// a checksum in one write and syncs the log once: the change is durable.
// Its images then stay in memory (the last one written at each offset) and
// the store reads them from there; the files are not touched.
// A checkpoint writes them in place, each file's in file order with
// adjacent images in one write, syncs the files and empties the log. It is
// made when a commit left the log past kCheckpointLogBytes or the images
// held past kCheckpointHeldBytes (before the next change begins, once the
// caller has applied the change's logical entries), by Checkpoint and by
// CloseChangeLog. WriteBackChanges writes them in place without the syncs,
// keeping the log, for work that reads the files from outside the store.
// The images held take at most kCheckpointHeldBytes and the last change (and
// image buffers kept for use again, up to 1024). A redo log rather than a
// rollback journal: a rollback journal must read and save each old image and
// sync the journal before the first overwrite, and sync the files again
// before the journal may go: at least two syncs per change, where the redo
// log needs one.
//
// Log file format (integers little-endian). The log is a sequence of frames:
//
//   offset  width  type            meaning
//   0       4      unsigned 32     body length B
//   4       4      unsigned 32     CRC-32 of the generation (4 bytes), then
//                                  of the body
//   8       B      bytes           body: a type byte, then its fields
//
// The first frame is a begin frame (generation 0 in its checksum); every
// later one carries the begin frame's generation. A checkpoint overwrites
// the first frame head with zeros and the next use of the log takes a new
// generation, so the file keeps its size (appends then change no metadata,
// which keeps their syncs cheap; with syncing on, a log that grows grows by
// steps of zeros written with the change for the same reason) and frames
// of an earlier use left beyond the end never pass for frames of this one.
// Closing the log empties the file.
//
// Bodies:
//   7 begin    u64 generation, u8 form 1 (first frame only): the files are
//              written in place only once a frame 8 is in the log. Logs
//              without the form byte wrote each change in place after its
//              commit, then a frame 6.
//   1 stamp    u16 slot, u64 device, u64 inode, i64 size, i64 modification
//              time (ns), u16 n, n name bytes: a file joins the log (its
//              identity, size and time before the first change of this log
//              touched it); the name is the file's name in the log's folder,
//              or its full host path when elsewhere
//   2 size     u16 slot, i64 size: the file is cut to that size
//   3 image    u16 slot, i64 offset, then the bytes to write there
//   9 image    u16 slot, i64 offset, u32 n, then the first bytes of the n
//              to write there; the rest are zeros
//   4 logical  u16 kind, then an opaque payload (see RegisterLogicalEntry)
//   5 commit   u64 sequence number: the frames since the last commit are
//              one whole change
//   8 writing  (no fields; synced before the first write in place of this
//              use of the log): from here on the files its changes write
//              may hold any part of them
//   6 applied  (logs without the form byte) u16 n, then n times u16 slot,
//              i64 size, i64 modification time: the last change is written
//              in place and left its files so
//
// Opening (OpenChangeLog) replays the whole changes of a log left behind by
// a crash and drops an incomplete last one. A log whose stamps do not match
// the files (another program changed them since, not knowing the log) is set
// aside under the extension kSetAsideExtension and never replayed. A file
// matches when it has the identity of its stamp and its size and time, or,
// once the log says that writes in place have begun (which may have stopped
// midway), a size between the least and the greatest its stamp and the
// changes give it.
//
// Promises: a failure while the log is appended or synced leaves every file
// as it was before the change (the fatal report follows); a failure while
// the images are written in place leaves the log whole, so the next open
// completes the changes; the log is emptied only once the files holding its
// changes are synced. Without an open log, changes are not logged and
// records are written in place as they come (the store's behaviour for
// files outside a database).
//
// Requires: the store's state (store_state.h); one log open at a time.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct DataFile;
struct IndexFile;

// The log's extension beside the database's files, and a set-aside log's.
constexpr const char* kLogExtension = "QJL";
constexpr const char* kSetAsideExtension = "QJX";
// A commit that leaves the log longer than kCheckpointLogBytes, or the
// images held in memory larger than kCheckpointHeldBytes, makes the next
// change begin with a checkpoint. The two differ: the log's bytes are on disk
// (and read whole by a replay), the held images in memory; a page that many
// changes rewrite is logged each time but held, and written in place, once,
// so the log's bound is the larger.
constexpr int64_t kCheckpointLogBytes = int64_t{32} << 20;
constexpr int64_t kCheckpointHeldBytes = int64_t{16} << 20;

struct LogOpen {
  bool opened = false;     // the log is open (false: it could not be made)
  int replayed = 0;        // whole changes replayed
  bool set_aside = false;  // the stamps did not match: the log was renamed
  std::string message;     // for the user when set aside
};

// Opens (or makes) the log with the DOS name `name`, first replaying what a
// crash left in it. One log is open at a time; an open one is closed first.
LogOpen OpenChangeLog(std::string_view name);
// Checkpoints and closes the log (nothing when none is open).
void CloseChangeLog();
bool ChangeLogOpen();
// Writes every committed change in place, syncs the files and empties the
// log.
void Checkpoint();
// Writes every committed change in place, without a sync (the log keeps
// them): for work that reads the files from outside the store (their own
// handles, sizes and times), which calls it first.
void WriteBackChanges();

// What a log holds, read without changing anything: for a read-only check
// of what the files will be once it is replayed.
struct LoggedOp {
  bool cut = false;  // the file is cut to `offset` bytes; else bytes are written there
  int64_t offset = 0;
  std::vector<uint8_t> bytes;
};
struct LoggedFile {
  std::string host;           // the file's host path
  std::vector<LoggedOp> ops;  // in the order a replay does them
};
// Applies a logged file's operations to the file's bytes read into memory.
void ApplyLogged(const LoggedFile& file, std::vector<uint8_t>& bytes);
struct LogContents {
  bool present = false;  // a log with at least one whole change
  int changes = 0;
  bool stamps_match = true;
  std::vector<LoggedFile> files;
};
LogContents ReadChangeLog(std::string_view name);

// Writes outside BeginChange / CommitChange begin a change of their own,
// which CommitPending commits: the programs call it (through SyncFlushed)
// before they wait for a key and after each imported citation, so that what
// one key did is one change. A BeginChange inside such a change joins it.
void BeginChange();
void CommitChange();
void CommitPending();
// True when writes now would be logged (a log is open and accepts them).
bool WillLog();
// Drops what the running change wrote; nothing more is written in this run
// (the in-memory state may hold parts of the dropped change).
void AbandonChange();
bool InChange();

// Commits when its scope ends normally, abandons when it ends by an
// exception. Nests: only the outermost scope commits.
class ChangeScope {
 public:
  ChangeScope() : exceptions_(std::uncaught_exceptions()) { BeginChange(); }
  ~ChangeScope() noexcept(false) {
    if (std::uncaught_exceptions() > exceptions_)
      AbandonChange();
    else
      CommitChange();
  }
  ChangeScope(const ChangeScope&) = delete;
  ChangeScope& operator=(const ChangeScope&) = delete;

 private:
  int exceptions_;
};

// For tests: fn is called at the end of every commit, once the change is
// durable in the log (the files hold it after the next checkpoint; a
// replay, or ReadChangeLog with ApplyLogged, gives them with it) (null:
// none). It outlives ResetStore, so a test sees the commits
// of whole program runs.
void SetCommitObserver(void (*fn)());

// Logical entries: a change may carry opaque payloads of a registered kind
// (for instance rows of a side store), written to the log with its images.
// The caller applies them itself after CommitChange; a replay calls the
// kind's function with the log's folder (a host path) and the payload, so it
// must be idempotent. Kinds not registered at replay are passed over.
using ReplayLogical = void (*)(const std::string& folder, std::string_view payload);
void RegisterLogicalEntry(uint16_t kind, ReplayLogical replay);
// A kind whose entries stand for writes made without a sync of their own
// (the log's replay makes them good after a crash) is synced at each
// checkpoint and after a replay, before the log is emptied: the function
// gets the log's host path. A failing sync keeps the log (the fatal report
// follows).
using SyncLogical = bool (*)(const std::string& log_host);
void RegisterLogicalSync(uint16_t kind, SyncLogical sync);
void AddLogicalEntry(uint16_t kind, std::string_view payload);

namespace detail {
// The data file's write and read hooks (data_file.cpp).
// True when the change log takes the write (in a change); false when the
// caller writes in place (a checkpoint has been made first when needed).
// Bytes [same_from, same_to) of the write are as the store read them before
// it: the log then need not log them.
bool LogWrite(DataFile& file, int64_t at, const void* buffer, size_t len, size_t same_from = 0, size_t same_to = 0);
// True when a write of the running change or a committed one not yet in
// the file covers [at, at + len) (copied into buffer); false when the file
// holds it. Fails like a read past the end of the file for a record beyond
// a size a change cut the file to.
bool LogRead(DataFile& file, int64_t at, void* buffer, size_t len);
// The image the log holds at offset at (as LogRead would copy it), null
// when there is none; valid until the next write of the store. file_holds
// tells whether the file then holds the record (no change cut it).
const std::vector<uint8_t>* LogImage(const DataFile& file, int64_t at, bool* file_holds);
// The file's size as the running change leaves it, from its size on disk.
int64_t LogSize(const DataFile& file, int64_t disk_size);
// True when the running change or a committed one not yet in the file
// holds records of it (reads go record by record).
bool LogHolds(const DataFile& file);
// A file made anew within a change: the cut is logged instead of done.
bool LogCut(DataFile& file);
// The file leaves the store (closed): its part of the change stays.
void LogForget(DataFile& file);
// An index whose pages or root a change alters.
void LogJoinIndex(IndexFile& index);
void LogForgetIndex(IndexFile& index);
// Nothing may be written any more (a change was dropped).
bool LogRefusesWrites();
}  // namespace detail

}  // namespace store
