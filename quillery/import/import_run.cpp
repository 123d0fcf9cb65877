#include "quillery/import/import_run.h"

#include <memory>
#include <string>

#include "core/catalog/citation_storage.h"
#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/platform/dos_names.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/platform/printer.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "quillery/import/code_resolution.h"

namespace medline {

namespace {

constexpr int kCentre = 40;
constexpr int kHeadingRow = 2;
constexpr int kUsingRow = 24;
constexpr int kCounterRow = 12;
constexpr int kReadingRow = 14;
constexpr int kParsingRow = 16;
constexpr int kWritingRow = 18;
constexpr int kErrorRow = 3;
constexpr int kMessageRow = 12;
constexpr int kQuestionRow = 13;
constexpr int kAnswerRow = 15;
constexpr int kAnswerColumn = 43;

void AddCodeKey(store::IndexFile* index, int32_t n, int16_t code) {
  std::string key = catalog::CodeKey(code).str();
  store::AddKey(*index, n, key);
  store::FlushIndex(*index);
}

void Centred(int row, int attr, std::string_view text) { screen::WriteCentred(row, kCentre, kCentre, attr, text); }

void ClearScreen() { screen::FillBox(1, 1, platform::kRows, platform::kColumns, screen::Attr().normal, ' '); }

// A text file of the run, closed on every way out (a fatal store error or the
// end of the program unwinds through the run).
using TextFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

TextFile OpenDosFile(const char* name, const char* mode) {
  std::string host;
  if (!platform::ResolveDosName(name, &host)) return TextFile(nullptr, &std::fclose);
  return TextFile(std::fopen(host.c_str(), mode), &std::fclose);
}

std::string TableFullMessage(CodeKind kind) {
  return std::string(kind == CodeKind::kAuthor ? "The author table" : "The journal table") +
         " has no code left  The import stops here";
}

}  // namespace

ImportFiles DatabaseImportFiles() {
  catalog::FileGroups& f = catalog::Db().files;
  return ImportFiles{&f.cit, &f.ckx, &f.cax, &f.sbj, &f.snx};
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
  store::DataFile& cit = *files.citations;
  catalog::CitationRecord& record = parsed->record;
  uint8_t buf[catalog::kCitationRecordLength] = {};

  record.subject = subject_record;
  record.previous_citation = subject->last_citation;
  record.next_citation = 0;

  // A new citation takes its main record first, then its title continuations
  // and its other-authors record, and the citation file is flushed.
  const catalog::CitationFiles storage{files.citations, files.keyword_index, files.author_index, files.subjects};
  int32_t n = 0;
  catalog::SaveCitation(storage, false, n, record, parsed->others, catalog::Notes{}, false, false, parsed->title);

  if (subject->last_citation != 0) {
    store::GetRec(cit, subject->last_citation, buf);
    platform::le::PutI32(buf + catalog::citation_offset::kNextCitation, n);
    store::PutRec(cit, subject->last_citation, buf);
    store::FlushFile(cit);
  }

  if (subject->first_citation == 0) subject->first_citation = n;
  subject->last_citation = n;
  uint8_t sbj[catalog::kSubjectRecordLength] = {};
  subject->Store(sbj);
  store::PutRec(*files.subjects, subject_record, sbj);
  store::FlushFile(*files.subjects);

  for (int16_t code : record.keywords)
    if (code > 0) AddCodeKey(files.keyword_index, n, code);
  if (record.author1 > 0) AddCodeKey(files.author_index, n, record.author1);
  if (record.author2 > 0) AddCodeKey(files.author_index, n, record.author2);
  for (int16_t code : parsed->others.codes)
    if (code > 0) AddCodeKey(files.author_index, n, code);
  return n;
}

ImportSummary ImportRecords(ImportInput* input, const ImportFiles& files, const ResolveCodeFn& resolve,
                            std::FILE* problems, const ImportProgress& progress) {
  ImportSummary summary;
  catalog::SubjectRecord subject;
  int32_t subject_record = FindImportSubject(files, &subject);
  store::SyncFlushed();
  do {
    TextBuffer record = ReadImportRecord(input, &summary.lines, progress.line_read);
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
      platform::PrinterWriteLn(parsed.printer_line);  // a printer that fails does not stop the import
      if (problems && WriteProblemsLine(problems, record)) std::fflush(problems);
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

namespace {

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A path too long for a line of the box keeps its end, where the file's name is.
std::string FitLine(std::string_view lead, std::string_view tail) {
  size_t room = static_cast<size_t>(screen::kMaxBoxLine) - lead.size();
  if (tail.size() <= room) return std::string(lead) + std::string(tail);
  return std::string(lead) + "..." + std::string(tail.substr(tail.size() - (room - 3)));
}

}  // namespace

std::string ImportClosingText(const ImportSummary& summary, std::string_view printer) {
  std::string counts = Counted(summary.filed, "citation filed", "citations filed") + ", " +
                       Counted(summary.rejected, "record rejected", "records rejected");
  if (summary.skipped > 0) counts += ", " + Counted(summary.skipped, "record skipped", "records skipped");
  std::string text = "The import has ended  " + counts;
  if (summary.rejected > 0) {
    text += "  " + FitLine("The reasons went to the printer: ", printer);
    text += "  The rejected records are in the file " + std::string(kProblemsFile);
  }
  return text;
}

std::string LineCounterText(int64_t line_count) {
  std::string digits = std::to_string(line_count);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), ' ');
  return "Output File Line: " + digits;
}

void ImportFromGratefulMed() {
  const screen::Attributes& attr = screen::Attr();
  if (!catalog::UseDbExists()) {
    screen::ShowMessage(kMessageRow, "Please select a database with  the 'Pick Database' menu option");
    return;
  }
  catalog::ReadDatabaseInUse();
  std::string name = catalog::Db().in_use.name.str();
  TextFile problems = OpenDosFile(kProblemsFile, "wb");

  ClearScreen();
  screen::WriteAt(kUsingRow, 1, attr.normal, "Using: " + name);
  Centred(kHeadingRow, attr.normal, "Quillery MedLine Import");
  screen::OpenQuestion(kQuestionRow, "Are you ready to import into " + name + "  (Y/N)");
  std::string answer;
  screen::EditLine("YN", answer, attr.normal, kAnswerRow, kAnswerColumn, 1,
                   screen::kUpperCase | screen::kFinishWhenFull);
  screen::CloseWindow();

  if (answer == "Y") {
    Centred(kReadingRow, attr.normal, "Reading");
    Centred(kParsingRow, attr.normal, "Writing");
    Centred(kWritingRow, attr.normal, "Parsing");
    TextFile output = OpenDosFile(kImportInputFile, "rb");
    if (!output) {
      screen::ShowMessage(kMessageRow, "The file Output is not in the current directory  Nothing was imported");
    } else {
      ImportInput input = InputFromFile(output.get());
      ImportProgress progress;
      progress.line_read = [&](int64_t count) {
        Centred(kCounterRow, attr.normal, LineCounterText(count));
        Centred(kReadingRow, attr.highlight, "Reading");
        platform::PresentThrottled();
      };
      progress.parsing = [&](bool busy) {
        if (busy) Centred(kReadingRow, attr.normal, "Reading");
        Centred(kParsingRow, busy ? attr.highlight : attr.normal, "Parsing");
        platform::PresentThrottled();
      };
      progress.writing = [&](bool busy) {
        Centred(kWritingRow, busy ? attr.highlight : attr.normal, "Writing");
        platform::PresentThrottled();
      };
      progress.rejected = [&](const ParseResult&, int64_t record_line) {
        screen::WriteAt(kErrorRow, 1, attr.normal, FormatErrorScreenText(record_line));
      };
      ImportSummary summary =
          ImportRecords(&input, DatabaseImportFiles(), DatabaseResolver(), problems.get(), progress);
      output.reset();
      if (summary.table_full) screen::ShowMessage(kMessageRow, TableFullMessage(summary.full_table));
      screen::ShowNotice(kMessageRow, ImportClosingText(summary, platform::PrinterSinkDescription()));
    }
  }
  problems.reset();
  ClearScreen();
}

}  // namespace medline
