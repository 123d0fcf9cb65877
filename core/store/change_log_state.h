// The state of the open change log and its running change (internal to the
// store; change_log.h is the interface).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/store/open_table.h"

namespace store {

struct DataFile;
struct IndexFile;

// Images by their offset in the file, found through an open-addressed
// table, since every read of a record that the store does not cache looks
// here first.
class ImageMap {
 public:
  struct Entry {
    int64_t offset;
    std::vector<uint8_t> bytes;
    // Of the running change's images: the length of bytes without their
    // trailing zeros (found when they are written, while they are at hand),
    // and bytes [same_from, same_to) that are as the changes committed
    // before left them (none when same_from == same_to), which the log
    // need not hold.
    size_t kept = 0;
    size_t same_from = 0, same_to = 0;
  };
  // The image at offset, null when none.
  const std::vector<uint8_t>* Find(int64_t offset) const {
    if (entries_.empty()) return nullptr;
    int32_t e = where_.Find(offset);
    return e < 0 ? nullptr : &entries_[static_cast<size_t>(e)].bytes;
  }
  Entry* FindEntry(int64_t offset) {
    if (entries_.empty()) return nullptr;
    int32_t e = where_.Find(offset);
    return e < 0 ? nullptr : &entries_[static_cast<size_t>(e)];
  }
  // The image at offset, made empty when there was none.
  Entry& At(int64_t offset) {
    if (Entry* e = FindEntry(offset)) return *e;
    where_.Insert(offset, static_cast<int32_t>(entries_.size()));
    entries_.push_back(Entry{offset, {}, 0, 0, 0});
    return entries_.back();
  }
  void clear() {
    entries_.clear();
    where_.Clear();
  }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>& entries() { return entries_; }

 private:
  struct Mix {
    uint64_t operator()(int64_t offset) const { return static_cast<uint64_t>(offset); }
  };
  std::vector<Entry> entries_;
  OpenTable<int64_t, Mix> where_;
};

// A file that joined the log since the last checkpoint.
struct Slot {
  std::string host;
  std::string log_name;  // as the stamp names it
  uint64_t dev = 0;
  uint64_t ino = 0;
  int64_t stamp_size = 0;
  int64_t stamp_mtime = 0;  // nanoseconds
  bool stamped = false;     // its stamp is in the log
  int fd = -1;              // the log's own handle of the file
  bool written = false;     // written in place since the last checkpoint
  // The running change's part.
  bool cut = false;
  int64_t cut_to = 0;
  ImageMap images;
  int64_t images_end = 0;  // the end of the last image
  // What the committed changes since the last checkpoint left the file
  // like, written in place at the next checkpoint: a cut, then images (one
  // per offset, the last one written there).
  bool held_cut = false;
  int64_t held_cut_to = 0;
  ImageMap held;
  int64_t held_end = 0;  // the end of the last image held
  // Record 0 as the file holds it (empty: not read yet); given up when the
  // images held are written in place.
  std::vector<uint8_t> disk_header;

  bool Running() const { return cut || !images.empty(); }
  bool Holds() const { return held_cut || !held.empty(); }
};

struct ChangeLogState {
  std::string name;  // DOS name
  std::string host;
  std::string folder;
  int fd = -1;
  int64_t end = 0;              // bytes of whole changes in the log
  int64_t file_size = 0;        // the log file's size (zeros or an earlier use's frames after end)
  int64_t held_bytes = 0;       // bytes of the images held for the next checkpoint
  bool marked = false;          // the log tells that the files may hold part of its changes
  bool checkpoint_due = false;  // made before the next change begins
  uint64_t sequence = 0;
  uint32_t generation = 0;  // of the log's current use (between two checkpoints)
  std::vector<Slot> slots;
  int depth = 0;                    // nesting of the running change, 0: none
  bool implicit = false;            // the running change began with a write outside BeginChange
  bool refused = false;             // a change was dropped or failed: no more writes
  bool keep_log = false;            // the files may lack a logged change: never empty the log
  std::vector<DataFile*> files;     // files the running change wrote
  std::vector<IndexFile*> indexes;  // indexes the running change altered
  std::vector<std::pair<uint16_t, std::string>> logical;
  std::vector<std::vector<uint8_t>> spare;  // image buffers to use again

  ~ChangeLogState() {
    for (Slot& s : slots)
      if (s.fd >= 0) ::close(s.fd);
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace store
