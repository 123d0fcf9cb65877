// Reading records of a data file for a search: citation records above all,
// and the code tables' records for the ordering stage.
//
// A search reads many records and changes none. It reads them through the
// store's one read path for data files: the file's own mapping, which lives
// as long as the open file and is guarded against a file cut short. Scan
// hands every record of the file, in record order, to a visitor, in blocks
// straight from the mapping (store::VisitRecs), or copied (store::GetRecs)
// where the mapping cannot serve them; Read serves single records (subject
// chains, filters, the ordering stage) as GetRec does. Records are decoded
// through the record layouts.
//
// Promises: a record is what GetRec would read at the same moment; a record
// number outside the file ends in the store's fatal report, as GetRec's
// failed read does; a file found cut short during a scan ends in the fatal
// report with error 1006.
//
// Requires: the citation file open; nothing writes it while a reader lives
// (the search changes nothing in the database; a scan first writes in place
// the committed changes the store still holds in memory, which the log keeps).
#pragma once

#include <cstdint>
#include <vector>

#include "core/catalog/record_layouts.h"
#include "core/store/change_log.h"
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
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Record count of the file, header included, when the reader was made.
  int32_t count() const { return count_; }

  // The bytes of record n (1 to count - 1); valid until the next call.
  const uint8_t* Read(int32_t n);
  // The head of citation record n (a reader of the citation file).
  CitationHead Head(int32_t n) { return DecodeHead(Read(n)); }
  // Only the next-citation link of citation record n.
  int32_t NextCitation(int32_t n);
  // Only the fields a sort reads (authors 1 and 2, sentinel, journal, year)
  // of citation record n; the rest of the head stays 0.
  CitationHead SortFields(int32_t n);
  // Asks ahead for the memory SortFields(n) will read.
  void PrefetchSortFields(int32_t n) const;

  // Calls visit(n, bytes) for n = 1 to count - 1 in order while it returns
  // true. The bytes come straight from the file's view where it serves them
  // (store::VisitRecs): visit must then hold no object with a destructor
  // while it reads them, since a fault there jumps out of it to the fatal
  // report.
  template <typename Visit>
  void Scan(Visit&& visit) {
    const size_t length = record_length_;
    ScanBlocks([&](int32_t first, const uint8_t* bytes, int32_t records) {
      for (int32_t i = 0; i < records; ++i) {
        if (!visit(first + i, bytes + static_cast<size_t>(i) * length)) return false;
      }
      return true;
    });
  }

  // Calls visit(first, bytes, records) for the records of the file in
  // blocks, in order, while it returns true: bytes holds records first to
  // first + records - 1 one after another. As for Scan, visit must hold no
  // object with a destructor while it reads the bytes.
  template <typename Visit>
  void ScanBlocks(Visit&& visit) {
    struct Block {
      Visit* visit;
      int32_t records;
      bool more;
    } block{&visit, 0, true};
    // Committed changes the store still holds in memory go to the files
    // first (the log keeps them), so that the view serves every block.
    store::WriteBackChanges();
    auto visit_block = [](void* context, int32_t first, const uint8_t* bytes) {
      Block& b = *static_cast<Block*>(context);
      b.more = (*b.visit)(first, bytes, b.records);
    };
    for (int32_t first = 1; first < count_ && block.more; first += kScanRecords) {
      block.records = count_ - first < kScanRecords ? count_ - first : kScanRecords;
      if (store::VisitRecs(file_, first, block.records, visit_block, &block)) continue;
      scan_buffer_.resize(static_cast<size_t>(kScanRecords) * record_length_);
      store::GetRecs(file_, first, block.records, scan_buffer_.data());
      visit_block(&block, first, scan_buffer_.data());
    }
  }

 private:
  static constexpr int32_t kScanRecords = 1024;

  // A record number outside the file ends in the fatal report, as GetRec's
  // failed read does.
  void CheckNumber(int32_t n);

  store::DataFile& file_;
  size_t record_length_;
  int32_t count_;
  std::vector<uint8_t> record_;
  std::vector<uint8_t> scan_buffer_;
};

}  // namespace search
