/*
 * Moves the colour and drive settings between a ControlRecord and its ten bytes on disk. The
 * reader keeps a missing file apart from one that cannot be read, and the writer puts the same
 * bytes into both files.
 */
#include "core/catalog/control_file.h"

#include <cstdio>
#include <string>

#include "core/catalog/database.h"
#include "core/platform/dos_names.h"
#include "core/platform/le_bytes.h"
#include "core/store/error_report.h"

namespace catalog {

namespace le = platform::le;

void ControlRecord::Load(const uint8_t* in) {
  // Each field is fetched from its own offset, so the padding of the struct plays no part in the
  // file's layout.
  text_colour = in[control_offset::kTextColour];
  background = in[control_offset::kBackground];
  normal = le::GetI16(in + control_offset::kNormal);
  highlight = le::GetI16(in + control_offset::kHighlight);
  selection = le::GetI16(in + control_offset::kSelection);
  background_again = in[control_offset::kBackgroundAgain];
  drive = in[control_offset::kDrive];
}

void ControlRecord::Store(uint8_t* out) const {
  out[control_offset::kTextColour] = text_colour;
  out[control_offset::kBackground] = background;
  le::PutI16(out + control_offset::kNormal, normal);
  le::PutI16(out + control_offset::kHighlight, highlight);
  le::PutI16(out + control_offset::kSelection, selection);
  out[control_offset::kBackgroundAgain] = background_again;
  out[control_offset::kDrive] = drive;
}

ControlRead ReadControl(ControlRecord& record) {
  if (!FileExists(kControlFile)) {
    // The other fields keep whatever the caller had in them.
    record.normal = 7;
    return ControlRead::kMissing;
  }
  std::string host;
  platform::ResolveDosName(kControlFile, &host);
  std::FILE* f = std::fopen(host.c_str(), "rb");
  uint8_t buf[kControlRecordLength];
  if (!f) {
    store::RuntimeError(2, store::TrapAddress(kCatalogErrorModule, 1));
    return ControlRead::kUnreadable;
  }
  // A file of nine bytes fails here and leaves the record untouched, since Load runs only after a
  // full read; bytes beyond the tenth are ignored.
  bool ok = std::fread(buf, 1, sizeof buf, f) == sizeof buf;
  std::fclose(f);
  if (!ok) {
    store::RuntimeError(100, store::TrapAddress(kCatalogErrorModule, 2));
    return ControlRead::kUnreadable;
  }
  record.Load(buf);
  return ControlRead::kRead;
}

bool WriteControl(const ControlRecord& record) {
  uint8_t buf[kControlRecordLength];
  record.Store(buf);
  bool all_ok = true;
  // The second file is tried even when the first failed, so one of the two may be new although the
  // result is false.
  for (std::string_view name : {kControlFile, kControlBackupFile}) {
    std::string host;
    bool ok = platform::ResolveDosName(name, &host);
    std::FILE* f = ok ? std::fopen(host.c_str(), "wb") : nullptr;
    ok = f != nullptr;
    if (f) {
      ok = std::fwrite(buf, 1, sizeof buf, f) == sizeof buf;
      // fclose stands first so that it runs even after a short write; it can itself fail when
      // buffered bytes cannot be written.
      ok = (std::fclose(f) == 0) && ok;
    }
    all_ok = all_ok && ok;
  }
  return all_ok;
}

}  // namespace catalog
