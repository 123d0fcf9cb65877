// Filing imported citations: the subject they go under, the records, links
// and keys of each one, and the record loop over an input.
//
// Promises: each citation is filed in an order that leaves every citation
// filed before it complete and chained whenever the run is killed (records
// first, written at reserved numbers, then the link from the previous
// citation, then the subject, then the keys), and every file it touched is
// flushed and synced before the next record is read. The loop stops when the
// author or journal table has no code left; what was filed stays.
//
// Requires: the database's files open and the page stack allocated. Errors
// of the store end in its fatal report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/catalog/record_layouts.h"
#include "core/exchange/import_parser.h"
#include "core/exchange/import_reader.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"

namespace medline {

inline constexpr const char* kImportInputFile = "Output";
inline constexpr const char* kProblemsFile = "Problems";
inline constexpr const char* kImportSubjectName = "Imported";

// The files the run writes citations into.
struct ImportFiles {
  store::DataFile* citations = nullptr;       // .CIT
  store::IndexFile* keyword_index = nullptr;  // .CKX
  store::IndexFile* author_index = nullptr;   // .CAX
  store::DataFile* subjects = nullptr;        // .Sbj
  store::IndexFile* subject_index = nullptr;  // .SNX
  store::IndexFile* journal_index = nullptr;  // the journal index (journal_index.h); null or closed: none
  // The host path of the side store that keeps what the fixed records of a
  // modern record cannot hold; made when the first such record is filed.
  std::string side_store_path;
};

ImportFiles DatabaseImportFiles();

// Finds the subject "Imported" in .SNX or adds it (level 1, no links) to
// .Sbj and .SNX; reads it into *subject and returns its record number.
int32_t FindImportSubject(const ImportFiles& files, catalog::SubjectRecord* subject);

// Files an accepted citation at the end of the subject's chain and indexes it;
// *subject is updated and written. Returns the main record number.
int32_t FileImportedCitation(const ImportFiles& files, catalog::SubjectRecord* subject, int32_t subject_record,
                             ParseResult* parsed);

// What the record loop tells the screen; every member may be empty.
struct ImportProgress {
  std::function<void(int64_t line_count)> line_read;
  std::function<void(bool busy)> parsing;
  std::function<void(bool busy)> writing;
  std::function<void(const ParseResult& result, int64_t record_line)> rejected;
  bool to_printer = true;  // a rejected record's printer line goes to the printer
};

struct ImportSummary {
  int64_t lines = 0;
  int filed = 0;
  int rejected = 0;  // format errors
  int skipped = 0;   // the old layout's records are never skipped
  // Records of the modern layout.
  int modern_filed = 0;
  int modern_rejected = 0;
  int modern_skipped = 0;  // already in the database
  // Authors that got no code (the author table was full), kept only in the side store.
  int authors_only_in_side_store = 0;
  bool printer_failed = false;   // a printer line could not be written
  bool problems_failed = false;  // a rejected record could not be written to the problems log
  bool table_full = false;
  catalog::CodeTableKind full_table = catalog::CodeTableKind::kAuthors;
};

// The record loop over an open input: reads, parses, files or rejects each
// record until the end of the input or a full table. A rejected record's text
// goes to the problems log (a null log counts as one that cannot be written),
// its printer line to the printer; every such write is checked. A pending
// signal ends the program (platform::EndOnPendingSignal) before a line is
// read or a record begun.
// The citations are filed under subject_record, or under "Imported" (found
// or made) when it is 0.
//
// Each record's layout is told by its first line: one that opens with
// "PMID-" or "PMC -" is a record of the modern layout, read whole and parsed
// by the modern parser; every other record goes through the old reader and
// parser exactly as they read it. A modern record is filed (its side data
// kept in the side store after the fixed records are written), rejected with
// its PMID and reason (printer and problems log), or skipped when the
// database has it already: its PMID or DOI is in the side store, or, only
// when neither it nor the filed citation has one, a citation under the
// subject it goes under has the same first author, journal, volume and pages (the
// duplicate scan's key) and the same first title line. A full code table
// does not stop a modern record: the authors without a code are kept only in
// the side store and counted.
ImportSummary ImportRecords(ImportInput* input, const ImportFiles& files, const ResolveCodeFn& resolve,
                            std::FILE* problems, const ImportProgress& progress, int32_t subject_record = 0);

}  // namespace medline
