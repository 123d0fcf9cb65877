/*
 * Lets the user try out colours step by step and stores the result in the control record.
 * ColourSetup reads the record, fills it with fixed values or through repeated runs of DialogPass,
 * and writes it back. DialogPass changes the running screen attributes as well, so its later steps
 * are already drawn in the colours just chosen.
 */
#include "quillutil/colour_setup.h"

#include <string>

#include "core/catalog/control_file.h"
#include "core/platform/console.h"
#include "core/platform/keyboard.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/screen_state.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/control_setup.h"

namespace quillutil {

namespace {

// Uses up one key per call: C ends a selection loop, and another key, function keys included,
// steps to the next colour.
bool ReadC() {
  platform::KeyEvent k = platform::ReadKey();
  return !k.extended && (k.ch == 'C' || k.ch == 'c');
}

void Centre(int row, int attr, std::string_view text) { screen::WriteCentred(row, 40, 40, attr, text); }

// One pass of the dialog; true when the user answered Y.
bool DialogPass(catalog::ControlRecord& rec, int sample_background, int16_t& last_sample) {
  screen::Attributes& a = screen::Attr();
  screen::FillBox(1, 1, 25, 80, a.normal, ' ');
  Centre(2, a.normal, "Press any key to change the text color, or");
  Centre(4, a.normal, "Press \"C\" to go on to the Background selection");
  // The first key gives (15 + 1) % 16 = 0, while the two selections below start at 16 and so step
  // to 1.
  int text = 15;
  while (!ReadC()) {
    text = (text + 1) % 16;
    last_sample = ColourAttribute(text, sample_background);
    Centre(6, last_sample, "Current Text Color");
  }
  rec.text_colour = static_cast<uint8_t>(text);

  Centre(8, a.normal, "Press any key to change the background color, or");
  Centre(10, a.normal, "Press \"C\" to go on to the next section.");
  int background = 16;
  while (!ReadC()) {
    background = (background + 1) % 16;
    last_sample = ColourAttribute(text, background);
    Centre(12, last_sample, "Current Text on Current Background");
  }
  rec.background = rec.background_again = static_cast<uint8_t>(background);
  // Text and background swap places: text 15 on background 1 gives (1 + 240) & 127 = 113.
  rec.highlight = a.highlight = ColourAttribute(background, text);
  rec.normal = a.normal = last_sample;

  Centre(14, a.normal, "Select a contrasting Background color");
  Centre(16, a.normal, "to indicate selected items.  Press any key as above");
  Centre(20, a.normal, "Press \"C\" when finished.");
  int selection = 16;
  while (!ReadC()) {
    selection = (selection + 1) % 16;
    Centre(18, ColourAttribute(text, selection), "Current Text on Selected Background");
  }
  rec.selection = a.selection = ColourAttribute(text, selection);

  Centre(22, a.normal, "Are these Colors Satisfactory ?");
  std::string answer;
  screen::EditLine("YyNn", answer, a.normal, 22, 60, 1, screen::kUpperCase | screen::kFinishWhenFull);
  // The edit line raises lower case, and an empty answer counts as no.
  return answer == "Y";
}

}  // namespace

void ColourSetup() {
  screen::DetectAdapter();
  int16_t start_highlight = screen::Attr().highlight;
  catalog::ControlRecord rec;
  shell::ReadControlOrTell(rec);
  uint8_t drive = rec.drive;
  // In the BIOS equipment word, both of these bits set mean a monochrome display.
  bool mono = (platform::M().bios.equipment & 0x30) == 0x30;
  if (mono) {
    rec.text_colour = 7;
    rec.background = 0;
    rec.normal = 7;
    rec.highlight = 112;
    rec.selection = start_highlight;
    rec.background_again = 0;
  } else {
    screen::Attributes& a = screen::Attr();
    // White on blue, 15 + 16 x 1, the same pair as the first sample.
    a.normal = 31;
    a.highlight = 131;
    a.selection = 47;
    platform::ConsoleTextColor(15);
    platform::ConsoleTextBackground(1);
    int16_t last_sample = ColourAttribute(15, 1);
    // Repeats until the answer is Y. Later passes show the text samples on 16: text 14 gives (14 +
    // 256) & 127 = 14, which is on black.
    for (int pass = 0; !DialogPass(rec, pass == 0 ? 1 : 16, last_sample); ++pass) {
    }
  }
  rec.drive = drive;
  if (!catalog::WriteControl(rec))
    screen::ShowMessage(12, "The colour file CONTROL or Control.BAK could not be written.");
}

}  // namespace quillutil
