#include "quill/import_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/side_store.h"
#include "core/catalog/text_convert.h"
#include "core/catalog/word_index.h"
#include "core/exchange/code_resolution.h"
#include "core/exchange/import_filing.h"
#include "core/exchange/ris_import.h"
#include "core/store/change_log.h"
#include "core/store/data_file.h"
#include "quill/database_access.h"
#include "quill/quill.h"

namespace quill {

namespace {

struct Tally {
  int filed = 0;
  int rejected = 0;
  int skipped = 0;
  bool table_full = false;
};

bool ReadAll(const std::string& path, std::string* bytes) {
  if (path == "-") {
    bytes->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string TableName(catalog::CodeTableKind kind) { return std::string(catalog::CodeTableWord(kind)); }

void ImportRis(const std::string& label, std::string_view bytes, int32_t subject_record, catalog::SideStore* side,
               Tally& tally) {
  medline::ImportFiles files = medline::DatabaseImportFiles();
  medline::ResolveCodeFn resolve = medline::DatabaseResolver();
  const std::string side_name = std::filesystem::path(catalog::SideStorePath(catalog::Db().in_use)).filename().string();
  const bool queue_rows = side && store::WillLog() && side == catalog::DatabaseSideStore(false, nullptr);
  catalog::SubjectRecord subject;
  {
    uint8_t buf[catalog::kSubjectRecordLength] = {};
    store::GetRec(*files.subjects, subject_record, buf);
    subject.Load(buf);
  }
  for (const exchange::RisRecord& rec : exchange::ReadRisRecords(bytes)) {
    exchange::RisCitation c = exchange::ParseRisRecord(rec, resolve);
    if (c.parsed.table_full) {
      std::fprintf(stderr, "quill: %s: the %s table has no code left; the import stops here\n", label.c_str(),
                   TableName(c.parsed.full_table).c_str());
      tally.table_full = true;
      return;
    }
    if (!c.parsed.accepted) {
      ++tally.rejected;
      std::fprintf(stderr, "quill: %s: line %lld: rejected: %s\n", label.c_str(),
                   static_cast<long long>(rec.first_line), c.reason.c_str());
      continue;
    }
    if (side && ((!c.side.pmid.empty() && side->FindByPmid(c.side.pmid)) ||
                 (!c.side.doi.empty() && side->FindByDoi(c.side.doi)))) {
      ++tally.skipped;
      std::fprintf(stderr, "quill: %s: line %lld: skipped: already in the database (%s)\n", label.c_str(),
                   static_cast<long long>(rec.first_line),
                   c.side.pmid.empty() ? ("DOI " + c.side.doi).c_str() : ("PMID " + c.side.pmid).c_str());
      continue;
    }
    int32_t n = 0;
    {
      store::ChangeScope change;  // the citation is filed whole or not at all
      n = medline::FileImportedCitation(files, &subject, subject_record, &c.parsed);
      c.side.record = n;
      // The side row is part of the change: a crash before it is saved below
      // leaves it in the log, whose replay saves it.
      if (side)
        store::AddLogicalEntry(catalog::kSideRowLogEntry, catalog::EncodeSideRow(side_name, c.side, c.parsed.record));
    }
    store::SyncFlushed();
    // On the database's connection a row the change carries is written with
    // the others at the next checkpoint; elsewhere at once.
    if (queue_rows)
      side->Queue(c.side, c.parsed.record);
    else if (side && !side->Save(c.side, c.parsed.record))
      std::fprintf(stderr, "quill: %s: the side data of citation %d could not be kept: %s\n", label.c_str(), n,
                   side->LastError().c_str());
    ++tally.filed;
  }
}

void ImportMedline(const std::string& label, std::string_view bytes, int32_t subject_record, Tally& tally) {
  medline::ImportInput input = medline::InputFromMemory(bytes);
  medline::ImportProgress progress;
  progress.to_printer = false;
  progress.rejected = [&](const medline::ParseResult& result, int64_t record_line) {
    // The old layout's printer line names the fault ("Format error missing
    // Title Line 12"); a modern record's names the record and what became of
    // it ("PMID 1 rejected: no title", "PMID 2 filed without its side data").
    const bool old_layout = result.printer_line.rfind("Format error", 0) == 0;
    std::fprintf(stderr, "quill: %s: line %lld: %s%s\n", label.c_str(), static_cast<long long>(record_line),
                 old_layout ? "rejected: " : "", catalog::Cp437ToUtf8Text(result.printer_line).c_str());
  };
  medline::ImportSummary s = medline::ImportRecords(&input, medline::DatabaseImportFiles(), medline::DatabaseResolver(),
                                                    nullptr, progress, subject_record);
  tally.filed += s.filed + s.modern_filed;
  tally.rejected += s.rejected + s.modern_rejected;
  tally.skipped += s.skipped + s.modern_skipped;
  if (s.authors_only_in_side_store > 0)
    std::fprintf(stderr,
                 "quill: %s: %d authors got no code (the author table is full) and are kept only in the side store\n",
                 label.c_str(), s.authors_only_in_side_store);
  if (s.table_full) {
    std::fprintf(stderr, "quill: %s: the %s table has no code left; the import stops here\n", label.c_str(),
                 TableName(s.full_table).c_str());
    tally.table_full = true;
  }
}

}  // namespace

int Import(const ParsedOptions& o) {
  if (o.operands.size() < 2) throw UsageError("import needs NAME and at least one FILE");
  std::vector<std::string> paths(o.operands.begin() + 1, o.operands.end());
  // Every file is read before anything is filed: a missing one changes nothing.
  std::vector<std::string> contents(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!ReadAll(paths[i], &contents[i]))
      throw CommandError(kExitError, "cannot read " + paths[i] + ": " + std::strerror(errno));
  }
  catalog::DatabaseListRecord db = FindDatabase(o.operands[0]);
  OpenForCommand(db, Access::kWrite);
  std::string path = o.Value("--subject", "Imported");
  int32_t subject = FindSubjectPath(path, true);
  if (subject == 0) throw CommandError(kExitError, "the subject " + path + " cannot be made");
  catalog::SideStore* side = nullptr;
  std::unique_ptr<catalog::SideStore> owned_side;
  Tally tally;
  for (size_t i = 0; i < paths.size() && !tally.table_full; ++i) {
    const std::string label = paths[i] == "-" ? std::string("standard input") : paths[i];
    Tally file;
    if (exchange::LooksLikeRis(contents[i])) {
      if (!side) {
        std::string error;
        // The database's own connection: it sees the rows a MEDLINE file
        // of this run queued there.
        side = catalog::DatabaseSideStore(true, &error);
        if (!side) {
          owned_side = catalog::SideStore::Open(db, true, &error);
          side = owned_side.get();
        }
        if (!side)
          std::fprintf(stderr, "quill: the side store cannot be opened (%s); only the fixed fields are kept\n",
                       error.c_str());
      }
      ImportRis(label, contents[i], subject, side, file);
    } else {
      ImportMedline(label, contents[i], subject, file);
    }
    std::fprintf(stderr, "%s: %d filed, %d rejected, %d skipped\n", label.c_str(), file.filed, file.rejected,
                 file.skipped);
    tally.filed += file.filed;
    tally.rejected += file.rejected;
    tally.skipped += file.skipped;
    tally.table_full = file.table_full;
  }
  return tally.rejected > 0 || tally.table_full ? kExitNothing : kExitOk;
}

}  // namespace quill
