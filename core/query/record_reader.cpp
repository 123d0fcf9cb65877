/*
 * Fetches single records, whole or in part, and decodes citation fields into a CitationHead. Reads
 * check the number against the count taken at construction and report a bad one under the name
 * GetRec. Partial reads fill local buffers, while Read reuses one member buffer.
 */
#include "core/query/record_reader.h"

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
      record_(record_length_) {}

// With a count of 10, numbers 1 to 9 pass; 0 is the header.
void RecordReader::CheckNumber(int32_t n) {
  if (n < 1 || n >= count_) {
    store::NameScope scope("GetRec");
    store::Fail(store::kErrDiskRead, file_.name, n);
  }
}

int32_t RecordReader::NextCitation(int32_t n) {
  CheckNumber(n);
  uint8_t link[4];
  store::GetRecPart(file_, n, off::kNextCitation, 4, link);
  return le::GetI32(link);
}

namespace {
// The span relies on kAuthor1 lying first and the two-byte kYear last; a sort field outside it
// would be indexed beyond the buffer.
constexpr int kSortFirst = off::kAuthor1;
constexpr int kSortEnd = off::kYear + 2;
}  // namespace

// Only a hint: a number outside the file is skipped here and reported by SortFields.
void RecordReader::PrefetchSortFields(int32_t n) const {
  if (n >= 1 && n < count_) store::PrefetchRecPart(file_, n, kSortFirst, kSortEnd - kSortFirst);
}

CitationHead RecordReader::SortFields(int32_t n) {
  CheckNumber(n);
  constexpr int kFirst = kSortFirst;
  constexpr int kEnd = kSortEnd;
  uint8_t bytes[kEnd - kFirst];
  store::GetRecPart(file_, n, kFirst, kEnd - kFirst, bytes);
  // main stays false here, even for a main record.
  CitationHead h;
  h.author1 = le::GetI16(bytes + off::kAuthor1 - kFirst);
  h.author2 = le::GetI16(bytes + off::kAuthor2 - kFirst);
  h.sentinel = bytes[off::kSentinel - kFirst];
  h.journal = le::GetI16(bytes + off::kJournal - kFirst);
  h.year = le::GetI16(bytes + off::kYear - kFirst);
  return h;
}

const uint8_t* RecordReader::Read(int32_t n) {
  if (n < 1 || n >= count_) {
    store::NameScope scope("GetRec");
    store::Fail(store::kErrDiskRead, file_.name, n);
  }
  // record_ holds one full record, sized at construction.
  store::GetRec(file_, n, record_.data());
  return record_.data();
}

}  // namespace search
