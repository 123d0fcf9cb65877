#include "quillcheck/quillcheck.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/database_checker.h"
#include "core/catalog/database_files.h"
#include "core/catalog/side_store.h"
#include "core/platform/dos_names.h"
#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/store/error_report.h"
#include "core/store/store_state.h"

namespace quillcheck {

namespace {

constexpr const char* kUsage =
    "usage: quillcheck [--rebuild-indexes] NAME\n"
    "  NAME is [D:]NAME or DIRECTORY/NAME of a database of the Quillery System.\n"
    "  Prints each problem on one line and a summary; exit code 0 sound, 1 problems, 2 unreadable.\n"
    "  --rebuild-indexes  make the nine index files anew from the data files (old ones kept as .bak),\n"
    "                     complete a filing a crash cut off between its two link writes, rebuild the\n"
    "                     side store's indexes, flag its rows that no longer agree as stale and match\n"
    "                     stale rows again to citations of the same first title line and year\n"
    "  --help, --version\n";

struct Target {
  catalog::DatabaseListRecord db;
  bool ok = false;
};

Target ParseName(std::string arg) {
  Target t;
  size_t slash = arg.rfind('/');
  if (slash != std::string::npos) {
    platform::M().current_dir = slash == 0 ? "/" : arg.substr(0, slash);
    arg = arg.substr(slash + 1);
  }
  char drive = 'C';
  if (arg.size() >= 2 && arg[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
    arg = arg.substr(2);
  }
  if (arg.empty() || arg.size() > 8 || !platform::IsValidDosFileName(arg + ".CIT")) return t;
  t.db.name = arg;
  t.db.drive = std::string(1, drive);
  t.ok = drive >= 'A' && drive <= 'Z';
  return t;
}

bool Rebuild(const catalog::DatabaseListRecord& db) {
  for (const catalog::DatabaseFileEntry& e : catalog::kDatabaseFiles) {
    if (e.kind == catalog::FileKind::kData) continue;
    std::string host;
    if (!platform::ResolveDosName(catalog::DatabaseFileName(db, e.file), &host)) return false;
    std::error_code ec;
    if (std::filesystem::exists(host, ec)) {
      std::filesystem::copy_file(host, host + ".bak", std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) {
        std::fprintf(stderr, "quillcheck: cannot back up %s: %s\n", host.c_str(), ec.message().c_str());
        return false;
      }
    }
    catalog::RebuildIndex(db, e.file);
    std::printf("rebuilt %s\n", catalog::DatabaseFileName(db, e.file).c_str());
  }
  for (const std::string& line : catalog::CompleteCutOffFilings(db)) std::printf("%s\n", line.c_str());
  std::string side_path = catalog::SideStorePath(db);
  std::error_code ec;
  if (!side_path.empty() && std::filesystem::exists(side_path, ec)) {
    std::string error;
    std::unique_ptr<catalog::SideStore> side = catalog::SideStore::OpenPath(side_path, false, &error);
    if (side && side->RebuildIndexes())
      std::printf("rebuilt the indexes of %s\n", std::filesystem::path(side_path).filename().c_str());
    else
      std::fprintf(stderr, "quillcheck: cannot rebuild the indexes of %s: %s\n", side_path.c_str(),
                   side ? side->LastError().c_str() : error.c_str());
  }
  return true;
}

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
  if (rebuild) {
    if (!catalog::LockDatabaseFiles(t.db)) {
      std::fprintf(stderr, "quillcheck: %s is in use by another program\n", name.c_str());
      return 2;
    }
    if (!Rebuild(t.db)) return 2;
    catalog::UnlockDatabaseFiles();
  }
  std::vector<std::string> notices;
  std::vector<std::string> problems = catalog::CheckDatabase(t.db, &notices, rebuild);
  for (const std::string& n : notices) std::printf("%s\n", n.c_str());
  for (const std::string& p : problems) std::printf("%s\n", p.c_str());
  if (problems.empty())
    std::printf("%s: no problems found\n", name.c_str());
  else
    std::printf("%s: %zu problem%s found\n", name.c_str(), problems.size(), problems.size() == 1 ? "" : "s");
  return problems.empty() ? 0 : 1;
}

}  // namespace

// A fatal store error ends the run here, reported on standard error.
int Main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const platform::ProgramExit& e) {
    return e.code;
  }
}

}  // namespace quillcheck
