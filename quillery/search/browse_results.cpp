/*
 * Shows search results one citation at a time, read-only, from a position in the result list. A
 * pass of the browsing loop opens a full-screen window, loads the citation at the position afresh,
 * draws it through the search form's field descriptors and waits for one key. The key moves the
 * position, opens a sub-screen over the citation or ends the browser, and the window is closed
 * before the pass ends. One name lookup object serves the whole run and turns author, journal and
 * keyword codes into text.
 */
#include "quillery/search/browse_results.h"

#include <array>
#include <string>

#include "core/catalog/citation_storage.h"
#include "core/catalog/database.h"
#include "core/exchange/citation_output.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/keys.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "core/shell/side_data_window.h"
#include "core/store/data_file.h"
#include "quillery/citations/notes.h"

namespace search {

namespace {

using screen::kEscKey;
namespace scan = screen::scan;

// Written to the form as a one-character string, so this is a character code for the screen; the
// record's own sentinel value is only tested against 0.
constexpr uint8_t kSentinelMark = 2;

catalog::Citation Load(int32_t n) {
  catalog::Citation c;
  catalog::LoadCitation(catalog::DatabaseCitationFiles(), n, c);
  return c;
}

// Cuts the value to the input width so that a long name can't run into the next field. Nothing is
// padded, so the field must have been drawn empty beforehand.
void ShowValue(const SearchFormTable& form, int field, std::string_view value) {
  const screen::FieldDescriptor& f = FormField(form, field);
  screen::WriteAt(f.input_row, f.input_col, screen::Attr().normal, value.substr(0, f.input_width));
}

// The subject number is used directly as a record number. Record 0, negative numbers and numbers
// at or past the count give an empty name without a read: with a count of 5, only 1 to 4 are read.
std::string SubjectName(int32_t s) {
  store::DataFile& sbj = catalog::Db().files.sbj;
  if (s <= 0 || s >= store::RecordCount(sbj)) return {};
  std::array<uint8_t, catalog::kSubjectRecordLength> buf{};
  store::GetRec(sbj, s, buf.data());
  catalog::SubjectRecord subject;
  subject.Load(buf.data());
  return subject.name.str();
}

// The fields are drawn first and the values written over them, so whatever the record lacks leaves
// its field as drawn. `name` is shared by the lookups and may be shown only after one that
// returned true.
void ShowCitation(const SearchFormTable& form, const catalog::Citation& c, DatabaseNames& names) {
  int normal = screen::Attr().normal;
  screen::FillBox(1, 1, platform::Rows(), platform::Columns(), normal, ' ');
  screen::ShowHintLine("<Esc> Exit  PgUp Prev. Cit.  PgDn Next Cit.");
  screen::WriteCentred(24, 40, 40, normal, "F4 More Authors          F5 Show Comment");
  for (int n = kFirstDisplayField; n <= kLastDisplayField; ++n) screen::DrawField(FormField(form, n));
  screen::WriteAt(23, 1, normal, "Using: " + catalog::Db().in_use.name.str());
  screen::WriteCentred(1, 40, 40, normal, SubjectName(c.record.subject));

  const catalog::CitationRecord& r = c.record;
  for (int i = 0; i < catalog::kTitleLineCount; ++i) ShowValue(form, kFirstTitleField + i, c.title.lines[i].view());
  std::string name;
  if (names.AuthorName(r.author1, &name)) ShowValue(form, kFirstAuthorField, name);
  if (names.AuthorName(r.author2, &name)) ShowValue(form, kSecondAuthorField, name);
  // The first slot alone decides whether there are more authors. F4 in BrowseResults makes the
  // same test, so the X and the key agree.
  if (c.others.codes[0] != 0) ShowValue(form, kEtAlField, "X");
  if (c.notes_flag) ShowValue(form, kNotesField, "Yes");
  if (names.JournalAbbreviation(r.journal, &name)) ShowValue(form, kJournalDisplayField, name);
  if (r.sentinel != 0) ShowValue(form, kSentinelDisplayField, std::string(1, static_cast<char>(kSentinelMark)));
  ShowValue(form, kVolumeField, r.volume.view());
  // Numbers that aren't above 0 leave their field blank instead of showing a 0.
  if (r.first_page > 0) ShowValue(form, kFirstPageField, std::to_string(r.first_page));
  if (r.last_page > 0) ShowValue(form, kLastPageField, std::to_string(r.last_page));
  if (r.year > 0) ShowValue(form, kYearField, std::to_string(r.year));
  // Slot i belongs to field i: a slot without a phrase leaves a gap, and later keywords don't move
  // up.
  for (int i = 0; i < catalog::kKeywordSlots; ++i) {
    if (names.KeyPhrase(r.keywords[static_cast<size_t>(i)], &name)) ShowValue(form, kFirstKeyDisplayField + i, name);
  }
}

void WaitForEscape() { screen::GetKey({kEscKey}, {}); }

// Works in a window of its own over the citation and closes it after Esc, so the caller's window
// is again the one on top when it returns.
void ShowOtherAuthors(const SearchFormTable& form, const catalog::Citation& c, DatabaseNames& names) {
  int normal = screen::Attr().normal;
  screen::OpenWindow(1, 1, platform::Rows(), platform::Columns(), normal, normal, screen::kNoFrame);
  screen::FillBox(1, 1, platform::Rows(), platform::Columns(), normal, ' ');
  for (int n = kFirstOtherAuthorField; n <= kLastOtherAuthorField; ++n) screen::DrawField(FormField(form, n));
  screen::WriteCentred(1, 40, 40, normal, "Other Authors");
  std::string name;
  for (int i = 0; i < catalog::kOtherAuthorSlots; ++i) {
    int16_t code = c.others.codes[static_cast<size_t>(i)];
    if (code > 0 && names.AuthorName(code, &name)) ShowValue(form, kFirstOtherAuthorField + i, name);
  }
  screen::WriteCentred(22, 40, 40, normal, "Press <Esc> to continue");
  WaitForEscape();
  screen::CloseWindow();
}

}  // namespace

screen::ScreenEnd BrowseResults(const SearchFormTable& form, const ResultList& results) {
  // An empty list has to leave here, because the loop reads `nodes[at]` at once. From then on `at`
  // stays between 0 and size - 1, since both paging keys test the end before they move.
  if (results.nodes.empty()) return screen::ScreenEnd::kBack;
  DatabaseNames names;
  size_t at = 0;
  int normal = screen::Attr().normal;
  for (;;) {
    screen::OpenWindow(1, 1, platform::Rows(), platform::Columns(), normal, normal, screen::kNoFrame);
    catalog::Citation c = Load(results.nodes[at].record);
    ShowCitation(form, c, names);
    screen::Key key = screen::GetKey({kEscKey}, {scan::kPgUp, scan::kPgDn, scan::kF1, scan::kF4, scan::kF5, scan::kF9});
    if (key == screen::ExtendedKey(scan::kPgDn)) {
      // With 3 results and `at` on 2, 2 + 1 >= 3 holds and the position stays.
      if (at + 1 >= results.nodes.size()) {
        screen::ShowMessage(12, "This is the last record");
      } else {
        ++at;
      }
    } else if (key == screen::ExtendedKey(scan::kPgUp)) {
      if (at == 0) {
        screen::ShowMessage(12, "This is the first record");
      } else {
        --at;
      }
    } else if (key == screen::ExtendedKey(scan::kF4)) {
      if (c.others.codes[0] == 0) {
        screen::ShowMessage(14, "There are no other authors.");
      } else {
        ShowOtherAuthors(form, c, names);
      }
    } else if (key == screen::ExtendedKey(scan::kF5)) {
      citations::ShowNotes(c.notes);
    } else if (key == screen::ExtendedKey(scan::kF9)) {
      shell::ShowSideData(results.nodes[at].record, c.record);
    }
    // Closed before the exits are tested, so both returns leave the windows as the caller had
    // them.
    screen::CloseWindow();
    if (key == screen::ExtendedKey(scan::kF1)) {
      // F1 leaves the whole Extended Search for the main menu.
      return screen::ScreenEnd::kToMenu;
    }
    // Esc is the one plain key GetKey was asked for, so a key that isn't extended means Esc. The
    // other extended keys go round and redraw the citation at `at`.
    if (!key.extended) return screen::ScreenEnd::kBack;
  }
}

}  // namespace search
