/*
 * Reads citation records by number through a cache of record blocks, and decodes a few header
 * fields from the raw bytes. Read works out the block and its slot, has ReadRecords fill the slot
 * when it holds another block, and returns a pointer into the cache. The record count is taken
 * once, at construction.
 */
#include "quillery/search/citation_reader.h"

#include <unistd.h>

#include <cerrno>

#include "core/platform/le_bytes.h"
#include "core/store/error_report.h"

namespace search {

namespace le = platform::le;
namespace off = catalog::citation_offset;

CitationHead DecodeHead(const uint8_t* record) {
  CitationHead h;
  h.main = record[off::kKind] == catalog::kKindMain && le::GetI32(record + off::kBackLink) == 0;
  h.author1 = le::GetI16(record + off::kAuthor1);
  h.author2 = le::GetI16(record + off::kAuthor2);
  h.sentinel = record[off::kSentinel];
  h.journal = le::GetI16(record + off::kJournal);
  h.year = le::GetI16(record + off::kYear);
  h.next_citation = le::GetI32(record + off::kNextCitation);
  return h;
}

CitationReader::CitationReader(store::DataFile& file)
    : file_(file), count_(store::RecordCount(file)), slots_(0), scan_buffer_() {
  // The extra block holds the records left over after the whole blocks and keeps the number above
  // 0 for an empty file.
  int32_t blocks = count_ / kBlockRecords + 1;
  slots_ = blocks < kMaxBlocks ? blocks : kMaxBlocks;
  // Left uninitialised: a slot's bytes are read before they are used.
  blocks_.reset(new uint8_t[static_cast<size_t>(slots_) * kBlockRecords * kRecordLength]);
  // No block has the number -1, so a slot's first use forces a read.
  slot_block_.assign(static_cast<size_t>(slots_), -1);
}

void CitationReader::ReadRecords(int32_t first, int32_t records, uint8_t* out) {
  store::NameScope scope("GetRec");
  size_t len = static_cast<size_t>(records) * kRecordLength;
  off_t at = static_cast<off_t>(first) * kRecordLength;
  size_t done = 0;
  while (done < len) {
    // pread may deliver fewer bytes than asked, so the loop goes on from `done`. A result of 0
    // means the file ended before the records did, which is an error.
    ssize_t got = ::pread(file_.file.fd(), out + done, len - done, at + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    int32_t failed = first + static_cast<int32_t>(done / kRecordLength);
    if (got < 0) store::Fail(store::detail::DosError(errno, false), file_.name, failed);
    if (got == 0) store::Fail(store::kErrDiskRead, file_.name, failed);
    done += static_cast<size_t>(got);
  }
}

// The pointer holds only until a later call loads another block into the same slot. Record 0 is
// refused.
const uint8_t* CitationReader::Read(int32_t n) {
  if (n < 1 || n >= count_) {
    store::NameScope scope("GetRec");
    store::Fail(store::kErrDiskRead, file_.name, n);
  }
  int32_t block = n / kBlockRecords;
  // A block has just one possible slot: with 4 slots, blocks 1 and 5 both use slot 1 and displace
  // each other.
  int32_t slot = block % slots_;
  uint8_t* base = blocks_.get() + static_cast<size_t>(slot) * kBlockRecords * kRecordLength;
  if (slot_block_[static_cast<size_t>(slot)] != block) {
    int32_t first = block * kBlockRecords;
    // The last block is cut at the record count, so nothing is read past the final record.
    int32_t last = first + kBlockRecords < count_ ? first + kBlockRecords : count_;
    ReadRecords(first, last - first, base);
    slot_block_[static_cast<size_t>(slot)] = block;
  }
  return base + static_cast<size_t>(n % kBlockRecords) * kRecordLength;
}

}  // namespace search
