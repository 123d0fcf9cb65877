// Writing citations in the exchange formats other tools read.
//
// An Exporter turns ExportCitation values into the bytes of one format,
// appended to a string: Begin once, Add for each citation in order, End once.
// Every format is UTF-8 without a byte-order mark.
//   text     one line per citation: record number, first author, year,
//            title, journal, separated by tabs (a code whose table gives
//            no name shown as "(no name for author code 17)")
//   json     JSON Lines: one object per citation, the field names of
//            JsonFieldNames, empty fields left out
//   bibtex   @article entries with unique ASCII keys (family name of the
//            first author, year, a letter: Smith1990a); LaTeX specials
//            escaped, the title braced, group authors braced
//   ris      TY  - JOUR ... ER  - , every line ended by CR LF (the type kept
//            from a RIS import when it was another, such as BOOK)
//   csljson  one array of CSL items; ids are the BibTeX keys
//   medline  the PubMed tagged layout, long fields wrapped at 88 columns
//            under a six-blank indent, a blank line after each record; the
//            notes as GN, which the modern import reads back into the notes
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/exchange/export_citation.h"

namespace exchange {

enum class ExportFormat { kText, kJson, kBibtex, kRis, kCslJson, kMedline };

// The format of a name ("text", "json", "bibtex", "ris", "csljson",
// "medline"); false for any other name.
bool ExportFormatOfName(std::string_view name, ExportFormat* format);

class Exporter {
 public:
  virtual ~Exporter() = default;
  virtual void Begin(std::string& /*out*/) {}
  virtual void Add(const ExportCitation& citation, std::string& out) = 0;
  virtual void End(std::string& /*out*/) {}
};

std::unique_ptr<Exporter> MakeExporter(ExportFormat format);

// Hands out the unique citation keys of one export, in order.
class CitationKeys {
 public:
  std::string Next(const ExportCitation& citation);

 private:
  std::unordered_map<std::string, int> used_;
};

// The text as a JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);

// LaTeX's special characters escaped.
std::string LatexEscape(std::string_view utf8);

}  // namespace exchange
