// The state of the open change log and its running change (internal to the
// store; change_log.h is the interface).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace store {

struct DataFile;
struct IndexFile;

// Images by their offset in the file: open addressing with linear probing
// in a table at least twice their number, since every read of a record
// that the store does not cache looks here first.
class ImageMap {
 public:
  struct Entry {
    int64_t offset;
    std::vector<uint8_t> bytes;
  };
  // The image at offset, null when none.
  const std::vector<uint8_t>* Find(int64_t offset) const {
    if (entries_.empty()) return nullptr;
    for (size_t i = Home(offset);; i = (i + 1) & mask_) {
      if (table_[i] < 0) return nullptr;
      if (entries_[static_cast<size_t>(table_[i])].offset == offset)
        return &entries_[static_cast<size_t>(table_[i])].bytes;
    }
  }
  std::vector<uint8_t>* Find(int64_t offset) {
    return const_cast<std::vector<uint8_t>*>(static_cast<const ImageMap*>(this)->Find(offset));
  }
  // The image at offset, made empty when there was none.
  std::vector<uint8_t>& operator[](int64_t offset) {
    if (2 * (entries_.size() + 1) > table_.size()) Grow();
    size_t i = Home(offset);
    for (; table_[i] >= 0; i = (i + 1) & mask_)
      if (entries_[static_cast<size_t>(table_[i])].offset == offset)
        return entries_[static_cast<size_t>(table_[i])].bytes;
    table_[i] = static_cast<int32_t>(entries_.size());
    entries_.push_back(Entry{offset, {}});
    return entries_.back().bytes;
  }
  void clear() {
    entries_.clear();
    table_.clear();
    mask_ = 0;
  }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>& entries() { return entries_; }

 private:
  size_t Home(int64_t offset) const {
    return static_cast<size_t>((static_cast<uint64_t>(offset) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Grow() {
    size_t cap = table_.empty() ? 64 : 2 * table_.size();
    table_.assign(cap, -1);
    mask_ = cap - 1;
    shift_ = 64;
    for (size_t c = cap; c > 1; c /= 2) --shift_;
    for (size_t e = 0; e < entries_.size(); ++e) {
      size_t i = Home(entries_[e].offset);
      while (table_[i] >= 0) i = (i + 1) & mask_;
      table_[i] = static_cast<int32_t>(e);
    }
  }
  std::vector<Entry> entries_;
  std::vector<int32_t> table_;  // -1: free, else an index into entries_
  size_t mask_ = 0;
  int shift_ = 64;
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
