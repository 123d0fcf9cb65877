#include "quill/import_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// One file to import, opened before anything is filed: its first bytes read
// (as many as tell RIS from MEDLINE), the rest read in pieces as it is
// imported.
struct Source {
  std::string path;
  std::string label;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned{nullptr, &std::fclose};
  std::FILE* file = nullptr;  // null: no bytes (standard input named again)
  std::string first;
  bool ris = false;
};

// True when the bytes read so far settle LooksLikeRis: a byte that is not
// blank (after a byte-order mark) and the five after it, where a tag line's
// "XX  -" and the blank or line end that follows stand.
bool LayoutKnown(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) <= ' ') ++i;
  return bytes.size() - i >= 6;
}

// Opens the source and reads its first bytes; false (errno set) when it
// cannot be opened or read.
bool OpenSource(Source* src, bool* stdin_taken) {
  if (src->path == "-") {
    if (*stdin_taken) return true;  // read to its end by the first "-": nothing more
    *stdin_taken = true;
    src->file = stdin;
  } else {
    src->owned.reset(std::fopen(src->path.c_str(), "rb"));
    if (!src->owned) return false;
    src->file = src->owned.get();
  }
  char buf[256];  // a few bytes tell; the import reads the rest in its pieces
  while (!LayoutKnown(src->first)) {
    size_t got = std::fread(buf, 1, sizeof buf, src->file);
    if (got == 0) break;
    src->first.append(buf, got);
  }
  if (std::ferror(src->file)) return false;
  src->ris = exchange::LooksLikeRis(src->first);
  return true;
}

// The input of a source: its first bytes, then the rest of the file.
medline::ImportInput InputOf(Source& src) {
  if (!src.file) return medline::InputFromMemory({});
  return medline::InputFromFile(src.file, std::move(src.first));
}

// A source that could not be read to its end stops the run: what was filed
// from it stays.
void CheckReadToTheEnd(const Source& src, const medline::ImportInput& input) {
  if (input.read_failed)
    throw CommandError(kExitError, "cannot read " + src.path + " to its end: " + std::strerror(errno) +
                                       "; what was filed before stays");
}

std::string TableName(catalog::CodeTableKind kind) { return std::string(catalog::CodeTableWord(kind)); }

void ImportRis(Source& src, int32_t subject_record, catalog::SideStore* side, Tally& tally) {
  const std::string& label = src.label;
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
  medline::ImportInput input = InputOf(src);
  exchange::RisReader reader(&input);
  exchange::RisRecord rec;
  while (NextRisRecord(&reader, &rec)) {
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
  CheckReadToTheEnd(src, input);
}

void ImportMedline(Source& src, int32_t subject_record, Tally& tally) {
  const std::string& label = src.label;
  medline::ImportInput input = InputOf(src);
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
  CheckReadToTheEnd(src, input);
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
  // Every file is opened and its first bytes read before anything is filed:
  // a missing or unreadable one changes nothing. Each is then read in pieces
  // as it is imported, so that a file of any size takes the same memory.
  std::vector<Source> sources(o.operands.size() - 1);
  bool stdin_taken = false;
  for (size_t i = 0; i < sources.size(); ++i) {
    Source& src = sources[i];
    src.path = o.operands[i + 1];
    src.label = src.path == "-" ? std::string("standard input") : src.path;
    if (!OpenSource(&src, &stdin_taken))
      throw CommandError(kExitError, "cannot read " + src.path + ": " + std::strerror(errno));
  }
  catalog::DatabaseListRecord db = FindDatabase(o.operands[0]);
  OpenForCommand(db, Access::kWrite);
  std::string path = o.Value("--subject", "Imported");
  int32_t subject = FindSubjectPath(path, true);
  if (subject == 0) throw CommandError(kExitError, "the subject " + path + " cannot be made");
  catalog::SideStore* side = nullptr;
  std::unique_ptr<catalog::SideStore> owned_side;
  Tally tally;
  for (size_t i = 0; i < sources.size() && !tally.table_full; ++i) {
    Source& src = sources[i];
    const std::string& label = src.label;
    Tally file;
    if (src.ris) {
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
      ImportRis(src, subject, side, file);
    } else {
      ImportMedline(src, subject, file);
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
