/*
 * Turns one side record into display lines and scrolls through them in a full-screen window.
 * ShowSideData loads the record, has SideDataLines flatten it once into text, then moves the index
 * of the top line over that fixed list and redraws after each key. SideDataLines passes the fields
 * through AddWrapped, which drops empty ones, so a sparse record gives a shorter list. A missing
 * store and a record that does not load end in the same message, before a window is opened.
 */
#include "core/shell/side_data_window.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "core/catalog/database.h"
#include "core/catalog/text_convert.h"
#include "core/catalog/word_index.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/keys.h"
#include "core/screen/prompts.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"

namespace shell {

namespace {

constexpr size_t kWidth = 78;
constexpr int kFirstRow = 3;
constexpr int kLastRow = 23;
constexpr int kMessageRow = 14;

// Word-wraps text into lines of kWidth, the lines after the first indented.
void AddWrapped(std::vector<std::string>* lines, std::string_view label, const std::string& utf8) {
  if (utf8.empty()) return;
  // Converted before measuring: code page 437 uses one byte per character, so the sizes below
  // count screen columns.
  std::string text = catalog::Utf8ToCp437(utf8);
  // Continuation lines align under the text, so "Title: " gives an indent of 7. A label must be
  // shorter than kWidth to leave room for text.
  const std::string indent(label.size() < 20 ? label.size() : 2, ' ');
  std::string lead(label);
  while (!text.empty()) {
    size_t room = kWidth - lead.size();
    // The search starts at index room, one past the last character that fits, so a space there
    // still allows a full line. After "Title: " room is 71, and a space at index 71 gives a line
    // of exactly 78.
    size_t cut = text.size() <= room ? text.size() : text.rfind(' ', room);
    // A word longer than the room, such as a long DOI, is split at the margin; this also keeps cut
    // above zero, so the loop ends.
    if (cut == std::string::npos || cut == 0) cut = std::min(room, text.size());
    lines->push_back(lead + text.substr(0, cut));
    text.erase(0, cut);
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    lead = indent;
  }
}

}  // namespace

std::vector<std::string> SideDataLines(const catalog::SideRecord& s) {
  std::vector<std::string> lines;
  AddWrapped(&lines, "PMID: ", s.pmid);
  AddWrapped(&lines, "PMC: ", s.pmcid);
  AddWrapped(&lines, "DOI: ", s.doi);
  AddWrapped(&lines, "Title: ", s.title);
  for (size_t i = 0; i < s.authors.size(); ++i) {
    const catalog::SideAuthor& a = s.authors[i];
    std::string text = a.full_name.empty() ? a.short_name : a.full_name;
    if (a.group) text += " (group)";
    if (!a.orcid.empty()) text += "  ORCID " + a.orcid;
    AddWrapped(&lines, i == 0 ? "Authors: " : "         ", text);
  }
  std::string journal = s.journal_title;
  if (!s.issn.empty()) journal += "  ISSN " + s.issn;
  AddWrapped(&lines, "Journal: ", journal);
  AddWrapped(&lines, "Date: ", s.date);
  std::string where = s.volume;
  // Volume 12 with issue 3 gives "12(3)"; an issue alone gives "(3)".
  if (!s.issue.empty()) where += "(" + s.issue + ")";
  AddWrapped(&lines, "Volume: ", where);
  AddWrapped(&lines, "Pages: ", s.pages);
  AddWrapped(&lines, "Article number: ", s.article_number);
  AddWrapped(&lines, "Language: ", s.language);
  std::string types;
  for (const std::string& t : s.publication_types) types += (types.empty() ? "" : "; ") + t;
  AddWrapped(&lines, "Type: ", types);
  std::string keywords;
  for (const std::string& k : s.keywords) keywords += (keywords.empty() ? "" : "; ") + k;
  AddWrapped(&lines, "Keywords: ", keywords);
  for (size_t i = 0; i < s.mesh.size(); ++i) AddWrapped(&lines, i == 0 ? "MeSH: " : "      ", s.mesh[i]);
  if (!s.abstract_text.empty()) lines.push_back("");
  AddWrapped(&lines, "Abstract: ", s.abstract_text);
  return lines;
}

void ShowSideData(int32_t n, const catalog::CitationRecord& record) {
  std::unique_ptr<catalog::SideStore> owned;
  catalog::SideStore* store = catalog::ExistingDatabaseSideStore(&owned);
  std::optional<catalog::SideRecord> side = store ? store->Load(n, record) : std::nullopt;
  if (!side) {
    screen::ShowMessage(kMessageRow, "There is no side data for this citation");
    return;
  }
  std::vector<std::string> lines = SideDataLines(*side);
  int normal = screen::Attr().normal;
  if (!screen::OpenWindow(1, 1, platform::Rows(), platform::Columns(), normal, normal, screen::kNoFrame)) return;
  const int page = kLastRow - kFirstRow + 1;
  // 21 lines fit on a page, so 50 lines give a last_top of 29, and 21 or fewer give 0, which
  // leaves nothing to scroll.
  const int last_top = std::max(0, static_cast<int>(lines.size()) - page);
  int top = 0;
  namespace scan = screen::scan;
  for (;;) {
    screen::FillBox(1, 1, platform::Rows(), platform::Columns(), normal, ' ');
    screen::WriteCentred(1, 40, 40, normal, "Side Data");
    for (int r = 0; r < page && top + r < static_cast<int>(lines.size()); ++r)
      screen::WriteAt(kFirstRow + r, 2, normal, lines[static_cast<size_t>(top + r)]);
    screen::ShowHintLine("<Esc> Exit  PgUp PgDn Home End Scroll");
    screen::Key key =
        screen::GetKey({screen::kEscKey}, {scan::kUp, scan::kDown, scan::kPgUp, scan::kPgDn, scan::kHome, scan::kEnd});
    // Esc is the one plain key GetKey is asked for, so a plain key means leave.
    if (key.IsPlain()) break;
    if (key == screen::ExtendedKey(scan::kUp)) top = std::max(0, top - 1);
    if (key == screen::ExtendedKey(scan::kDown)) top = std::min(last_top, top + 1);
    if (key == screen::ExtendedKey(scan::kPgUp)) top = std::max(0, top - page);
    // The clamp keeps the last page full: with 50 lines, PgDn from 21 stops at 29, not 42.
    if (key == screen::ExtendedKey(scan::kPgDn)) top = std::min(last_top, top + page);
    if (key == screen::ExtendedKey(scan::kHome)) top = 0;
    if (key == screen::ExtendedKey(scan::kEnd)) top = last_top;
  }
  screen::CloseWindow();
}

}  // namespace shell
