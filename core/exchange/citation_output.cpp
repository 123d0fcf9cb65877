/*
 * Turns stored citations into formatted text and sends that text to a printer, a text file or
 * both. OutputPresentation drives the run: it loads a record, RenderCitation fills one buffer by
 * walking the format's element order, and WriteCitationText cuts that buffer into pieces for the
 * sinks. One CitationOutput is shared by the whole run and carries the running number and the
 * page's line count from one citation to the next. A null sink is skipped, so either output can be
 * absent.
 */
#include "core/exchange/citation_output.h"

#include <string>
#include <string_view>
#include <utility>

#include "core/catalog/citation_storage.h"
#include "core/catalog/code_table.h"
#include "core/catalog/database.h"
#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "core/platform/dos_names.h"

namespace search {

namespace {

constexpr std::string_view kEndOfLine = "\r\n";

void Append(TextBuffer* text, std::string_view s) { medline::BufferAppend(*text, s, text); }

void AppendSlot(TextBuffer* text, const FormatDefinition& format, int slot) {
  Append(text, format.strings[slot].view());
}

void AppendNumber(TextBuffer* text, int value) { Append(text, std::to_string(value)); }

// Author and journal names are rendered without the trailing blanks a stored
// name may keep (imported names end in the blank that separated them).
void AppendName(TextBuffer* text, std::string_view name) {
  size_t end = name.find_last_not_of(' ');
  Append(text, end == std::string_view::npos ? std::string_view{} : name.substr(0, end + 1));
}

void RenderAuthors(const catalog::Citation& c, const FormatDefinition& f, CitationNames& names, TextBuffer* text) {
  std::string name;
  AppendSlot(text, f, kSlotBeforeFirstAuthor);
  // The name buffer is shared by the lookups below and appended only after one succeeds, which
  // keeps a previous author's name from being written for an unknown code.
  if (names.AuthorName(c.record.author1, &name)) AppendName(text, name);
  if (c.record.author2 > 0) {
    AppendSlot(text, f, kSlotBetweenAuthors);
    if (names.AuthorName(c.record.author2, &name)) AppendName(text, name);
  }
  for (int16_t code : c.others.codes) {
    // A code of 0 or less brings no separator, but a positive code without a name still does: an
    // unknown author between two known ones leaves two separators in a row.
    if (code <= 0) continue;
    AppendSlot(text, f, kSlotBetweenAuthors);
    if (names.AuthorName(code, &name)) AppendName(text, name);
  }
  AppendSlot(text, f, kSlotAfterLastAuthor);
}

void RenderTitle(const catalog::Citation& c, const FormatDefinition& f, TextBuffer* text) {
  AppendSlot(text, f, kSlotBeforeTitle);
  for (const auto& line : c.title.lines) {
    if (line.empty()) continue;
    TextBuffer trimmed;
    medline::BufferTrimRight(TextBuffer{line.str()}, &trimmed);
    Append(text, trimmed.text);
    Append(text, " ");
  }
  // Removes the blank added after the last line. It works on the whole output so far, so when the
  // title has no text, blanks ending the before-title string go as well.
  medline::BufferTrimRight(*text, text);
  AppendSlot(text, f, kSlotAfterTitle);
}

void RenderKeys(const catalog::Citation& c, const FormatDefinition& f, CitationNames& names, TextBuffer* text) {
  std::string phrase;
  AppendSlot(text, f, kSlotBeforeKeys);
  for (int16_t code : c.record.keywords) {
    if (code <= 0) continue;
    if (names.KeyPhrase(code, &phrase)) Append(text, phrase);
    // This string ends a key and does not separate two: with "; " the keys A and B give "A; B; ".
    AppendSlot(text, f, kSlotAfterEachKey);
  }
}

void RenderComment(const catalog::Citation& c, const FormatDefinition& f, TextBuffer* text) {
  // Without notes neither surrounding string is written. The byte loop below stops at kNotesEnd or
  // at the end of the array, whichever comes first.
  if (!c.notes_flag) return;
  AppendSlot(text, f, kSlotBeforeComment);
  for (uint8_t byte : c.notes.bytes) {
    if (byte == catalog::kNotesEnd) break;
    char ch = static_cast<char>(byte);
    Append(text, std::string_view(&ch, 1));
  }
  AppendSlot(text, f, kSlotAfterComment);
}

// Appends one element of the format. Volume, pages and year leave before their first string when
// they have no value, so their punctuation disappears with them; the journal's strings are written
// even when its name is not found. An element number without a case adds nothing.
void RenderElement(int element, const catalog::Citation& c, const FormatDefinition& f, CitationNames& names,
                   TextBuffer* text) {
  std::string name;
  switch (element) {
    case kElementAuthors:
      RenderAuthors(c, f, names, text);
      break;
    case kElementTitle:
      RenderTitle(c, f, text);
      break;
    case kElementJournal:
      AppendSlot(text, f, kSlotBeforeJournal);
      if (names.JournalAbbreviation(c.record.journal, &name)) AppendName(text, name);
      AppendSlot(text, f, kSlotAfterJournal);
      break;
    case kElementVolume:
      if (c.record.volume.empty()) break;
      AppendSlot(text, f, kSlotBeforeVolume);
      Append(text, c.record.volume.view());
      AppendSlot(text, f, kSlotAfterVolume);
      break;
    case kElementBeginPage:
      if (c.record.first_page <= 0) break;
      AppendSlot(text, f, kSlotBeforeBeginPage);
      AppendNumber(text, c.record.first_page);
      AppendSlot(text, f, kSlotAfterBeginPage);
      break;
    case kElementLastPage:
      if (c.record.last_page <= 0) break;
      AppendSlot(text, f, kSlotBeforeLastPage);
      AppendNumber(text, c.record.last_page);
      AppendSlot(text, f, kSlotAfterLastPage);
      break;
    case kElementYear:
      if (c.record.year <= 0) break;
      AppendSlot(text, f, kSlotBeforeYear);
      AppendNumber(text, c.record.year);
      AppendSlot(text, f, kSlotAfterYear);
      break;
    case kElementKeys:
      RenderKeys(c, f, names, text);
      break;
    case kElementComment:
      RenderComment(c, f, text);
      break;
    default:
      break;
  }
}

// Where the next line of the remainder r ends (the position of the space at
// which r continues), or npos when r is written whole.
size_t LineEnd(std::string_view r) {
  size_t last = r.find_last_of(' ');
  // When r ends in a blank, last is its final position: 73 characters (last = 72) are written
  // whole, 74 are cut.
  if (last == std::string_view::npos || last <= static_cast<size_t>(kLastLineEnd)) return std::string_view::npos;
  size_t cut = r.find_last_of(' ', kCutLineEnd);
  // A remainder begins with the blank it was cut at. Cutting at position 0 would yield an empty
  // line and leave the remainder unchanged, so the loop in WriteCitationText would never end.
  if (cut != std::string_view::npos && cut >= 1) return cut;
  // No usable blank within the limit means one long word; the line then runs past the limit to the
  // next blank, which exists because last lies beyond kLastLineEnd.
  return r.find(' ', 1);
}

// Nothing to write counts as success, so PrintLine goes on to the text.
bool WriteSpaces(TextSink& sink, int n) { return n <= 0 || sink.Write(std::string(n, ' ')); }

void PrintLine(CitationOutput& out, int indent, const TextBuffer& line) {
  if (!WriteSpaces(*out.printer, indent)) return;
  if (!BufferWrite(*out.printer, line)) return;
  if (!out.printer->Write(kEndOfLine)) return;
  // Counting per line means a page can be ejected between two lines of the same citation.
  AddPrinterLines(out, 1);
}

}  // namespace

void RenderCitation(const catalog::Citation& citation, const FormatDefinition& format, CitationNames& names,
                    TextBuffer* rendered) {
  rendered->text.clear();
  for (uint8_t element : format.order) {
    if (element == kNoElement) continue;
    RenderElement(element, citation, format, names, rendered);
  }
}

void AddPrinterLines(CitationOutput& output, int n) {
  output.printer_lines += n;
  if (output.printer_lines < kPageLines) return;
  if (output.printer && output.printer->Write(std::string_view(&kFormFeed, 1))) output.printer->Write(kEndOfLine);
  // The count restarts even when there is no printer or the form feed could not be written.
  output.printer_lines = 0;
}

void WriteCitationText(CitationOutput& output, const TextBuffer& rendered) {
  TextBuffer text = rendered;
  int prefix = 0;
  if (output.numbered) {
    std::string number = std::to_string(output.next_number) + ". ";
    // The number becomes part of the text before cutting, so it uses up width on the first line.
    // It is taken before any write, and a failed write does not give it back.
    medline::BufferInsert(number, &text, 0);
    prefix = static_cast<int>(number.size());
    output.next_number = static_cast<int16_t>(output.next_number + 1);
  }
  // The closing blank keeps the loop below running at least once, even for an empty rendering, and
  // gives LineEnd a blank after the last word.
  Append(&text, " ");

  std::string_view rest = text.text;
  bool first = true;
  while (!rest.empty()) {
    size_t end = LineEnd(rest);
    TextBuffer line{std::string(rest.substr(0, end))};
    // The remainder keeps the blank at the cut; both the indent and the file output below rely on
    // it.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (output.printer) {
      // Later lines carry their own leading blank, so their indent is one less than the text
      // column. With "12. " the prefix is 4: the first line starts at 0, later ones get 3 blanks
      // plus their own and align under the text. Unnumbered lines all start at column 4.
      int indent = first ? (output.numbered ? 0 : 4) : (output.numbered ? prefix - 1 : 3);
      PrintLine(output, indent, line);
    }
    if (output.file) {
      // Pieces go out back to back without line ends; their leading blanks restore the uncut text.
      BufferWrite(*output.file, line);
      if (rest.empty() && output.file->Write("\r")) output.file->Write(kEndOfLine);
    }
    first = false;
  }

