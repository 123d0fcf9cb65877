#include "core/store/change_log.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "core/platform/dos_names.h"
#include "core/platform/file_io.h"
#include "core/platform/le_bytes.h"
#include "core/store/change_log_state.h"
#include "core/store/data_file.h"
#include "core/store/error_report.h"
#include "core/store/index_file.h"
#include "core/store/page_cache.h"
#include "core/store/store_state.h"

namespace store {

namespace le = platform::le;

namespace {

enum FrameType : uint8_t {
  kStamp = 1,
  kSize = 2,
  kImage = 3,
  kLogical = 4,
  kCommit = 5,
  kApplied = 6,
  kBegin = 7,
  kWritingBegun = 8,
  kZeroEndedImage = 9
};
// With syncing on, the log file grows by steps of this many bytes.
constexpr int64_t kLogGrowthStep = int64_t{1} << 20;
// An image ending in at least this many zero bytes is logged without them.
constexpr size_t kZeroEndWorthCutting = 32;

// The length of the n bytes at p without their trailing zero bytes.
size_t WithoutZeroEnd(const uint8_t* p, size_t n) {
  uint64_t word;
  while (n >= 8 && (std::memcpy(&word, p + n - 8, 8), word == 0)) n -= 8;
  while (n > 0 && p[n - 1] == 0) --n;
  return n;
}
constexpr size_t kFrameHead = 8;
// The begin frame's form byte: the files are written in place only at a
// checkpoint (logs without it wrote each change in place after its commit).
constexpr uint8_t kHeldForm = 1;

// CRC-32 (the polynomial of zlib and gzip), from libdeflate, whose
// implementation uses the processor's carry-less multiply where it has one.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) { return libdeflate_crc32(crc, p, n); }

// A frame's checksum covers its generation too: frames of an earlier use of
// the log, left behind its end, do not pass for frames of this one.
uint32_t FrameCrc(const uint8_t* body, size_t n, uint32_t generation) {
  uint8_t g[4];
  le::PutU32(g, generation);
  return Crc32(body, n, Crc32(g, 4));
}

// Appends little-endian fields to a frame body.
struct Body {
  std::vector<uint8_t> b;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) {
    uint8_t t[2];
    le::PutU16(t, v);
    b.insert(b.end(), t, t + 2);
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Bytes(const void* p, size_t n) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    b.insert(b.end(), q, q + n);
  }
};

// Appends one frame to out, its body put there by fill(Body&) directly
// (no copy of the body).
template <typename Fill>
void AppendFrame(std::vector<uint8_t>& out, uint32_t generation, Fill fill) {
  size_t head = out.size();
  Body b;
  b.b.swap(out);
  b.b.resize(head + kFrameHead);
  fill(b);
  b.b.swap(out);
  const size_t len = out.size() - head - kFrameHead;
  le::PutU32(out.data() + head, static_cast<uint32_t>(len));
  le::PutU32(out.data() + head + 4, FrameCrc(out.data() + head + kFrameHead, len, generation));
}

// Reads fields of a frame body; ok false when it runs past the end.
struct Reader {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool ok = true;
  bool Need(size_t k) {
    if (n - at < k) ok = false;
    return ok;
  }
  uint8_t U8() { return Need(1) ? p[at++] : 0; }
  uint16_t U16() {
    if (!Need(2)) return 0;
    uint16_t v = le::GetU16(p + at);
    at += 2;
    return v;
  }
  uint64_t U64() {
    if (!Need(8)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[at + i]) << (8 * i);
    at += 8;
    return v;
  }
};

std::string FolderOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? "." : host.substr(0, slash);
}

std::string NameInFolder(const std::string& host, const std::string& folder) {
  size_t slash = host.find_last_of('/');
  if (slash != std::string::npos && host.substr(0, slash) == folder) return host.substr(slash + 1);
  return host;
}

std::string HostInFolder(const std::string& name, const std::string& folder) {
  if (!name.empty() && name[0] == '/') return name;
  return folder + "/" + name;
}

std::map<uint16_t, SyncLogical>& LogicalSyncs() {
  static std::map<uint16_t, SyncLogical> syncs;  // registered once per program, like a table of functions
  return syncs;
}

std::map<uint16_t, ReplayLogical>& LogicalKinds() {
  static std::map<uint16_t, ReplayLogical> kinds;  // registered once per program, like a table of functions
  return kinds;
}

}  // namespace

