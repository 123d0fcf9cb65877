/*
 * Runs an import from the user's confirmation to the closing message, leaving the parsing and
 * filing of records to ImportRecords. That call gets the open input, the problems log and a set of
 * callbacks which redraw the progress screen as it works. Its summary then decides which messages
 * follow. Both files are held by owning pointers, but the log is closed by hand after a run,
 * because a failed close has to reach the summary before the closing text is built from it.
 */
#include "quillery/import/import_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/exchange/code_resolution.h"
#include "core/platform/dos_names.h"
#include "core/platform/machine.h"
#include "core/platform/printer.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"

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

void Centred(int row, int attr, std::string_view text) { screen::WriteCentred(row, kCentre, kCentre, attr, text); }

void ClearScreen() { screen::FillBox(1, 1, platform::kRows, platform::kColumns, screen::Attr().normal, ' '); }

// A text file of the run, closed on every way out (a fatal store error or the
// end of the program unwinds through the run).
using TextFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Returns null both when the name cannot be resolved and when the open fails, so a caller cannot
// tell the two apart. The deleter is not called for a null pointer.
TextFile OpenDosFile(const char* name, const char* mode) {
  std::string host;
  if (!platform::ResolveDosName(name, &host)) return TextFile(nullptr, &std::fclose);
  return TextFile(std::fopen(host.c_str(), mode), &std::fclose);
}

// Opens "Output" for reading only when it is a regular file: a FIFO is opened
// without waiting for a writer and refused like a device or a directory.
enum class OutputOpen { kOpened, kMissing, kNotRegular, kUnreadable };

OutputOpen OpenImportInput(TextFile* file) {
  std::string host;
  if (!platform::ResolveDosName(kImportInputFile, &host)) return OutputOpen::kMissing;
  int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Only a file that does not exist is reported as missing; any other failure, such as a lack of
  // permission, is reported as unreadable.
  if (fd < 0) return errno == ENOENT ? OutputOpen::kMissing : OutputOpen::kUnreadable;
  struct stat st {};
  // The check is made on the open descriptor, not on the path, so the file examined is the very
  // one that will be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return OutputOpen::kNotRegular;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // From here a successful stream owns the descriptor, and closing the stream closes both. When
  // fdopen fails the descriptor is still ours and has to be closed separately.
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return OutputOpen::kUnreadable;
  }
  *file = TextFile(f, &std::fclose);
  return OutputOpen::kOpened;
}

std::string OutputRefusedMessage(OutputOpen why) {
  switch (why) {
    case OutputOpen::kNotRegular:
      return "The file Output is not a regular file  Nothing was imported";
    case OutputOpen::kUnreadable:
      return "The file Output cannot be read  Nothing was imported";
    // Covers kMissing, whose text follows the switch; the caller does not ask for a message when
    // the file was opened.
    default:
      break;
  }
  return "The file Output is not in the current directory  Nothing was imported";
}

std::string TableFullMessage(catalog::CodeTableKind kind) {
  return std::string(kind == catalog::CodeTableKind::kAuthors ? "The author table" : "The journal table") +
         " has no code left  The import stops here";
}

// Zero takes the plural: 0 gives "0 citations filed", 1 gives "1 citation filed".
std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A path too long for a line of the box keeps its end, where the file's name is.
std::string FitLine(std::string_view lead, std::string_view tail) {
  size_t room = static_cast<size_t>(screen::kMaxBoxLine) - lead.size();
  if (tail.size() <= room) return std::string(lead) + std::string(tail);
  // The three dots count towards the room. With room for 20 characters, a tail of 30 becomes "..."
  // and its last 17, which fills the line exactly.
  return std::string(lead) + "..." + std::string(tail.substr(tail.size() - (room - 3)));
}

}  // namespace

