#include "core/query/record_reader.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform/le_bytes.h"
#include "core/store/error_report.h"

namespace search {

namespace le = platform::le;
namespace off = catalog::citation_offset;

CitationHead DecodeHead(const uint8_t* record) {
  CitationHead h;
  h.main = catalog::IsMainCitationRecord(record);
  h.author1 = le::GetI16(record + off::kAuthor1);
  h.author2 = le::GetI16(record + off::kAuthor2);
  h.sentinel = record[off::kSentinel];
  h.journal = le::GetI16(record + off::kJournal);
  h.year = le::GetI16(record + off::kYear);
  h.next_citation = le::GetI32(record + off::kNextCitation);
  return h;
}

RecordReader::RecordReader(store::DataFile& file)
    : file_(file),
      record_length_(static_cast<size_t>(file.record_length)),
      count_(store::RecordCount(file)),
      slots_(0),
      scan_buffer_() {
  size_t length = static_cast<size_t>(count_) * record_length_;
  struct stat st {};
  if (count_ > 1 && ::fstat(file_.file.fd(), &st) == 0 && static_cast<size_t>(st.st_size) >= length) {
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file_.file.fd(), 0);
    if (p != MAP_FAILED) {
      mapped_ = static_cast<const uint8_t*>(p);
      mapped_length_ = length;
      return;
    }
  }
  int32_t blocks = count_ / kBlockRecords + 1;
  slots_ = blocks < kMaxBlocks ? blocks : kMaxBlocks;
  // Left uninitialised: a slot's bytes are read before they are used.
  blocks_.reset(new uint8_t[static_cast<size_t>(slots_) * kBlockRecords * record_length_]);
  slot_block_.assign(static_cast<size_t>(slots_), -1);
}

RecordReader::~RecordReader() {
  if (mapped_) ::munmap(const_cast<uint8_t*>(mapped_), mapped_length_);
}

void RecordReader::ReadRecords(int32_t first, int32_t records, uint8_t* out) {
  store::NameScope scope("GetRec");
  size_t len = static_cast<size_t>(records) * record_length_;
  off_t at = static_cast<off_t>(first) * record_length_;
  size_t done = 0;
  while (done < len) {
    ssize_t got = ::pread(file_.file.fd(), out + done, len - done, at + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    int32_t failed = first + static_cast<int32_t>(done / record_length_);
    if (got < 0) store::Fail(store::detail::DosError(errno, false), file_.name, failed);
    if (got == 0) store::Fail(store::kErrDiskRead, file_.name, failed);
    done += static_cast<size_t>(got);
  }
}

const uint8_t* RecordReader::Read(int32_t n) {
  if (n < 1 || n >= count_) {
    store::NameScope scope("GetRec");
    store::Fail(store::kErrDiskRead, file_.name, n);
  }
  if (mapped_) return mapped_ + static_cast<size_t>(n) * record_length_;
  int32_t block = n / kBlockRecords;
  int32_t slot = block % slots_;
  uint8_t* base = blocks_.get() + static_cast<size_t>(slot) * kBlockRecords * record_length_;
  if (slot_block_[static_cast<size_t>(slot)] != block) {
    int32_t first = block * kBlockRecords;
    int32_t last = first + kBlockRecords < count_ ? first + kBlockRecords : count_;
    ReadRecords(first, last - first, base);
    slot_block_[static_cast<size_t>(slot)] = block;
  }
  return base + static_cast<size_t>(n % kBlockRecords) * record_length_;
}

}  // namespace search
