#include "core/exchange/import_filing.h"

#include <string>

#include "core/catalog/citation_storage.h"
#include "core/catalog/database.h"
#include "core/catalog/journal_index.h"
#include "core/catalog/keys.h"
#include "core/platform/printer.h"
#include "core/platform/runner.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"

namespace medline {

ImportFiles DatabaseImportFiles() {
  catalog::FileGroups& f = catalog::Db().files;
  return ImportFiles{&f.cit, &f.ckx, &f.cax, &f.sbj, &f.snx, catalog::JournalIndexOpen(&f.cjx) ? &f.cjx : nullptr};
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
  catalog::SaveCitation(storage, false, n, *parsed, false);

  // Then the link from the previous citation, the subject and the keys, each
  // flushed as soon as it is written.
  catalog::FileUnderSubject(storage, *subject, subject_record, n, record, catalog::Flushing::kPerWrite);
  catalog::IndexCitation(storage, catalog::IndexMode::kAdd, n, parsed->others, record, catalog::Flushing::kPerWrite);
  return n;
}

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
  store::SyncFlushed();
  // A signal ends the run before a line is read or a record begun, never
  // inside the filing of a citation.
  std::function<void(int64_t)> line_read = [&progress](int64_t count) {
    platform::EndOnPendingSignal();
    if (progress.line_read) progress.line_read(count);
  };
  do {
    platform::EndOnPendingSignal();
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
