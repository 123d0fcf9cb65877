// The journal index: a file of our own beside the fourteen, so that a search
// by journal reads the citations of that journal instead of the whole
// citation file.
//
// NAME.CJX is an index file of the store (index_file.h) in the format of
// .CKX: duplicate keys of length 2, the code key of the journal of every
// main citation record filed under a subject -> the main record's number.
// Entries with equal keys are ordered by record number, so a journal's
// entries come in the order a scan of the citation file finds them.
//
// NAME.CJS is its stamp: the state of the citation file the index was last
// known to agree with.
//
//   offset  width  type              meaning
//   0       4      bytes             "QJS1"
//   4       8      signed 64-bit     size of the citation file in bytes
//   12      8      signed 64-bit     its modification time, nanoseconds
//                                    since 1970-01-01 UTC
//   20      4      unsigned 32-bit   FNV-1a checksum of its header record
//
// The old program keeps neither file. A database opened with no index, no
// stamp or a stamp that does not match the citation file as it is now (a
// program that does not keep the index changed it, or a run of ours ended
// without closing it) gets its index made anew from the citation file before
// it is used. Closing writes the stamp after the citation file is closed;
// nothing else writes it, so a run that ends without closing leaves the
// index to be made again.
//
// Promises: while the index is open every change of the citations keeps it
// in step (filing, editing, deleting, import, the duplicate scan); nothing of
// the fourteen files is written here. A database whose index cannot be made
// (a read-only directory) works as before: its journal searches scan.
//
// Requires: the page stack allocated for key operations (the functions that
// make the index allocate it for themselves when it is not).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/catalog/record_layouts.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"

namespace catalog {

inline constexpr std::string_view kJournalIndexExtension = ".CJX";
inline constexpr std::string_view kJournalStampExtension = ".CJS";

// Stamp offsets.
inline constexpr int kStampMagic = 0;
inline constexpr int kStampSize = 4;
inline constexpr int kStampModified = 12;
inline constexpr int kStampHeaderSum = 20;
inline constexpr int kStampLength = 24;
inline constexpr std::string_view kStampMagicText = "QJS1";

// The state of a citation file a stamp records.
struct CitationFileStamp {
  int64_t size = 0;
  int64_t modified_ns = 0;
  uint32_t header_sum = 0;
  bool operator==(const CitationFileStamp&) const = default;
};

std::string JournalIndexName(std::string_view drive, std::string_view name);
std::string JournalStampName(std::string_view drive, std::string_view name);

// The state of the citation file (DOS name) now; false when it cannot be read.
bool StampOfCitationFile(std::string_view citation_name, CitationFileStamp* stamp);
// The stamp kept beside the index; false when there is none or it is damaged.
bool ReadJournalStamp(std::string_view stamp_name, CitationFileStamp* stamp);

// Opens the journal index of database `db` into `index`, the citation file
// being open in `cit`: the existing index when its stamp matches the citation
// file, otherwise (when may_make) one made anew from it. False, the index
// closed and the store's OK flag set again, when it can be neither opened nor
// made.
bool OpenJournalIndex(std::string_view drive, std::string_view name, store::DataFile& cit, store::IndexFile& index,
                      bool may_make = true);

// Closes an open journal index; then, with the citation file closed, writes
// the stamp of the citation file as it is now. Nothing when it is not open.
void CloseJournalIndex(std::string_view drive, std::string_view name, store::IndexFile& index);

// Makes the journal index anew from the citation file (not open) and writes
// its stamp.
void RebuildJournalIndex(std::string_view drive, std::string_view name);

// Adds (add true) or removes the entry of main record n filed with journal
// code `journal`; nothing when index is null or not open.
void IndexJournal(store::IndexFile* index, bool add, int32_t n, int16_t journal);

// True when index names an open journal index.
inline bool JournalIndexOpen(const store::IndexFile* index) { return index && index->data.file.is_open(); }

}  // namespace catalog