// Builds the text from parts joined by two blanks, leaving out those with nothing to report. Three
// citations filed and one record rejected, all in the old layout, begin "The import has ended  3
// citations filed, 1 record rejected". A run that met no records at all still gets the old
// layout's line, with zero counts.
std::string ImportClosingText(const ImportSummary& summary, std::string_view printer) {
  std::string counts = Counted(summary.filed, "citation filed", "citations filed") + ", " +
                       Counted(summary.rejected, "record rejected", "records rejected");
  if (summary.skipped > 0) counts += ", " + Counted(summary.skipped, "record skipped", "records skipped");
  const bool modern = summary.modern_filed + summary.modern_rejected + summary.modern_skipped > 0;
  // The old layout's line stands unless the file held only records of the modern one.
  const bool old = summary.filed + summary.rejected + summary.skipped > 0 || !modern;
  std::string text = "The import has ended";
  if (old) text += "  " + counts;
  if (modern)
    text += "  PubMed layout: " + std::to_string(summary.modern_filed) + " filed, " +
            std::to_string(summary.modern_rejected) + " rejected, " + std::to_string(summary.modern_skipped) +
            " skipped (in the database)";
  if (summary.authors_only_in_side_store > 0)
    text += "  " + Counted(summary.authors_only_in_side_store, "author", "authors") +
            " kept only in the side store: the author table is full";
  // The printer and the problems file are mentioned only when a record of either layout was
  // rejected. Each of the two has its own failure flag, so one can be reported as incomplete while
  // the other is not.
  if (summary.rejected + summary.modern_rejected > 0) {
    text += "  " + FitLine(summary.printer_failed ? "Not every reason could be printed: "
                                                  : "The reasons went to the printer: ",
                           printer);
    text += summary.problems_failed ? "  Not every rejected record could be written to the file "
                                    : "  The rejected records are in the file ";
    // Completes whichever of the two sentences was chosen above, which is why both end in a blank.
    text += kProblemsFile;
  }
  return text;
}

std::string LineCounterText(int64_t line_count) {
  std::string digits = std::to_string(line_count);
  // Padding keeps the display at a fixed width while the count grows, so a redraw covers the old
  // digits: 42 becomes three blanks and "42", while 123456 is shown whole.
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), ' ');
  return "Output File Line: " + digits;
}

void ImportFromGratefulMed() {
  const screen::Attributes& attr = screen::Attr();
  if (!catalog::UseDbExists()) {
    screen::ShowMessage(kMessageRow, "Please select a database with  the 'Pick Database' menu option");
    return;
  }
  // Has to precede the next line, which takes the name shown on the screen and in the question
  // from the data read here.
  catalog::ReadDatabaseInUse();
  std::string name = catalog::Db().in_use.name.str();
  // Opening with "wb" empties the log, and this happens before the question is asked, so it is
  // emptied even when the user answers no.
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
    TextFile output(nullptr, &std::fclose);
    OutputOpen opened = OpenImportInput(&output);
    if (opened != OutputOpen::kOpened) {
      screen::ShowMessage(kMessageRow, OutputRefusedMessage(opened));
    } else {
      // The input reads through a pointer it does not own, so `output` must stay open until
      // ImportRecords has returned.
      ImportInput input = InputFromFile(output.get());
      ImportProgress progress;
      // The callbacks capture local variables by reference, so they must not be called after this
      // block has ended.
      progress.line_read = [&](int64_t count) {
        Centred(kCounterRow, attr.normal, LineCounterText(count));
        Centred(kReadingRow, attr.highlight, "Reading");
        platform::PresentThrottled();
      };
      progress.parsing = [&](bool busy) {
        // Reading has no callback for its end; the start of parsing is what takes its highlight
        // away.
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
      // The log is released before it is closed so that its deleter cannot close it a second time
      // and the result of fclose can be seen. A failure matters only if something was rejected,
      // since otherwise the closing text does not mention the file.
      output.reset();
      // What the log still held in its buffer is written when it is closed.
      if (problems && std::fclose(problems.release()) != 0 && summary.rejected + summary.modern_rejected > 0)
        summary.problems_failed = true;
      // A full table ends the run early, but the closing notice still follows with the counts
      // reached so far.
      if (summary.table_full) screen::ShowMessage(kMessageRow, TableFullMessage(summary.full_table));
      screen::ShowNotice(kMessageRow, ImportClosingText(summary, platform::PrinterSinkDescription()));
    }
  }
  // Does nothing after a run, which has already released the log; it closes the log when the user
  // declined or the input was refused.
  problems.reset();
  ClearScreen();
}

}  // namespace medline