namespace {

ChangeLogState* Log() { return State().change_log.get(); }

int64_t ModificationTime(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void (*g_commit_observer)() = nullptr;  // a test's, across program runs

// Writes outside an explicit change begin one that the next key wait (or
// SyncFlushed, or closing the log) commits.
void StartPending(ChangeLogState* log) {
  if (log->depth > 0) return;
  if (log->checkpoint_due) Checkpoint();
  log->depth = 1;
  log->implicit = true;
}

// A sync of the log or of a file; nothing when syncing is off (QUILL_NOSYNC).
bool Sync(int fd) { return detail::SyncingOff() || platform::SyncData(fd); }

// The slot of a file, joining it to the log when it is new there.
Slot* JoinSlot(int fd, const std::string& host, uint64_t dev, uint64_t ino, std::string_view name) {
  ChangeLogState* log = Log();
  Slot s;
  s.host = host;
  s.log_name = NameInFolder(host, log->folder);
  s.dev = dev;
  s.ino = ino;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    s.stamp_size = st.st_size;
    s.stamp_mtime = ModificationTime(st);
  }
  s.fd = ::dup(fd);
  if (s.fd < 0) Fail(kErrDiskWrite, name, 0);
  log->slots.push_back(std::move(s));
  return &log->slots.back();
}

Slot* SlotOf(const DataFile& file, bool join) {
  ChangeLogState* log = Log();
  // The slot found last for the file, when it is still the file's.
  size_t last = static_cast<size_t>(file.log_slot);
  if (file.log_slot >= 0 && last < log->slots.size() && log->slots[last].dev == file.dev &&
      log->slots[last].ino == file.ino)
    return &log->slots[last];
  for (size_t i = 0; i < log->slots.size(); ++i) {
    Slot& s = log->slots[i];
    if (s.dev == file.dev && s.ino == file.ino) {
      file.log_slot = static_cast<int>(i);
      return &s;
    }
  }
  if (!join) return nullptr;
  Slot* s = JoinSlot(file.file.fd(), file.host, file.dev, file.ino, file.name);
  file.log_slot = static_cast<int>(log->slots.size() - 1);
  return s;
}

// A use of the log stamps every file open in the store, written to or not,
// so that a change another program makes to any of them is told.
void StampOpenFiles(ChangeLogState* log) {
  for (const StoreState::OpenFileIdentity& f : State().open_files) {
    bool known = false;
    for (const Slot& s : log->slots) known = known || (s.dev == f.dev && s.ino == f.ino);
    if (!known) JoinSlot(f.fd, f.host, f.dev, f.ino, f.host);
  }
}

void Remember(std::vector<DataFile*>& list, DataFile* f) {
  if (std::find(list.begin(), list.end(), f) == list.end()) list.push_back(f);
}

// Overwrites the frame head at the log's end: what follows is not read.
void ZeroAt(ChangeLogState* log) {
  static const uint8_t zeros[kFrameHead] = {};
  (void)::pwrite(log->fd, zeros, sizeof zeros, log->end);
}

// Drops the running change unwritten and refuses every later write of the
// run.
void DropChange(ChangeLogState* log) {
  log->depth = 0;
  log->refused = true;
  // Committed changes not yet in the files stay in the log for the next open.
  if (log->end > 0) log->keep_log = true;
  for (Slot& s : log->slots) {
    s.images.clear();
    s.images_end = 0;
    s.cut = false;
  }
  log->files.clear();
  log->indexes.clear();
  log->logical.clear();
}

// Fails the running commit before it was known durable: nothing more is
// written in this run (the files are untouched; the log keeps the changes
// committed before).
[[noreturn]] void FailCommit(int err, const std::string& what) {
  ChangeLogState* log = Log();
  ZeroAt(log);  // a change not known durable is not replayed either
  DropChange(log);
  NameScope scope("CommitChange");
  Fail(detail::DosError(err, true), what, 0);
}

// Writes back the pages and headers the change altered (into the change).
void GatherChange(ChangeLogState* log) {
  for (IndexFile* x : log->indexes) {
    detail::WriteBackPages(*x);
    x->data.spare = x->root;
    Remember(log->files, &x->data);
  }
  log->indexes.clear();
  // Writing a header may add no new file; walk by index since the list is stable.
  for (size_t i = 0; i < log->files.size(); ++i) detail::WriteHeader(*log->files[i]);
}

// A change's frames for one write: the bytes of every frame but the images,
// which are written from where they are held, in their place among them.
struct Frames {
  std::vector<uint8_t> out;
  struct Piece {
    const uint8_t* image;  // null: out[at, at + len)
    size_t at, len;
  };
  std::vector<Piece> pieces;
  size_t mark = 0;  // out's bytes from here are in no piece yet
  size_t size = 0;

