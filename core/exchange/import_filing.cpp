#include "core/exchange/import_filing.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/catalog/citation_storage.h"
#include "core/catalog/database.h"
#include "core/catalog/duplicate_key.h"
#include "core/catalog/journal_index.h"
#include "core/catalog/keys.h"
#include "core/catalog/modern_medline.h"
#include "core/catalog/side_store.h"
#include "core/catalog/text_convert.h"
#include "core/catalog/word_index.h"
#include "core/exchange/code_resolution.h"
#include "core/platform/printer.h"
#include "core/platform/runner.h"
#include "core/store/change_log.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"

namespace medline {

ImportFiles DatabaseImportFiles() {
  catalog::FileGroups& f = catalog::Db().files;
  return ImportFiles{&f.cit,
                     &f.ckx,
                     &f.cax,
                     &f.sbj,
                     &f.snx,
                     catalog::JournalIndexOpen(&f.cjx) ? &f.cjx : nullptr,
                     catalog::SideStorePath(catalog::Db().in_use)};
}

int32_t FindImportSubject(const ImportFiles& files, catalog::SubjectRecord* subject) {
  std::string key = catalog::NameKey(kImportSubjectName).str();
  int32_t n = 0;
  uint8_t buf[catalog::kSubjectRecordLength] = {};
  if (!store::FindKey(*files.subject_index, n, key)) {
    catalog::SubjectRecord fresh;
    fresh.level = catalog::kTopLevel;
    fresh.name = kImportSubjectName;
    fresh.Store(buf);
    store::AddRec(*files.subjects, n, buf);
    store::AddKey(*files.subject_index, n, key);
    store::FlushFile(*files.subjects);
    store::FlushIndex(*files.subject_index);
  }
  store::GetRec(*files.subjects, n, buf);
  subject->Load(buf);
  return n;
}

int32_t FileImportedCitation(const ImportFiles& files, catalog::SubjectRecord* subject, int32_t subject_record,
                             ParseResult* parsed) {
  catalog::CitationRecord& record = parsed->record;

  record.subject = subject_record;
  record.previous_citation = subject->last_citation;
  record.next_citation = 0;

  // A new citation takes its main record first, then its title continuations
  // and its other-authors record, and the citation file is flushed.
  const catalog::CitationFiles storage{files.citations, files.keyword_index, files.author_index, files.subjects,
                                       files.journal_index};
  int32_t n = 0;
  // Records that carry notes (RIS N1, a modern record's GN) set notes_flag;
  // the old layout's have none.
  catalog::SaveCitation(storage, false, n, *parsed, parsed->notes_flag);

  // Then the link from the previous citation, the subject and the keys, each
  // flushed as soon as it is written.
  catalog::FileUnderSubject(storage, *subject, subject_record, n, record, catalog::Flushing::kPerWrite);
  catalog::IndexCitation(storage, catalog::IndexMode::kAdd, n, parsed->others, record, catalog::Flushing::kPerWrite);
  return n;
}

namespace {

bool IsBlankLine(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

// The lines of a modern record whose first line has been read: up to a blank
// line (read and counted) or a "PMID-" line after the record's own PMID (given
// back for the next record) or the end of the input.
std::vector<std::string> ReadModernRecord(ImportInput* input, std::string first, int64_t* line_counter,
                                          const LineCountReport& report) {
  auto count = [&] {
    ++*line_counter;
    if (report) report(*line_counter);
  };
  count();
  bool has_pmid = catalog::ModernTag(first, nullptr) == "PMID";
  std::vector<std::string> lines{std::move(first)};
  std::string line;
  while (ReadWholeLine(input, &line)) {
    bool pmid = catalog::ModernTag(line, nullptr) == "PMID";
    if (pmid && has_pmid) {
      HoldLine(input, std::move(line));
      break;
    }
    count();
    if (IsBlankLine(line)) break;
    has_pmid = has_pmid || pmid;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The run's side store, opened (and made) when first needed: the database
// in use's connection (the word index's) when the run files into it, where
// rows whose change the log carries are queued and written many at a time;
// else a connection of the run's own, where each row is saved at once.
struct SideStoreUse {
  SideStoreUse(const std::string& side_path, bool database_in_use) : path(side_path), in_use(database_in_use) {}
  const std::string& path;
  bool in_use;  // the run files into the database in use
  std::unique_ptr<catalog::SideStore> owned;
  catalog::SideStore* store = nullptr;
  std::string error;
  bool tried_existing = false;

  catalog::SideStore* Shared(bool create) { return in_use ? catalog::DatabaseSideStore(create, nullptr) : nullptr; }
  // The store when it exists, for the duplicate tests; null when it does not.
  catalog::SideStore* Existing() {
    if (store || tried_existing) return store;
    tried_existing = true;
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return store;
    store = Shared(false);
    if (!store) owned = catalog::SideStore::OpenPath(path, false, &error);
    if (owned) store = owned.get();
    return store;
  }
  catalog::SideStore* ForWriting() {
    if (store) return store;
    store = Shared(true);
    if (store) return store;
    if (!path.empty()) owned = catalog::SideStore::OpenPath(path, true, &error);
    if (!owned && error.empty()) error = "the database has no side store file name";
    store = owned.get();
    return store;
  }
  // Keeps the row of a citation just filed, whose change carried it.
  bool Keep(const catalog::SideRecord& side, const catalog::CitationRecord& main) {
    if (owned || !store::WillLog()) return store->Save(side, main);
    store->Queue(side, main);
    return true;
  }
};

// Whether a citation under the subject has the same duplicate key (as the
// duplicate scan builds it) and first title line, and no PMID or DOI of its
// own.
bool SameCitationFiled(const ImportFiles& files, const catalog::SubjectRecord& subject, SideStoreUse* side,
                       const catalog::CitationRecord& wanted, const std::string& first_line) {
  const std::string key = catalog::DuplicateKey(wanted);
  uint8_t buf[catalog::kCitationRecordLength] = {};
  int32_t n = subject.first_citation;
  for (int32_t guard = store::RecordCount(*files.citations); n != 0 && guard > 0; --guard) {
    store::GetRec(*files.citations, n, buf);
    catalog::CitationRecord r;
    r.Load(buf);
    if (catalog::DuplicateKey(r) == key && r.title.str() == first_line) {
      catalog::SideStore* store = side->Existing();
      std::optional<catalog::SideRecord> row = store ? store->Load(n, r) : std::nullopt;
      if (!row || (row->pmid.empty() && row->doi.empty())) return true;
    }
    n = r.next_citation;
  }
  return false;
}

// Whether the row found for the main record n agrees with it.
bool RowAgrees(const ImportFiles& files, catalog::SideStore* side, int32_t n) {
  if (n <= 0 || n >= store::RecordCount(*files.citations)) return false;
  uint8_t buf[catalog::kCitationRecordLength] = {};
  store::GetRec(*files.citations, n, buf);
  if (!catalog::IsMainCitationRecord(buf)) return false;
  catalog::CitationRecord r;
  r.Load(buf);
  return side->Load(n, r).has_value();
}

std::string ModernProblemLine(const catalog::ModernCitation& c, const std::string& reason) {
  return catalog::Utf8ToCp437(catalog::ModernRecordName(c) + " rejected: " + reason);
}

}  // namespace

ImportSummary ImportRecords(ImportInput* input, const ImportFiles& files, const ResolveCodeFn& resolve,
                            std::FILE* problems, const ImportProgress& progress, int32_t subject_record) {
  ImportSummary summary;
  catalog::SubjectRecord subject;
  if (subject_record == 0) {
    subject_record = FindImportSubject(files, &subject);
  } else {
    uint8_t buf[catalog::kSubjectRecordLength] = {};
    store::GetRec(*files.subjects, subject_record, buf);
    subject.Load(buf);
  }
  SideStoreUse side(files.side_store_path, files.citations == &catalog::Db().files.cit &&
                                               files.side_store_path == catalog::SideStorePath(catalog::Db().in_use));
  store::SyncFlushed();
  // A signal ends the run before a line is read or a record begun, never
  // inside the filing of a citation.
  std::function<void(int64_t)> line_read = [&progress](int64_t count) {
    platform::EndOnPendingSignal();
    if (progress.line_read) progress.line_read(count);
  };

  auto reject = [&](const std::string& printer_line, int64_t record_line) {
    ParseResult shown;
    shown.format_error = true;
    shown.printer_line = printer_line;
    if (progress.rejected) progress.rejected(shown, record_line);
    // A printer or a problems log that fails does not stop the import; the
    // summary says what could not be written.
    if (progress.to_printer && !platform::PrinterWriteLn(printer_line)) summary.printer_failed = true;
    if (!problems || std::fwrite(printer_line.data(), 1, printer_line.size(), problems) != printer_line.size() ||
        std::fwrite("\r\n", 1, 2, problems) != 2 || std::fflush(problems) != 0)
      summary.problems_failed = true;
  };

  auto import_modern = [&](std::vector<std::string> lines, int64_t record_line) {
    if (progress.parsing) progress.parsing(true);
    catalog::ModernCitation c = catalog::ParseModernRecord(catalog::ModernFields(lines));
    if (progress.parsing) progress.parsing(false);
    if (!c.accepted) {
      ++summary.modern_rejected;
      reject(ModernProblemLine(c, c.reason), record_line);
      return;
    }
    // Already in the database? A row counts only while it agrees with the
    // citation it names; one that no longer does is flagged stale.
    if (catalog::SideStore* existing = side.Existing()) {
      for (std::optional<int32_t> n : {c.side.pmid.empty() ? std::nullopt : existing->FindByPmid(c.side.pmid),
                                       c.side.doi.empty() ? std::nullopt : existing->FindByDoi(c.side.doi)}) {
        if (!n) continue;
        // Two records with different PMIDs are never the same, whatever their DOIs.
        if (!c.side.pmid.empty()) {
          std::optional<catalog::SideRecord> row = existing->LoadAny(*n);
          if (row && !row->pmid.empty() && row->pmid != c.side.pmid) continue;
        }
        if (RowAgrees(files, existing, *n)) {
          ++summary.modern_skipped;
          return;
        }
        existing->MarkRecordStale(*n);
        // Its citation loses the words of the row.
        if (files.citations == &catalog::Db().files.cit) catalog::WordIndexCitationSaved(*n);
      }
    }
    if (c.side.pmid.empty() && c.side.doi.empty()) {
      catalog::CitationRecord wanted;
      wanted.author1 = LookUpCode(catalog::DatabaseCodeTable(catalog::CodeTableKind::kAuthors), c.author_names.front());
      wanted.journal =
          LookUpCode(catalog::DatabaseCodeTable(catalog::CodeTableKind::kJournals), c.journal_abbreviation);
      wanted.volume = c.volume;
      wanted.first_page = c.first_page;
      wanted.last_page = c.last_page;
      if (wanted.author1 != 0 && SameCitationFiled(files, subject, &side, wanted, c.title.lines[0].str())) {
        ++summary.modern_skipped;
        return;
      }
    }
    catalog::SideStore* store = side.ForWriting();
    if (!store) {
      ++summary.modern_rejected;
      reject(ModernProblemLine(c, "the side store cannot be opened: " + side.error), record_line);
      return;
    }

    if (progress.writing) progress.writing(true);
    // The codes, the citation and its side row are one change of the store:
    // after a crash all of it is there or none of it.
    ParseResult parsed;
    int only_side = 0;
    int32_t n = 0;
    {
      // The scope's end commits the change (a failure there unwinds from it).
      store::ChangeScope change;
      parsed.accepted = true;
      parsed.title = c.title;
      int filled = 0;
      for (const std::string& name : c.author_names) {
        if (filled == kMaxImportedAuthors) break;
        if (!HasNameKeyCharacters(name)) continue;
        int16_t code = ResolveCode(catalog::DatabaseCodeTable(catalog::CodeTableKind::kAuthors), name);
        if (code == catalog::kNoCode) {
          ++only_side;
          continue;
        }
        catalog::SetAuthorCode(parsed.record, parsed.others, filled++, code);
      }
      if (!c.journal_abbreviation.empty() && HasNameKeyCharacters(c.journal_abbreviation)) {
        parsed.record.journal = ResolveCodeWithFullName(catalog::DatabaseCodeTable(catalog::CodeTableKind::kJournals),
                                                        c.journal_abbreviation, c.journal_full_name);
      }
      parsed.record.volume = c.volume;
      parsed.record.first_page = c.first_page;
      parsed.record.last_page = c.last_page;
      parsed.record.year = c.year;
      if (!c.notes.empty()) {
        parsed.notes.SetText(c.notes);
        parsed.notes_flag = true;
      }
      n = FileImportedCitation(files, &subject, subject_record, &parsed);
      c.side.record = n;
      c.side.authors_only_here = only_side;
      store::AddLogicalEntry(catalog::kSideRowLogEntry,
                             catalog::EncodeSideRow(std::filesystem::path(files.side_store_path).filename().string(),
                                                    c.side, parsed.record));
    }
    store::SyncFlushed();
    summary.authors_only_in_side_store += only_side;
    ++summary.modern_filed;
    // The word index takes the citation, noted by its filing, with this row
    // when it is next written down.
    if (!side.Keep(c.side, parsed.record))
      reject(catalog::Utf8ToCp437(catalog::ModernRecordName(c) + " filed without its side data: " + store->LastError()),
             record_line);
    if (progress.writing) progress.writing(false);
  };

  do {
    platform::EndOnPendingSignal();
    std::string first;
    if (ReadWholeLine(input, &first)) {
      if (catalog::IsModernRecordStart(first)) {
        std::vector<std::string> lines = ReadModernRecord(input, std::move(first), &summary.lines, line_read);
        import_modern(std::move(lines), summary.lines);
        store::SyncFlushed();
        continue;
      }
      HoldLine(input, std::move(first));
    }
    TextBuffer record = ReadImportRecord(input, &summary.lines, line_read);
    int64_t record_line = summary.lines;
    if (progress.parsing) progress.parsing(true);
    ParseResult parsed = ParseImportRecord(record, record_line, resolve);
    if (progress.parsing) progress.parsing(false);
    if (parsed.table_full) {
      summary.table_full = true;
      summary.full_table = parsed.full_table;
      store::SyncFlushed();
      break;
    }
    if (parsed.format_error) {
      ++summary.rejected;
      if (progress.rejected) progress.rejected(parsed, record_line);
      // A printer or a problems log that fails does not stop the import; the
      // summary says what could not be written.
      if (progress.to_printer && !platform::PrinterWriteLn(parsed.printer_line)) summary.printer_failed = true;
      if (!problems || !WriteProblemsLine(problems, record) || std::fflush(problems) != 0)
        summary.problems_failed = true;
    }
    if (parsed.accepted) {
      if (progress.writing) progress.writing(true);
      FileImportedCitation(files, &subject, subject_record, &parsed);
      ++summary.filed;
      if (progress.writing) progress.writing(false);
    }
    store::SyncFlushed();
  } while (!AtEndOfInput(input));
  return summary;
}

}  // namespace medline
