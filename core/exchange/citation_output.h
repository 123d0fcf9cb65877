// Citation output: rendering a citation through a FormatDefinition and
// writing it to the printer and to the text file Search.Bib.
//
// RenderCitation builds one text of at most 1024 characters from the format's
// elements in its order; names of authors, the journal and keys come through
// a CitationNames lookup, and a name that cannot be found is left out while
// its surrounding strings are still written.
//
// WriteCitationText numbers the text when asked, cuts it at spaces into lines
// of at most 71 characters (the last line may reach 73, its trailing space
// included) and writes them to the printer with an indent, one per line,
// followed by an empty line; a printed page is ejected with a form feed every
// 56 lines. To Search.Bib the whole text goes as one line followed by the
// bytes CR CR LF CR CR LF. Every end of line is CR LF. A write that fails
// writes nothing further of that piece (for a printed line: neither its end
// of line nor its count).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/catalog/citation_storage.h"
#include "core/exchange/format_definition.h"
#include "core/exchange/text_sink.h"
#include "core/platform/pstring.h"

namespace search {

// Line cutting: the last space of a cut line lies at a position up to this,
// and a remainder with no space beyond kLastLineEnd is written whole.
inline constexpr int kCutLineEnd = 71;
inline constexpr int kLastLineEnd = 72;
inline constexpr int kPageLines = 56;
inline constexpr char kFormFeed = 12;

// Names of the codes a citation refers to; each answers false when the code
// cannot be found.
class CitationNames {
 public:
  virtual ~CitationNames() = default;
  virtual bool AuthorName(int16_t code, std::string* name) = 0;
  virtual bool JournalAbbreviation(int16_t code, std::string* abbreviation) = 0;
  virtual bool KeyPhrase(int16_t code, std::string* phrase) = 0;
};

// The state of one presentation's output.
struct CitationOutput {
  bool numbered = false;
  int16_t next_number = 0;      // grows by one per citation written when numbered
  TextSink* printer = nullptr;  // null when not printing
  TextSink* file = nullptr;     // Search.Bib; null when not writing a file
  int printer_lines = 0;        // lines written on the current page
};

void RenderCitation(const catalog::Citation& citation, const FormatDefinition& format, CitationNames& names,
                    TextBuffer* rendered);

void WriteCitationText(CitationOutput& output, const TextBuffer& rendered);

// Counts n printed lines; at kPageLines or more the page is ejected (form
// feed and end of line) and the count starts again at 0.
void AddPrinterLines(CitationOutput& output, int n);

// The end of a presentation: the closing form feed and end of line to the
// printer when printing.
void EndPrinterOutput(CitationOutput& output);

// The names of the database in use: FindKey on .ACX, .JCX or .KCX with the
// code key, then GetRec on .AU, .Jnl or .Key. A code of 0 or less is never
// found.
class DatabaseNames : public CitationNames {
 public:
  bool AuthorName(int16_t code, std::string* name) override;
  bool JournalAbbreviation(int16_t code, std::string* abbreviation) override;
  bool KeyPhrase(int16_t code, std::string* phrase) override;
};

// Loads, renders and writes each citation of the list in order, then ends the
// printer output and closes the file output.
void OutputPresentation(CitationOutput& output, const FormatDefinition& format, const std::vector<int32_t>& records);

// Search.Bib in the current directory, opened for appending (created when
// missing).
std::unique_ptr<FileTextSink> OpenSearchBib();

}  // namespace search
