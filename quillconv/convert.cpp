#include "quillconv/convert.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/journal_index.h"
#include "core/catalog/record_layouts.h"
#include "core/platform/dos_names.h"
#include "core/platform/file_io.h"
#include "core/platform/le_bytes.h"
#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/platform/runner.h"
#include "core/screen/attributes.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/database_pick.h"
#include "core/shell/program_startup.h"
#include "core/store/data_file.h"
#include "core/store/error_report.h"
#include "core/store/store_state.h"
#include "quillconv/quillconv.h"

namespace quillconv {

namespace {

namespace old_offset {
constexpr int kKind = 0, kChain = 1, kSubject = 5, kTitle = 9, kFirstTitleContinuation = 90, kAuthor1 = 94,
              kAuthor2 = 96, kSentinel = 98, kJournal = 99, kVolume = 101, kFirstPage = 112, kLastPage = 114,
              kYear = 116, kFirstNotes = 118, kNext = 122, kPrevious = 126, kKeywords = 130;
}  // namespace old_offset

namespace co = catalog::citation_offset;
namespace le = platform::le;

void CopyString(const uint8_t* from, uint8_t* to, int max) {
  int n = from[0] > max ? max : from[0];
  to[0] = static_cast<uint8_t>(n);
  std::memcpy(to + 1, from + 1, static_cast<size_t>(n));
}

void Copy32(const uint8_t* from, uint8_t* to) { le::PutI32(to, le::GetI32(from)); }
void Copy16(const uint8_t* from, uint8_t* to) { le::PutI16(to, le::GetI16(from)); }

// Syncs the file at host through the file layer (which counts the sync and
// may fail it on purpose).
bool SyncFile(const std::string& host) {
  int fd = open(host.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = platform::SyncData(fd);
  close(fd);
  return ok;
}

void Convert() {
  if (!catalog::FileExists(catalog::kCatalogFile)) {
    screen::ShowMessage(12, "Please use the 'Make a New Database' option  before this option.");
    return;
  }
  if (!shell::OpenCatalogWithRetry()) return;
  std::vector<catalog::DatabaseListRecord> listed = catalog::PickableCatalog();
  if (listed.empty()) {
    screen::ShowMessage(12, "Please use the 'Make a New Database' option  before this option.");
    return;
  }
  int chosen = shell::ChooseFromCatalog(listed, "Select Database", "<Esc> to exit  F1 Main Menu");
  if (chosen < 0) return;
  const catalog::DatabaseListRecord& db = listed[chosen];
  int normal = screen::Attr().normal;
  screen::FillBox(1, 1, 25, 80, normal, ' ');
  if (!shell::WriteUseDbAsking(db)) return;

  std::string old_name = catalog::DatabaseFileName(db.drive.view(), db.name.view(), ".Cit");
  std::string new_name = catalog::DatabaseFileName(db.drive.view(), db.name.view(), ".new");
  if (!catalog::FileExists(old_name)) {
    screen::ShowMessage(12, "The citation file of " + db.name.str() + " is not on the disk.  Nothing was converted.");
    return;
  }
  if (!catalog::LockDatabaseFiles(db)) {
    screen::ShowMessage(12, "This database is in use by another program.  Nothing was converted.");
    return;
  }
  // What a crash left in the log goes into the old file before it is read.
  store::LogOpen log = catalog::OpenDatabaseLog(db);
  if (log.set_aside) screen::ShowMessage(12, log.message);
  store::DataFile old_file, new_file;
  store::OpenFile(old_file, old_name, kOldCitationRecordLength);
  store::MakeFile(new_file, new_name, catalog::kCitationRecordLength);
  int32_t n = store::RecordCount(old_file) - 1;
  screen::WriteCentred(12, 40, 40, normal, "Converting " + std::to_string(n) + " records in " + db.name.str());
  uint8_t old_rec[store::kMaxRecordLength + 16];
  uint8_t new_rec[store::kMaxRecordLength + 16];
  for (int32_t r = 1; r <= n; ++r) {
    if (platform::PendingSignal() != 0) {
      // Stopped before the rename: the old file stays as it was, the new one goes.
      store::CloseFile(old_file);
      store::CloseFile(new_file);
      platform::DosDeleteFile(new_name);
      catalog::UnlockDatabaseFiles();
      platform::EndOnPendingSignal();
    }
    screen::FillBox(14, 1, 1, 80, normal, ' ');
    screen::WriteCentred(14, 40, 40, normal, std::to_string(r));
    platform::PresentThrottled();
    std::memset(old_rec, 0, sizeof old_rec);
    store::GetRec(old_file, r, old_rec);
    ConvertRecord(old_rec, new_rec);
    int32_t added = 0;
    store::AddRec(new_file, added, new_rec);
  }
  store::CloseFile(old_file);
  store::CloseFile(new_file);
  store::CloseChangeLog();
  catalog::UnlockDatabaseFiles();
  screen::FillBox(1, 1, 25, 80, normal, ' ');

  // Replace the old file under its existing name in one step.
  std::string old_host, new_host;
  if (!platform::ResolveDosName(old_name, &old_host) || !platform::ResolveDosName(new_name, &new_host)) {
    store::RuntimeError(3, store::TrapAddress(10, 1));
    return;
  }
  if (!SyncFile(new_host)) {
    store::RuntimeError(101, store::TrapAddress(10, 2));
    return;
  }
  if (std::rename(new_host.c_str(), old_host.c_str()) != 0) {
    store::RuntimeError(5, store::TrapAddress(10, 3));
    return;
  }
  // The rename is not durable until its directory is synced: a failure there
  // is reported, not passed over as a finished conversion.
  if (!platform::SyncDirectoryOf(old_host)) {
    store::RuntimeError(101, store::TrapAddress(10, 4));
    return;
  }
  // The journal index follows the new citation file; a database another
  // program took meanwhile makes it itself on opening (its stamp no longer
  // matches).
  if (catalog::LockDatabaseFiles(db)) {
    catalog::RebuildJournalIndex(db.drive.view(), db.name.view());
    catalog::UnlockDatabaseFiles();
  }
}

}  // namespace

void ConvertRecord(const uint8_t* o, uint8_t* n) {
  std::memset(n, 0, catalog::kCitationRecordLength);
  uint8_t kind = o[old_offset::kKind];
  n[co::kKind] = kind;
  Copy32(o + old_offset::kChain, n + co::kBackLink);
  Copy32(o + old_offset::kSubject, n + co::kSubject);
  CopyString(o + old_offset::kTitle, n + co::kTitle, catalog::kTitleLineMax);
  if (kind == catalog::kKindTitleContinuation || kind == catalog::kKindNotes) return;
  Copy32(o + old_offset::kFirstTitleContinuation, n + co::kFirstTitleContinuation);
  Copy16(o + old_offset::kAuthor1, n + co::kAuthor1);
  Copy16(o + old_offset::kAuthor2, n + co::kAuthor2);
  n[co::kSentinel] = o[old_offset::kSentinel];  // a free record's stray byte is copied as it is
  Copy16(o + old_offset::kJournal, n + co::kJournal);
  CopyString(o + old_offset::kVolume, n + co::kVolume, 10);
  Copy16(o + old_offset::kFirstPage, n + co::kFirstPage);
  Copy16(o + old_offset::kLastPage, n + co::kLastPage);
  Copy16(o + old_offset::kYear, n + co::kYear);
  Copy32(o + old_offset::kFirstNotes, n + co::kFirstNotes);
  Copy32(o + old_offset::kNext, n + co::kNextCitation);
  Copy32(o + old_offset::kPrevious, n + co::kPreviousCitation);
  for (int i = 0; i < catalog::kKeywordSlots; ++i) Copy16(o + old_offset::kKeywords + 2 * i, n + co::kKeywords + 2 * i);
}

int Main() {
  int code = 0;
  try {
    shell::StartupResult start = shell::StartProgram(shell::ProgramKind::kQuillconv);
    if (start.ok) Convert();
  } catch (const platform::ProgramExit& e) {
    code = e.code;
  }
  // A run-time error abandoned the conversion: the program ends with its
  // number, never as a success.
  if (code == 0) code = store::State().runtime_exit_code;
  shell::EndProgram(false);
  return code;
}

}  // namespace quillconv