  if (output.printer && output.printer->Write("\r") && output.printer->Write(kEndOfLine)) AddPrinterLines(output, 1);
  if (output.file && output.file->Write("\r")) output.file->Write(kEndOfLine);
}

namespace {

constexpr std::string_view kSearchBib = "Search.Bib";

// The indexed name of the table's entry with the code; false when none.
bool CodeName(catalog::CodeTableKind kind, int16_t code, std::string* name) {
  catalog::CodeEntry entry;
  // On failure the caller's string is left untouched.
  if (!catalog::FindByCode(catalog::DatabaseCodeTable(kind), code, &entry)) return false;
  *name = std::move(entry.name);
  return true;
}

}  // namespace

bool DatabaseNames::AuthorName(int16_t code, std::string* name) {
  return CodeName(catalog::CodeTableKind::kAuthors, code, name);
}

bool DatabaseNames::JournalAbbreviation(int16_t code, std::string* abbreviation) {
  return CodeName(catalog::CodeTableKind::kJournals, code, abbreviation);
}

bool DatabaseNames::KeyPhrase(int16_t code, std::string* phrase) {
  return CodeName(catalog::CodeTableKind::kKeys, code, phrase);
}

void OutputPresentation(CitationOutput& output, const FormatDefinition& format, const std::vector<int32_t>& records) {
  DatabaseNames names;
  for (int32_t n : records) {
    catalog::Citation citation;
    catalog::LoadCitation(catalog::DatabaseCitationFiles(), n, citation);
    TextBuffer rendered;
    RenderCitation(citation, format, names, &rendered);
    WriteCitationText(output, rendered);
  }
  // Runs for an empty list too, so a printer then still receives its closing form feed.
  EndPrinterOutput(output);
  if (output.file) output.file->Close();
}

// Gives null when the name cannot be resolved, which CitationOutput takes as no file. The caller
// owns the sink and must keep it alive while a CitationOutput points to it.
std::unique_ptr<FileTextSink> OpenSearchBib() {
  std::string host;
  if (!platform::ResolveDosName(kSearchBib, &host)) return nullptr;
  return std::make_unique<FileTextSink>(host);
}

void EndPrinterOutput(CitationOutput& output) {
  if (output.printer && output.printer->Write(std::string_view(&kFormFeed, 1))) output.printer->Write(kEndOfLine);
}

}  // namespace search
