/*
 * Decides whether the journal index on disk can be used as it is, and makes it anew from the
 * citation file when it cannot. Opening compares a fresh stamp of the citation file with the
 * stored one; a mismatch, or an index that will not open, leads to a full scan that sorts the
 * entries and adds them one by one. Closing goes the other way: first the index, then the stamp
 * that vouches for it. Failures of the store are read from its shared OK flag, which is set again
 * here so that the caller can go on without the index.
 */
#include "core/catalog/journal_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "core/catalog/database_files.h"
#include "core/catalog/keys.h"
#include "core/platform/dos_names.h"
#include "core/platform/le_bytes.h"
#include "core/store/change_log.h"
#include "core/store/store_state.h"

namespace catalog {

namespace le = platform::le;

namespace {

void PutI64(uint8_t* p, int64_t v) {
  // The unsigned copy makes the split into halves well defined for negative values too; the low
  // half goes first, so 1 is stored as 01 followed by seven zero bytes.
  auto u = static_cast<uint64_t>(v);
  le::PutU32(p, static_cast<uint32_t>(u & 0xFFFFFFFFu));
  le::PutU32(p + 4, static_cast<uint32_t>(u >> 32));
}

int64_t GetI64(const uint8_t* p) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  uint64_t u = static_cast<uint64_t>(le::GetU32(p)) | (static_cast<uint64_t>(le::GetU32(p + 4)) << 32);
  return static_cast<int64_t>(u);
}

uint32_t Fnv1a(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 16777619u;
  }
  return h;
}

// Reads exactly n bytes at offset 0 of the host file; false otherwise.
bool ReadStart(const std::string& host, uint8_t* out, size_t n, struct stat* st) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Size and time come from the descriptor that is read, so they belong to the same file as the
  // bytes even if the name is given to another file meanwhile.
  bool ok = ::fstat(fd, st) == 0;
  size_t done = 0;
  while (ok && done < n) {
    // A read may return fewer bytes than asked, so the next one goes on at offset done. End of
    // file stops the loop early, and a file shorter than n then gives false.
    ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  return ok && done == n;
}

void WriteStamp(std::string_view drive, std::string_view name) {
  store::CommitPending();  // the stamp is of the file with what was written to it
  CitationFileStamp stamp;
  if (!StampOfCitationFile(DatabaseFileName(drive, name, FileEntry(DatabaseFile::kCit).extension), &stamp)) return;
  std::string host;
  if (!platform::ResolveDosName(JournalStampName(drive, name), &host)) return;
  std::array<uint8_t, kStampLength> bytes{};
  std::copy(kStampMagicText.begin(), kStampMagicText.end(), bytes.begin() + kStampMagic);
  PutI64(bytes.data() + kStampSize, stamp.size);
  PutI64(bytes.data() + kStampModified, stamp.modified_ns);
  le::PutU32(bytes.data() + kStampHeaderSum, stamp.header_sum);
  CitationFileStamp kept;
  // A stamp that already says the same is left alone, so closing after a session without changes
  // writes nothing.
  if (ReadJournalStamp(JournalStampName(drive, name), &kept) && kept == stamp) return;
  // A torn write leaves a stamp that matches nothing: the index is then made
  // again, never trusted wrongly.
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // Without a new stamp the old one, if there is one, still differs from the citation file, so the
  // next opening does not take the index as current.
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  ::close(fd);
}

// Fills a newly made journal index from the main records of the citation
// file; the entries go in in key order, which fills each page in turn.
void FillFromCitations(store::DataFile& cit, store::IndexFile& index) {
  std::vector<std::pair<int16_t, int32_t>> entries;
  std::array<uint8_t, kCitationRecordLength> buf{};
  int32_t count = store::RecordCount(cit);
  // Record 0 is the file's header, so citations start at 1.
  for (int32_t n = 1; n < count; ++n) {
    store::GetRec(cit, n, buf.data());
    if (!IsMainCitationRecord(buf.data())) continue;
    // A slot reserved by a filing that was cut off is not a citation.
    if (le::GetI32(buf.data() + citation_offset::kSubject) == 0) continue;
    entries.push_back({le::GetI16(buf.data() + citation_offset::kJournal), n});
  }
  // Compares the key bytes, not the signed codes: code -1 has the key FF FF and goes after 32767
  // with 7F FF, though it is the smaller number. Equal journals fall back on the record number,
  // the order the index keeps among equal keys.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    std::string ka = CodeKey(a.first).str(), kb = CodeKey(b.first).str();
    return ka != kb ? ka < kb : a.second < b.second;
  });
  for (const auto& [journal, n] : entries) IndexJournal(&index, true, n, journal);
  store::FlushIndex(index);
}

