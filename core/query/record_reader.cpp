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

const uint8_t* RecordReader::Read(int32_t n) {
  if (n < 1 || n >= count_) {
    store::NameScope scope("GetRec");
    store::Fail(store::kErrDiskRead, file_.name, n);
  }
  store::GetRec(file_, n, record_.data());
  return record_.data();
}

}  // namespace search
