/*
 * Checks one database from the command line and turns the outcome into an exit code. Main wraps
 * Run, so a ProgramExit thrown by the layers below becomes an ordinary return. Run reads the
 * options, resets the process-wide machine, store and database state, resolves the name to a
 * Target, then takes the lock, rebuilds if asked, and checks. ParseName may move the machine's
 * current directory, so it has to run before any file of the database is looked up.
 */
#include "quillcheck/quillcheck.h"

#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/database_checker.h"
#include "core/catalog/database_files.h"
#include "core/catalog/word_index.h"
#include "core/platform/dos_names.h"
#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/platform/runner.h"
#include "core/store/change_log.h"
#include "core/store/error_report.h"
#include "core/store/store_state.h"

namespace quillcheck {

namespace {

constexpr const char* kUsage =
    "usage: quillcheck [--rebuild-indexes] NAME\n"
    "  NAME is [D:]NAME or DIRECTORY/NAME of a database of the Quillery System; without a\n"
    "  drive letter, the drive the directory's DBList gives the database (C when it gives none).\n"
    "  Prints each problem on one line and a summary with the counts of what was checked;\n"
    "  exit code 0 sound, 1 problems, 2 unreadable or in use.\n"
    "  The database is read under a shared lock: while a program has it in use (quillery,\n"
    "  quillutil, quillconv, a rebuild), nothing is checked, the run says so and exits 2.\n"
    "  --rebuild-indexes  make the nine index files and the journal index anew from the data files\n"
    "                     (old ones kept as .bak), complete a filing a crash cut off between its two\n"
    "                     link writes, make the word index anew, rebuild the side store's indexes,\n"
    "                     flag its rows that no longer agree as stale and match stale rows again to\n"
    "                     citations of the same first title line and year\n"
    "  --help, --version\n";

// db can already be filled in while ok is false, as when the drive is not a letter, so test ok
// before using db.
struct Target {
  catalog::DatabaseListRecord db;
  bool ok = false;
};

constexpr char kDefaultDrive = 'C';

// The drive DBList of the current directory gives the database, read
// directly (the checker never goes through the store); C when DBList is
// missing or has no entry of that name.
char CatalogDrive(const std::string& name) {
  std::string host;
  if (!platform::ResolveDosName(catalog::kCatalogFile, &host)) return kDefaultDrive;
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return kDefaultDrive;
  char drive = kDefaultDrive;
  uint8_t buf[catalog::kDatabaseListRecordLength];
  // The first record is a header, so entries start with the second. A short read ends the loop,
  // which leaves out a cut-off last record.
  bool header = true;
  while (std::fread(buf, 1, sizeof buf, f) == sizeof buf) {
    if (header) {
      header = false;
      continue;
    }
    catalog::DatabaseListRecord rec;
    rec.Load(buf);
    // Positions in rec.drive count from 1, so the length test makes at(1) its only character.
    // Names match without regard to case.
    if (rec.free_link != 0 || rec.drive.size() != 1 || strcasecmp(rec.name.str().c_str(), name.c_str()) != 0) continue;
    char d = static_cast<char>(std::toupper(static_cast<unsigned char>(rec.drive.at(1))));
    // The first matching entry decides: if its letter is outside A to Z, the default stays and the
    // search still ends.
    if (d >= 'A' && d <= 'Z') drive = d;
    break;
  }
  std::fclose(f);
  return drive;
}

// Splits at the last slash, then at the drive colon: "data/d:refs" gives current directory "data",
// drive D and name "refs", while "/refs" gives the root directory.
Target ParseName(std::string arg) {
  Target t;
  size_t slash = arg.rfind('/');
  if (slash != std::string::npos) {
    platform::M().current_dir = slash == 0 ? "/" : arg.substr(0, slash);
    arg = arg.substr(slash + 1);
  }
  char drive = 0;
  if (arg.size() >= 2 && arg[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
    arg = arg.substr(2);
  }
  // The name becomes the base of DOS file names, hence the limit of 8 characters and the trial
  // with an extension.
  if (arg.empty() || arg.size() > 8 || !platform::IsValidDosFileName(arg + ".CIT")) return t;
  // Needs the current directory set above, since DBList is looked up there. A typed drive letter
  // skips the lookup.
  if (drive == 0) drive = CatalogDrive(arg);
  t.db.name = arg;
  t.db.drive = std::string(1, drive);
  // Refuses a prefix such as "1:", which the colon test accepts as a drive.
  t.ok = drive >= 'A' && drive <= 'Z';
  return t;
}

// The progress lines are printed even when the rebuild fails, so the steps reported before the
// error stay visible.
bool Rebuild(const catalog::DatabaseListRecord& db) {
  std::vector<std::string> lines;
  std::string error;
  bool ok = catalog::RebuildIndexesAfterLog(db, &lines, &error);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  if (!ok) std::fprintf(stderr, "quillcheck: %s\n", error.c_str());
  return ok;
}

// Opens and closes each data file in turn, stopping at the first that fails. Index files are
// passed over, since a missing one must not keep a rebuild from making it anew.
bool DataFilesReadable(const catalog::DatabaseListRecord& db) {
  for (const catalog::DatabaseFileEntry& e : catalog::kDatabaseFiles) {
    if (e.kind != catalog::FileKind::kData) continue;
    std::string host;
    if (!platform::ResolveDosName(catalog::DatabaseFileName(db, e.file), &host)) return false;
    std::FILE* f = std::fopen(host.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
  }
  return true;
}

int Run(int argc, char** argv) {
  bool rebuild = false;
  std::string name;
  // Arguments act in order, so an unknown option before --help still ends with 2.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::puts("quillcheck (Nimbrel Quillery System) 3.00");
      return 0;
    }
    if (a == "--rebuild-indexes") {
      rebuild = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "quillcheck: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else if (name.empty()) {
      name = a;
    } else {
      std::fprintf(stderr, "quillcheck: one database at a time\n%s", kUsage);
      return 2;
    }
  }
  if (name.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The resets come before ParseName, which stores the directory in the machine's state.
  platform::ResetMachine(nullptr);
  store::ResetStore();
  store::InstallFatalReportHook(&store::CommandLineReport);
  catalog::ResetDatabase();
  Target t = ParseName(name);
  if (!t.ok) {
    std::fprintf(stderr, "quillcheck: %s is not a database name\n", name.c_str());
    return 2;
  }
  if (!DataFilesReadable(t.db)) {
    std::fprintf(stderr, "quillcheck: the data files of %s cannot be read\n", name.c_str());
    return 2;
  }
  // A check reads beside other readers; a rebuild writes, alone. A program
  // that has the database in use holds it exclusively: its files may be in
  // the middle of a change, so they are not read at all.
  if (!catalog::LockDatabaseFiles(t.db, !rebuild)) {
    std::fprintf(stderr, "quillcheck: %s is in use by another program; try again when it has ended\n", name.c_str());
    return 2;
  }
  // Declared only once the lock is held, so a refused lock is not released. It covers every later
  // return, and also a ProgramExit on its way to Main.
  struct Unlock {
    ~Unlock() { catalog::UnlockDatabaseFiles(); }
  } unlock;
  if (rebuild) {
    // Lasts only to the end of this block; the checks below run outside it.
    platform::OrderlySignalScope signals;  // ends the rebuild between two indexes, never inside one
    if (!Rebuild(t.db)) return 2;
  }
  // Read after any rebuild, so it shows the log as the rebuild left it. Neither message affects
  // the exit code.
  store::LogContents waiting = store::ReadChangeLog(catalog::DatabaseLogName(t.db));
  if (waiting.present && waiting.stamps_match)
    std::printf("A change log of %d changes waits to be replayed: checked as the files will be after it.\n",
                waiting.changes);
  else if (waiting.present)
    std::printf("A change log waits that does not match the files: it will be set aside; checked as they are.\n");
  catalog::CheckedCounts counts;
  std::vector<std::string> notices;
  std::vector<std::string> problems = catalog::CheckDatabase(t.db, &counts, &notices, rebuild);
  for (const std::string& n : notices) std::printf("%s\n", n.c_str());
  std::string note;
  // Word index problems join the same list, so they count in the summary and the exit code; the
  // note does not.
  for (std::string& p : catalog::CheckWordIndex(t.db, &note)) problems.push_back(std::move(p));
  for (const std::string& p : problems) std::printf("%s\n", p.c_str());
  // Not a problem: the index is made when it is first used.
  if (!note.empty()) std::fprintf(stderr, "quillcheck: %s\n", note.c_str());
  std::printf("%s\n", catalog::CheckSummary(name, problems.size(), counts).c_str());
  return problems.empty() ? 0 : 1;
}

}  // namespace

// A fatal store error ends the run here, reported on standard error.
int Main(int argc, char** argv) {
  // Only ProgramExit is caught. Run's locals are destroyed before the handler runs, so the lock is
  // already released when the message is printed.
  try {
    return Run(argc, argv);
  } catch (const platform::ProgramExit& e) {
    if (e.close_database)
      std::fprintf(stderr, "quillcheck: stopped by a signal; every index is whole (the old ones kept as .bak)\n");
    return e.code;
  }
}

}  // namespace quillcheck
