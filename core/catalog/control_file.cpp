#include "core/catalog/control_file.h"

#include <cstdio>
#include <string>

#include "core/catalog/database.h"
#include "core/platform/console.h"
#include "core/platform/dos_names.h"
#include "core/platform/le_bytes.h"
#include "core/screen/attributes.h"
#include "core/screen/windows.h"
#include "core/store/error_report.h"

namespace catalog {

namespace le = platform::le;

void ControlRecord::Load(const uint8_t* in) {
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

bool ReadControl(ControlRecord& record) {
  if (!FileExists(kControlFile)) {
    platform::ConsoleClrScr();
    record.normal = 7;
    screen::ShowMessage(
        10, "The Control File is not on the disk  Please run the Palettor program  from the DOS Command line");
    return false;
  }
  std::string host;
  platform::ResolveDosName(kControlFile, &host);
  std::FILE* f = std::fopen(host.c_str(), "rb");
  uint8_t buf[kControlRecordLength];
  if (!f) {
    store::RuntimeError(2, store::TrapAddress(kCatalogErrorModule, 1));
    return false;
  }
  bool ok = std::fread(buf, 1, sizeof buf, f) == sizeof buf;
  std::fclose(f);
  if (!ok) {
    store::RuntimeError(100, store::TrapAddress(kCatalogErrorModule, 2));
    return false;
  }
  record.Load(buf);
  return true;
}

bool WriteControl(const ControlRecord& record) {
  uint8_t buf[kControlRecordLength];
  record.Store(buf);
  bool all_ok = true;
  for (std::string_view name : {kControlFile, kControlBackupFile}) {
    std::string host;
    bool ok = platform::ResolveDosName(name, &host);
    std::FILE* f = ok ? std::fopen(host.c_str(), "wb") : nullptr;
    ok = f != nullptr;
    if (f) {
      ok = std::fwrite(buf, 1, sizeof buf, f) == sizeof buf;
      ok = (std::fclose(f) == 0) && ok;
    }
    all_ok = all_ok && ok;
  }
  return all_ok;
}

void ApplyControl(const ControlRecord& record, bool file_found) {
  int bg = record.background == 16 ? 0 : record.background;
  platform::ConsoleTextColor(record.text_colour);
  platform::ConsoleTextBackground(bg);
  screen::InitWindows((record.text_colour + 16 * bg) & 127, false);
  screen::Attributes& a = screen::Attr();
  if (file_found) {
    a.normal = record.normal;
    a.highlight = record.highlight;
    a.selection = record.selection;
  } else {
    a.normal = 7;
    a.highlight = 112;
    a.selection = 112;
  }
  std::string drive;
  if (record.drive) drive += static_cast<char>(record.drive);
  drive += ":";
  a.data_drive = drive;
}

}  // namespace catalog