// Makes the index anew from cit (open); false when it cannot be made.
bool MakeFromCitations(std::string_view drive, std::string_view name, store::DataFile& cit, store::IndexFile& index) {
  store::MakeIndex(index, JournalIndexName(drive, name), kCodeKeyLength, 1);
  // The flag is shared by the whole store, so a failure dealt with here must not stay set for the
  // next caller.
  if (!store::State().ok) {
    store::State().ok = true;
    return false;
  }
  // Adding keys needs the page stack. It is released only if it was allocated here, because a
  // caller that had one still uses it.
  bool had_stack = store::PageStackAllocated();
  if (!had_stack) store::AllocatePageStack();
  FillFromCitations(cit, index);
  if (!had_stack) store::ReleasePageStack();
  return true;
}

}  // namespace

std::string JournalIndexName(std::string_view drive, std::string_view name) {
  return DatabaseFileName(drive, name, kJournalIndexExtension);
}

std::string JournalStampName(std::string_view drive, std::string_view name) {
  return DatabaseFileName(drive, name, kJournalStampExtension);
}

bool StampOfCitationFile(std::string_view citation_name, CitationFileStamp* stamp) {
  store::WriteBackChanges();  // the stamp is of the file with every committed change in it
  std::string host;
  if (!platform::ResolveDosName(citation_name, &host)) return false;
  std::array<uint8_t, kCitationRecordLength> header{};
  struct stat st {};
  // The buffer is one citation record long, so a file too short to hold its header record gets no
  // stamp.
  if (!ReadStart(host, header.data(), header.size(), &st)) return false;
  stamp->size = static_cast<int64_t>(st.st_size);
  // Seconds are widened before they are multiplied; 2 s and 5 ns give 2000000005.
  stamp->modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp->header_sum = Fnv1a(header.data(), header.size());
  return true;
}

bool ReadJournalStamp(std::string_view stamp_name, CitationFileStamp* stamp) {
  std::string host;
  if (!platform::ResolveDosName(stamp_name, &host)) return false;
  std::array<uint8_t, kStampLength> bytes{};
  struct stat st {};
  // The length must match exactly, so both a stamp cut short and a longer file are refused. The
  // caller's stamp is filled only after the magic text matches too.
  if (!ReadStart(host, bytes.data(), bytes.size(), &st) || st.st_size != kStampLength) return false;
  if (!std::equal(kStampMagicText.begin(), kStampMagicText.end(), bytes.begin() + kStampMagic)) return false;
  stamp->size = GetI64(bytes.data() + kStampSize);
  stamp->modified_ns = GetI64(bytes.data() + kStampModified);
  stamp->header_sum = le::GetU32(bytes.data() + kStampHeaderSum);
  return true;
}

bool OpenJournalIndex(std::string_view drive, std::string_view name, store::DataFile& cit, store::IndexFile& index,
                      bool may_make) {
  CitationFileStamp now, kept;
  // The order matters: now and kept are compared only once both have been read, and the index file
  // is looked for last.
  bool current = StampOfCitationFile(DatabaseFileName(drive, name, FileEntry(DatabaseFile::kCit).extension), &now) &&
                 ReadJournalStamp(JournalStampName(drive, name), &kept) && now == kept &&
                 platform::DosFileExists(JournalIndexName(drive, name));
  if (current) {
    store::OpenIndex(index, JournalIndexName(drive, name), kCodeKeyLength, 1);
    if (store::State().ok) return true;
    // A matching stamp does not prove that the index opens; after a failure the flag is cleared
    // and the index is made anew below, if the caller allows it.
    store::State().ok = true;
  }
  return may_make && MakeFromCitations(drive, name, cit, index);
}

void CloseJournalIndex(std::string_view drive, std::string_view name, store::IndexFile& index) {
  // An index that was not open may have missed changes, so no stamp may be written for it.
  if (!JournalIndexOpen(&index)) return;
  store::CloseIndex(index);
  WriteStamp(drive, name);
}

void RebuildJournalIndex(std::string_view drive, std::string_view name) {
  store::DataFile cit;
  store::OpenFile(cit, DatabaseFileName(drive, name, FileEntry(DatabaseFile::kCit).extension), kCitationRecordLength);
  if (!store::State().ok) {
    store::State().ok = true;
    return;
  }
  store::IndexFile index;
  bool made = MakeFromCitations(drive, name, cit, index);
  // The citation file is closed before the stamp is taken, since closing may still change its
  // size, time or header.
  store::CloseFile(cit);
  if (made) CloseJournalIndex(drive, name, index);
}

void IndexJournal(store::IndexFile* index, bool add, int32_t n, int16_t journal) {
  // Callers can pass their index without asking whether the database has one.
  if (!JournalIndexOpen(index)) return;
  int32_t r = n;
  std::string key = CodeKey(journal).str();
  if (add)
    store::AddKey(*index, r, key);
  else
    store::DeleteKey(*index, r, key);
}

}  // namespace catalog
