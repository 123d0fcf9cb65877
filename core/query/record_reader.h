// Reading records of a data file for a search: citation records above all,
// and the code tables' records for the ordering stage.
//
// A search reads many records and writes none, so it does not read them one
// system call per record: the reader maps the file's records into
// memory read-only for as long as it lives (where mapping is not possible it
// reads blocks of records into a cache instead). Scan hands every record of
// the file, in record order, to a visitor; Read serves single records
// (subject chains, filters, the ordering stage). Records are decoded through
// the record layouts.
//
// Promises: a record is what GetRec would read at the same moment; a record
// number outside the file ends in the store's fatal report, as GetRec's
// failed read does.
//
// Requires: the citation file open; nothing writes it while a reader lives
// (the search writes nothing to the database).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/catalog/record_layouts.h"
#include "core/store/data_file.h"

namespace search {

// The fields of a main record a search looks at, read straight from the bytes.
struct CitationHead {
  bool main = false;  // kind 0 with back link 0
  int16_t author1 = 0;
  int16_t author2 = 0;
  uint8_t sentinel = 0;
  int16_t journal = 0;
  int16_t year = 0;
  int32_t next_citation = 0;
};

CitationHead DecodeHead(const uint8_t* record);

class RecordReader {
 public:
  explicit RecordReader(store::DataFile& file);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Record count of the file, header included, when the reader was made.
  int32_t count() const { return count_; }

  // The bytes of record n (1 to count - 1); valid until the next call.
  const uint8_t* Read(int32_t n);
  // The head of citation record n (a reader of the citation file).
  CitationHead Head(int32_t n) { return DecodeHead(Read(n)); }

  // Calls visit(n, bytes) for n = 1 to count - 1 in order while it returns true.
  template <typename Visit>
  void Scan(Visit&& visit) {
    scan_buffer_.resize(static_cast<size_t>(kScanRecords) * record_length_);
    for (int32_t first = 1; first < count_; first += kScanRecords) {
      int32_t records = count_ - first < kScanRecords ? count_ - first : kScanRecords;
      ReadRecords(first, records, scan_buffer_.data());
      for (int32_t i = 0; i < records; ++i) {
        if (!visit(first + i, scan_buffer_.data() + static_cast<size_t>(i) * record_length_)) return;
      }
    }
  }

 private:
  static constexpr int32_t kBlockRecords = 32;
  static constexpr int32_t kScanRecords = 1024;
  // The block cache holds at most this many blocks (about 64 MB).
  static constexpr int32_t kMaxBlocks = 14000;

  void ReadRecords(int32_t first, int32_t records, uint8_t* out);

  store::DataFile& file_;
  size_t record_length_;
  int32_t count_;
  const uint8_t* mapped_ = nullptr;  // records 0 to count - 1, when mapped
  size_t mapped_length_ = 0;
  int32_t slots_;
  std::unique_ptr<uint8_t[]> blocks_;
  std::vector<int32_t> slot_block_;  // block held by each slot, -1 = none
  std::vector<uint8_t> scan_buffer_;
};

}  // namespace search