  void Cut() {
    if (out.size() > mark) pieces.push_back({nullptr, mark, out.size() - mark});
    size += out.size() - mark;
    mark = out.size();
  }
  // An image: whole, or without the bytes that the changes committed
  // before left as they are, as two frames. A replay writes the changes of
  // a log in their order over files holding any of their states, so each
  // byte ends as the last change that wrote it left it, and the bytes no
  // frame writes are as before.
  void Image(uint32_t generation, uint16_t slot, const ImageMap::Entry& e) {
    const size_t n = e.bytes.size();
    if (e.same_from >= e.same_to) {
      Span(generation, slot, e.offset, e.bytes.data(), n, e.kept);
      return;
    }
    if (e.same_from > 0) Span(generation, slot, e.offset, e.bytes.data(), e.same_from, std::min(e.kept, e.same_from));
    if (e.same_to < n)
      Span(generation, slot, e.offset + static_cast<int64_t>(e.same_to), e.bytes.data() + e.same_to, n - e.same_to,
           e.kept > e.same_to ? e.kept - e.same_to : 0);
  }
  // An image frame of the len bytes at data (kept of them before their
  // trailing zeros): its head and fields here, its bytes where they are.
  void Span(uint32_t generation, uint16_t slot, int64_t offset, const uint8_t* data, size_t len, size_t kept) {
    const size_t head = out.size();
    const bool cut = len - kept >= kZeroEndWorthCutting;
    if (!cut) kept = len;
    out.resize(head + kFrameHead);
    Body b;
    b.b.swap(out);
    b.U8(cut ? kZeroEndedImage : kImage);
    b.U16(slot);
    b.U64(static_cast<uint64_t>(offset));
    if (cut) {
      uint8_t n[4];
      le::PutU32(n, static_cast<uint32_t>(len));
      b.Bytes(n, 4);
    }
    b.b.swap(out);
    const size_t fields = out.size() - head - kFrameHead;
    const uint32_t crc = Crc32(data, kept, FrameCrc(out.data() + head + kFrameHead, fields, generation));
    le::PutU32(out.data() + head, static_cast<uint32_t>(fields + kept));
    le::PutU32(out.data() + head + 4, crc);
    Cut();
    if (kept > 0) pieces.push_back({data, 0, kept});
    size += kept;
  }
  std::vector<iovec> Parts() {
    Cut();
    std::vector<iovec> parts;
    parts.reserve(pieces.size());
    for (const Piece& p : pieces)
      parts.push_back(iovec{const_cast<uint8_t*>(p.image ? p.image : out.data() + p.at), p.len});
    return parts;
  }
};

Frames EncodeChange(ChangeLogState* log) {
  Frames frames;
  std::vector<uint8_t>& out = frames.out;
  if (log->end == 0) {
    // The first change after a checkpoint starts the log's next use.
    AppendFrame(out, 0, [&](Body& b) {
      b.U8(kBegin);
      b.U64(log->generation);
      b.U8(kHeldForm);
    });
  }
  for (size_t i = 0; i < log->slots.size(); ++i) {
    Slot& s = log->slots[i];
    const uint16_t slot = static_cast<uint16_t>(i);
    if (!s.stamped) {
      AppendFrame(out, log->generation, [&](Body& b) {
        b.U8(kStamp);
        b.U16(slot);
        b.U64(s.dev);
        b.U64(s.ino);
        b.U64(static_cast<uint64_t>(s.stamp_size));
        b.U64(static_cast<uint64_t>(s.stamp_mtime));
        b.U16(static_cast<uint16_t>(s.log_name.size()));
        b.Bytes(s.log_name.data(), s.log_name.size());
      });
    }
    if (!s.Running()) continue;
    if (s.cut) {
      AppendFrame(out, log->generation, [&](Body& b) {
        b.U8(kSize);
        b.U16(slot);
        b.U64(static_cast<uint64_t>(s.cut_to));
      });
    }
    for (const ImageMap::Entry& e : s.images.entries()) frames.Image(log->generation, slot, e);
  }
  for (auto& [kind, payload] : log->logical) {
    AppendFrame(out, log->generation, [&](Body& b) {
      b.U8(kLogical);
      b.U16(kind);
      b.Bytes(payload.data(), payload.size());
    });
  }
  AppendFrame(out, log->generation, [&](Body& b) {
    b.U8(kCommit);
    b.U64(++log->sequence);
  });
  frames.Cut();
  return frames;
}

// Record 0 of len bytes as the committed changes leave it: the one held,
// or the file's (read once per checkpoint); null when not known.
const std::vector<uint8_t>* HeaderNow(Slot& s, size_t len) {
  if (const std::vector<uint8_t>* held = s.held.Find(0)) return held->size() == len ? held : nullptr;
  if (s.held_cut) return nullptr;
  if (s.disk_header.size() != len) {
    s.disk_header.resize(len);
    if (::pread(s.fd, s.disk_header.data(), len, 0) != static_cast<ssize_t>(len)) {
      s.disk_header.clear();
      return nullptr;
    }
  }
  return &s.disk_header;
}

// Buffers of images no longer needed are used again for new ones, up to
// about a log's worth of them.
constexpr size_t kSpareBuffers = 1024;

void GiveBuffer(ChangeLogState* log, std::vector<uint8_t>&& buffer) {
  if (log->spare.size() < kSpareBuffers) log->spare.push_back(std::move(buffer));
}

std::vector<uint8_t> TakeBuffer(ChangeLogState* log) {
  if (log->spare.empty()) return {};
  std::vector<uint8_t> b = std::move(log->spare.back());
  log->spare.pop_back();
  return b;
}

// The committed change becomes part of what the next checkpoint writes.
void Hold(ChangeLogState* log, Slot& s) {
  if (s.cut) {
    for (const ImageMap::Entry& e : s.held.entries()) log->held_bytes -= static_cast<int64_t>(e.bytes.size());
    s.held.clear();
    s.held_end = 0;
    s.held_cut = true;
    s.held_cut_to = s.cut_to;
  }
  for (ImageMap::Entry& e : s.images.entries()) {
    std::vector<uint8_t>& h = s.held.At(e.offset).bytes;
    log->held_bytes += static_cast<int64_t>(e.bytes.size()) - static_cast<int64_t>(h.size());
    s.held_end = std::max(s.held_end, e.offset + static_cast<int64_t>(e.bytes.size()));
    h.swap(e.bytes);
    if (e.bytes.capacity() > 0) GiveBuffer(log, std::move(e.bytes));
  }
  s.images.clear();
  s.images_end = 0;
  s.cut = false;
}

// ---- reading a log ----

struct ParsedFile {
  std::string host;
  uint64_t dev = 0, ino = 0;
  // What the file must look like now: exactly this size and modification
  // time, or (after a change whose writes in place may have stopped midway)
  // a size between low and high.
  bool exact = true;
  int64_t size = 0, mtime = 0;
  int64_t low = 0, high = 0;
  bool written = false;  // a whole change of the log writes it
};

struct ParsedOp {
  uint8_t type;
  uint16_t slot;  // or the logical kind
  int64_t offset;
  std::vector<uint8_t> bytes;
};

struct ParsedLog {
  std::map<uint16_t, ParsedFile> files;
  std::vector<ParsedOp> ops;  // of the whole changes
  int changes = 0;
  uint32_t generation = 0;
  bool bad = false;  // a frame names a file without its stamp
};

std::vector<uint8_t> ReadAll(const std::string& host, bool* present) {
  std::ifstream in(host, std::ios::binary);
  *present = static_cast<bool>(in);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

ParsedLog Parse(const std::vector<uint8_t>& bytes, const std::string& folder) {
  ParsedLog log;
  std::map<uint16_t, ParsedFile> files;  // as of the frames read so far
  std::vector<ParsedOp> ops;             // of the change being read
  size_t at = 0;
  uint32_t generation = 0;
  bool begun = false;
  bool held_form = false;  // files written only at a checkpoint
  bool writing = false;    // (held form) the files may hold any part of the changes
  while (bytes.size() - at >= kFrameHead) {
    uint32_t len = le::GetU32(bytes.data() + at);
    uint32_t crc = le::GetU32(bytes.data() + at + 4);
    if (len == 0 || bytes.size() - at - kFrameHead < len) break;
    const uint8_t* body = bytes.data() + at + kFrameHead;
    if (FrameCrc(body, len, begun ? generation : 0) != crc) break;
    Reader r{body, len};
    uint8_t type = r.U8();
    if (!begun) {
      // The log's use begins with its generation; without one it holds nothing.
      if (type != kBegin) break;
      generation = static_cast<uint32_t>(r.U64());
      if (!r.ok) break;
      held_form = r.at < r.n && r.U8() == kHeldForm;
      begun = true;
      log.generation = generation;
      at += kFrameHead + len;
      continue;
    }
    ParsedOp op{type, 0, 0, {}};
    if (type == kStamp) {
      ParsedFile f;
      uint16_t slot = r.U16();
      f.dev = r.U64();
      f.ino = r.U64();
      f.size = static_cast<int64_t>(r.U64());
      f.mtime = static_cast<int64_t>(r.U64());
      uint16_t n = r.U16();
      if (!r.Need(n)) break;
      f.host = HostInFolder(std::string(reinterpret_cast<const char*>(body + r.at), n), folder);
      f.low = f.high = f.size;
      files[slot] = f;
    } else if (type == kSize || type == kImage || type == kZeroEndedImage) {
      op.slot = r.U16();
      op.offset = static_cast<int64_t>(r.U64());
      uint32_t full = 0;
      if (type == kZeroEndedImage) {
        if (r.Need(4)) full = le::GetU32(body + r.at);
        r.at += 4;
      }
      if (!r.ok) break;
      if (type != kSize) op.bytes.assign(body + r.at, body + len);
      if (type == kZeroEndedImage) {
        if (full < op.bytes.size()) break;
        op.bytes.resize(full, 0);
        op.type = kImage;
      }
      ops.push_back(std::move(op));
    } else if (type == kLogical) {
      op.slot = r.U16();
      if (!r.ok) break;
      op.bytes.assign(body + r.at, body + len);
      ops.push_back(std::move(op));
    } else if (type == kCommit) {
      r.U64();
      if (!r.ok) break;
      ++log.changes;
      // Until its writes in place are known done, each file it wrote may
      // hold any part of them (in the held form: once a checkpoint began).
      for (const ParsedOp& o : ops) {
        if (o.type == kLogical) continue;
        auto it = files.find(o.slot);
        if (it == files.end()) {
          log.bad = true;
          continue;
        }
        ParsedFile& f = it->second;
        f.written = true;
        if (!held_form) {
          if (f.exact) f.low = f.high = f.size;
          f.exact = false;
        } else if (writing) {
          f.exact = false;
        }
        if (o.type == kSize)
          f.low = std::min(f.low, o.offset);
        else
          f.high = std::max(f.high, o.offset + static_cast<int64_t>(o.bytes.size()));
      }
      log.ops.insert(log.ops.end(), std::make_move_iterator(ops.begin()), std::make_move_iterator(ops.end()));
      ops.clear();
      log.files = files;
    } else if (type == kWritingBegun && held_form) {
      // From here on a file written by the log's changes may hold any part
      // of them, those before this frame and those after it.
      if (!ops.empty()) break;
      writing = true;
      for (auto& [slot, f] : files)
        if (f.written) f.exact = false;
      log.files = files;
    } else if (type == kApplied && !held_form) {
      // The writes in place of the last change are done: the files it wrote
      // were left with these sizes and times.
      uint16_t n = r.U16();
      for (uint16_t i = 0; i < n && r.ok; ++i) {
        uint16_t slot = r.U16();
        int64_t size = static_cast<int64_t>(r.U64());
        int64_t mtime = static_cast<int64_t>(r.U64());
        auto it = files.find(slot);
        if (!r.ok || it == files.end()) break;
        it->second.exact = true;
        it->second.size = size;
        it->second.mtime = mtime;
      }
      if (!r.ok || !ops.empty()) break;
      log.files = files;
    } else {
      break;
    }
    if (!r.ok) break;
    at += kFrameHead + len;
  }
  return log;
}

// True when every file the log names is the one it was written for: the
// same identity, and the size and time the logged changes left it with.
bool StampsMatch(const ParsedLog& log) {
  if (log.bad) return false;
  for (auto& [slot, f] : log.files) {
    struct stat st;
    if (::stat(f.host.c_str(), &st) != 0) return false;
    if (static_cast<uint64_t>(st.st_dev) != f.dev || static_cast<uint64_t>(st.st_ino) != f.ino) return false;
    if (f.exact ? st.st_size != f.size || ModificationTime(st) != f.mtime : st.st_size < f.low || st.st_size > f.high)
      return false;
  }
  return true;
}

std::string SetAsideHost(const std::string& host) {
  size_t dot = host.find_last_of('.');
  size_t slash = host.find_last_of('/');
  std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? host.substr(0, dot) : host;
  return stem + "." + kSetAsideExtension;
}

std::string DosSetAsideName(std::string_view name) {
  std::string n(name);
  size_t dot = n.find_last_of('.');
  return (dot == std::string::npos ? n : n.substr(0, dot)) + "." + kSetAsideExtension;
}

// Applies the whole changes of a parsed log to its files and syncs them.
void Apply(const ParsedLog& log, const std::string& folder, const std::string& log_name, const std::string& log_host) {
  std::map<uint16_t, int> fds;
  auto fail = [&](int err, const std::string& what) {
    for (auto& [slot, fd] : fds) ::close(fd);
    NameScope scope("ReplayLog");
    Fail(detail::DosError(err, true), what, 0);
  };
  for (auto& [slot, f] : log.files) {
    int fd = ::open(f.host.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) fail(errno, log_name);
    fds[slot] = fd;
  }
  for (const ParsedOp& o : log.ops) {
    if (o.type == kLogical) {
      auto it = LogicalKinds().find(o.slot);
      if (it != LogicalKinds().end())
        it->second(folder, std::string_view(reinterpret_cast<const char*>(o.bytes.data()), o.bytes.size()));
      continue;
    }
    int fd = fds.at(o.slot);
    bool ok = o.type == kSize ? platform::Truncate(fd, o.offset)
                              : platform::WriteAt(fd, o.bytes.data(), o.bytes.size(), o.offset);
    if (!ok) fail(errno, log.files.at(o.slot).host);
  }
  for (auto& [slot, fd] : fds)
    if (!Sync(fd)) fail(errno, log.files.at(slot).host);
  for (auto& [slot, fd] : fds) ::close(fd);
  fds.clear();
  // What the logical entries wrote without a sync of its own is synced, as
  // at a checkpoint, before the log is emptied.
  for (const auto& [kind, sync] : LogicalSyncs())
    if (!sync(log_host)) fail(EIO, log_name);
}

// Empties the log: its first frame is overwritten, so nothing after it
// counts; the file keeps its size, so that later appends change no metadata
// and their syncs stay cheap. The next use has a generation of its own.
void EmptyLog(ChangeLogState* log) {
  static const uint8_t zeros[kFrameHead] = {};
  if (!platform::WriteAt(log->fd, zeros, sizeof zeros, 0) || !Sync(log->fd)) {
    log->refused = true;
    NameScope scope("Checkpoint");
    Fail(detail::DosError(errno, true), log->name, 0);
  }
  log->end = 0;
  log->marked = false;
  ++log->generation;
}

}  // namespace

LogOpen OpenChangeLog(std::string_view name) {
  LogOpen result;
  if (Log()) CloseChangeLog();
  std::string host;
  if (!platform::ResolveDosName(name, &host)) return result;
  const std::string folder = FolderOf(host);
  bool present = false;
  std::vector<uint8_t> bytes = ReadAll(host, &present);
  bool made = !present;
  uint32_t last_generation = 0;
  if (present && !bytes.empty()) {
    ParsedLog parsed = Parse(bytes, folder);
    last_generation = parsed.generation;
    if (parsed.changes > 0 && !StampsMatch(parsed)) {
      std::string aside = SetAsideHost(host);
      if (::rename(host.c_str(), aside.c_str()) != 0) {
        NameScope scope("OpenChangeLog");
        Fail(detail::DosError(errno, true), name, 0);
      }
      platform::SyncDirectoryOf(host);
      result.set_aside = true;
      result.message = "Change log set aside as " + DosSetAsideName(name) + ": the files changed since.";
      made = true;
    } else if (parsed.changes > 0) {
      Apply(parsed, folder, std::string(name), host);
      result.replayed = parsed.changes;
    }
  }
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return result;
  // A log made here (or in place of one set aside) counts only once its
  // folder is synced: until then a change it holds could vanish with it
  // after a crash, its writes in place half done.
  if (made && !platform::SyncDirectoryOf(host)) {
    int err = errno;
    ::close(fd);
    NameScope scope("OpenChangeLog");
    Fail(detail::DosError(err, true), name, 0);
  }
  auto log = std::make_unique<ChangeLogState>();
  log->name = std::string(name);
  log->host = host;
  log->folder = folder;
  log->fd = fd;
  struct stat st;
  if (::fstat(fd, &st) == 0) log->file_size = st.st_size;
  // A generation of its own for each run: frames an earlier run left in the
  // file (its first frame head zeroed) cannot pass for this run's.
  log->generation = static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                    (static_cast<uint32_t>(::getpid()) << 16);
  if (log->generation == last_generation || log->generation + 1 == last_generation) log->generation += 2;
  State().change_log = std::move(log);
  if (present && !bytes.empty() && !result.set_aside) EmptyLog(Log());
  result.opened = true;
  return result;
}

LogContents ReadChangeLog(std::string_view name) {
  LogContents out;
  std::string host;
  if (!platform::ResolveDosName(name, &host)) return out;
  bool present = false;
  std::vector<uint8_t> bytes = ReadAll(host, &present);
  if (!present || bytes.empty()) return out;
  ParsedLog parsed = Parse(bytes, FolderOf(host));
  if (parsed.changes == 0) return out;
  out.present = true;
  out.changes = parsed.changes;
  out.stamps_match = StampsMatch(parsed);
  std::map<uint16_t, size_t> index;
  for (auto& [slot, f] : parsed.files) {
    index[slot] = out.files.size();
    out.files.push_back(LoggedFile{f.host, {}});
  }
  for (ParsedOp& o : parsed.ops) {
    auto it = index.find(o.slot);
    if (o.type == kLogical || it == index.end()) continue;
    out.files[it->second].ops.push_back(LoggedOp{o.type == kSize, o.offset, std::move(o.bytes)});
  }
  return out;
}

void ApplyLogged(const LoggedFile& file, std::vector<uint8_t>& bytes) {
  for (const LoggedOp& op : file.ops) {
    size_t at = static_cast<size_t>(op.offset);
    if (op.cut) {
      bytes.resize(at);
      continue;
    }
    if (bytes.size() < at + op.bytes.size()) bytes.resize(at + op.bytes.size());
    std::copy(op.bytes.begin(), op.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

namespace {

[[noreturn]] void FailCheckpoint(ChangeLogState* log, int err, const std::string& what) {
  log->refused = true;
  log->keep_log = true;
  NameScope scope("Checkpoint");
  Fail(detail::DosError(err, true), what, 0);
}

// Writes the images held for the files in place, without a sync (the log
// still holds them).
void WriteBack(ChangeLogState* log) {
  bool files = false;
  for (const Slot& s : log->slots) files = files || s.Holds();
  if (!files) return;
  if (!log->marked) {
    // Synced before the first write in place: until then a later open finds
    // every file as its stamp says, after it any part of the log's changes.
    std::vector<uint8_t> frame;
    AppendFrame(frame, log->generation, [](Body& b) { b.U8(kWritingBegun); });
    if (!platform::WriteAt(log->fd, frame.data(), frame.size(), log->end)) FailCheckpoint(log, errno, log->name);
    if (!Sync(log->fd)) FailCheckpoint(log, errno, log->name);
    log->end += static_cast<int64_t>(frame.size());
    log->file_size = std::max(log->file_size, log->end);
    log->marked = true;
  }
  bool cut = false;
  std::vector<iovec> run;
  std::vector<std::pair<int64_t, std::vector<uint8_t>*>> order;
  for (Slot& s : log->slots) {
    if (!s.Holds()) continue;
    s.written = true;
    if (s.held_cut) {
      if (!platform::Truncate(s.fd, s.held_cut_to)) FailCheckpoint(log, errno, s.host);
      cut = true;
    }
    // In file order, each run of adjacent images in one write.
    order.clear();
    for (ImageMap::Entry& e : s.held.entries()) order.emplace_back(e.offset, &e.bytes);
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size();) {
      const int64_t from = order[i].first;
      int64_t next = from;
      run.clear();
      for (; i < order.size() && order[i].first == next; ++i) {
        run.push_back(iovec{order[i].second->data(), order[i].second->size()});
        next += static_cast<int64_t>(order[i].second->size());
      }
      if (!platform::WriteRunAt(s.fd, run.data(), static_cast<int>(run.size()), from))
        FailCheckpoint(log, errno, s.host);
    }
    for (ImageMap::Entry& e : s.held.entries()) GiveBuffer(log, std::move(e.bytes));
    s.held.clear();
    s.held_end = 0;
    s.held_cut = false;
    s.disk_header.clear();
  }
  log->held_bytes = 0;
  if (cut) detail::NoteTruncation();
}

}  // namespace

void WriteBackChanges() {
  ChangeLogState* log = Log();
  if (!log || log->keep_log || log->refused) return;
  NameScope scope("Checkpoint");
  WriteBack(log);
}

void Checkpoint() {
  ChangeLogState* log = Log();
  if (!log || log->keep_log || log->refused) return;
  log->checkpoint_due = false;
  bool files = false;
  for (const Slot& s : log->slots) files = files || s.Holds() || s.written;
  if (log->end == 0 && !files) return;
  NameScope scope("Checkpoint");
  WriteBack(log);
  for (const Slot& s : log->slots)
    if (s.written && !Sync(s.fd)) FailCheckpoint(log, errno, s.host);
  for (const auto& [kind, sync] : LogicalSyncs())
    if (!sync(log->host)) FailCheckpoint(log, EIO, log->host);
  EmptyLog(log);
  // A new use of the log stamps the files anew; a slot the running change
  // wrote to stays, its stamp taken now.
  std::vector<Slot> kept;
  for (Slot& s : log->slots) {
    if (!s.Running()) {
      ::close(s.fd);
      continue;
    }
    s.written = false;
    s.stamped = false;
    struct stat st;
    if (::fstat(s.fd, &st) == 0) {
      s.stamp_size = st.st_size;
      s.stamp_mtime = ModificationTime(st);
    }
    kept.push_back(std::move(s));
  }
  log->slots = std::move(kept);
}

void CloseChangeLog() {
  if (!Log()) return;
  CommitPending();
  Checkpoint();
  // Closed, the log is empty: no bytes of its uses are left.
  if (!Log()->keep_log && !Log()->refused) (void)::ftruncate(Log()->fd, 0);
  State().change_log.reset();
}

bool ChangeLogOpen() { return Log() != nullptr; }

void BeginChange() {
  ChangeLogState* log = Log();
  if (!log) return;
  if (log->depth == 0 && log->checkpoint_due) Checkpoint();
  // Within a change begun by a write, this one becomes part of it.
  ++log->depth;
}

void CommitPending() {
  ChangeLogState* log = Log();
  if (!log || !log->implicit || log->depth != 1) return;
  log->implicit = false;
  CommitChange();
}

void CommitChange() {
  ChangeLogState* log = Log();
  if (!log || log->depth == 0) return;
  if (--log->depth > 0) return;
  if (log->refused) return;
  ++log->depth;  // writes of the gathering belong to the change
  GatherChange(log);
  --log->depth;
  bool any = !log->logical.empty();
  for (Slot& s : log->slots) any = any || s.Running();
  if (!any) {
    log->files.clear();
    return;
  }
  if (log->end == 0) StampOpenFiles(log);
  Frames frames = EncodeChange(log);
  std::vector<iovec> parts = frames.Parts();
  const int64_t next = log->end + static_cast<int64_t>(frames.size);
  int64_t reach = next;
  if (!detail::SyncingOff() && next > log->file_size) {
    // A sync of bytes written within the file's size commits no metadata;
    // one that grows the file does. A growing log therefore grows by whole
    // steps of zeros, written with the change, so that one sync in a step
    // pays for the growth.
    static const uint8_t zeros[64 << 10] = {};
    reach = (next + kLogGrowthStep - 1) / kLogGrowthStep * kLogGrowthStep;
    for (int64_t pad = reach - next; pad > 0; pad -= static_cast<int64_t>(sizeof zeros))
      parts.push_back(iovec{const_cast<uint8_t*>(zeros), static_cast<size_t>(std::min<int64_t>(pad, sizeof zeros))});
  }
  if (!platform::WriteRunAt(log->fd, parts.data(), static_cast<int>(parts.size()), log->end))
    FailCommit(errno, log->name);
  if (!Sync(log->fd)) FailCommit(errno, log->name);
  log->end = next;
  log->file_size = std::max(log->file_size, reach);
  // Durable: the change is read from memory until a checkpoint writes it in
  // place.
  for (Slot& s : log->slots) {
    s.stamped = true;
    if (s.Running()) Hold(log, s);
  }
  for (DataFile* f : log->files) f->written_since_sync = false;
  log->files.clear();
  log->logical.clear();
  // Made before the next change begins: the caller applies the change's
  // logical entries first, which an emptied log could not replay.
  if (log->end > kCheckpointLogBytes || log->held_bytes > kCheckpointHeldBytes) log->checkpoint_due = true;
  if (g_commit_observer) g_commit_observer();
}

void AbandonChange() {
  ChangeLogState* log = Log();
  if (!log || log->depth == 0) return;
  log->implicit = false;
  DropChange(log);
}

bool InChange() { return Log() && Log()->depth > 0; }

bool WillLog() { return Log() && !Log()->refused; }

void SetCommitObserver(void (*fn)()) { g_commit_observer = fn; }

void RegisterLogicalEntry(uint16_t kind, ReplayLogical replay) { LogicalKinds()[kind] = replay; }

void RegisterLogicalSync(uint16_t kind, SyncLogical sync) { LogicalSyncs()[kind] = sync; }

void AddLogicalEntry(uint16_t kind, std::string_view payload) {
  ChangeLogState* log = Log();
  if (!log || log->depth == 0 || log->refused) return;
  log->logical.emplace_back(kind, std::string(payload));
}

namespace detail {

bool LogRefusesWrites() { return Log() && Log()->refused; }

bool LogWrite(DataFile& file, int64_t at, const void* buffer, size_t len, size_t same_from, size_t same_to) {
  ChangeLogState* log = Log();
  if (!log) return false;
  StartPending(log);
  Slot* s = SlotOf(file, true);
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  ImageMap::Entry* image = s->images.FindEntry(at);
  if (at == 0 && !image && !s->cut) {
    // A header written as the file already holds it (flushed or closed
    // without a change) is left alone: the file is not touched for nothing.
    const std::vector<uint8_t>* now = HeaderNow(*s, len);
    if (now && std::equal(p, p + len, now->data())) {
      Remember(log->files, &file);  // its header may still have changed
      return true;
    }
  }
  same_to = std::min(same_to, len);
  if (same_from >= same_to || s->cut) same_from = same_to = 0;  // after a cut in this change, all is new
  if (!image) {
    image = &s->images.At(at);
    image->bytes = TakeBuffer(log);
    s->images_end = std::max(s->images_end, at + static_cast<int64_t>(len));
  } else {
    // What this write kept as the change's earlier one wrote it is as before
    // the change only where that one kept it too.
    same_from = std::max(same_from, image->same_from);
    same_to = std::min(same_to, image->same_to);
    if (same_from >= same_to || image->bytes.size() != len) same_from = same_to = 0;
  }
  image->bytes.assign(p, p + len);
  image->kept = WithoutZeroEnd(p, len);
  image->same_from = same_from;
  image->same_to = same_to;
  Remember(log->files, &file);
  return true;
}

bool LogRead(DataFile& file, int64_t at, void* buffer, size_t len) {
  ChangeLogState* log = Log();
  if (!log || log->slots.empty()) return false;
  Slot* s = SlotOf(file, false);
  if (!s) return false;
  auto copy = [&](const std::vector<uint8_t>& image) {
    std::copy_n(image.begin(), std::min(len, image.size()), static_cast<uint8_t*>(buffer));
    return true;
  };
  auto past_cut = [&](int64_t cut_to) {
    if (at + static_cast<int64_t>(len) <= cut_to) return;
    NameScope scope("GetRec");
    Fail(kErrDiskRead, file.name, static_cast<int32_t>(at / std::max<int64_t>(1, file.record_length)));
  };
  if (s->Running()) {
    if (const std::vector<uint8_t>* image = s->images.Find(at)) return copy(*image);
    if (s->cut) {
      past_cut(s->cut_to);
      return false;
    }
  }
  if (s->Holds()) {
    if (const std::vector<uint8_t>* image = s->held.Find(at)) return copy(*image);
    if (s->held_cut) past_cut(s->held_cut_to);
  }
  return false;
}

const std::vector<uint8_t>* LogImage(const DataFile& file, int64_t at, bool* file_holds) {
  *file_holds = true;
  ChangeLogState* log = Log();
  if (!log || log->slots.empty()) return nullptr;
  const Slot* s = SlotOf(file, false);
  if (!s) return nullptr;
  *file_holds = false;
  if (const std::vector<uint8_t>* image = s->images.Find(at)) return image;
  if (s->cut) return nullptr;
  if (const std::vector<uint8_t>* image = s->held.Find(at)) return image;
  *file_holds = !s->held_cut;
  return nullptr;
}

int64_t LogSize(const DataFile& file, int64_t disk_size) {
  ChangeLogState* log = Log();
  if (!log) return disk_size;
  const Slot* s = SlotOf(file, false);
  if (!s) return disk_size;
  int64_t size = s->held_cut ? s->held_cut_to : disk_size;
  if (!s->held.empty()) size = std::max(size, s->held_end);
  if (s->cut) size = s->cut_to;
  if (!s->images.empty()) size = std::max(size, s->images_end);
  return size;
}

bool LogHolds(const DataFile& file) {
  ChangeLogState* log = Log();
  if (!log || log->slots.empty()) return false;
  const Slot* s = SlotOf(file, false);
  return s && (s->Running() || s->Holds());
}

bool LogCut(DataFile& file) {
  ChangeLogState* log = Log();
  if (!log || log->refused) return false;
  StartPending(log);
  Slot* s = SlotOf(file, true);
  s->images.clear();
  s->images_end = 0;
  s->cut = true;
  s->cut_to = 0;
  Remember(log->files, &file);
  return true;
}

void LogForget(DataFile& file) {
  ChangeLogState* log = Log();
  if (!log) return;
  std::erase(log->files, &file);
}

void LogJoinIndex(IndexFile& index) {
  ChangeLogState* log = Log();
  if (!log || log->refused) return;
  StartPending(log);
  if (std::find(log->indexes.begin(), log->indexes.end(), &index) == log->indexes.end()) log->indexes.push_back(&index);
}

void LogForgetIndex(IndexFile& index) {
  ChangeLogState* log = Log();
  if (!log) return;
  std::erase(log->indexes, &index);
}

}  // namespace detail

}  // namespace store
