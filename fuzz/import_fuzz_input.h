// One input of the MEDLINE import fuzz target: the bytes are taken as the
// file "Output", read record by record and parsed with in-memory tables.
// CheckImportInput returns an empty string when every property held, else
// what went wrong. The fuzz target aborts on a non-empty answer; the test
// suite replays the seed corpus through the same function.
//
// Properties: reading ends (each record takes at least one line or the end of
// the input); a record text never passes 1024 characters; the line counter
// grows by one per report and ends at the number of lines; a parse is
// accepted, skipped, a format error or a full table, never two of them; an
// accepted record has its authors packed, pages and year from 0 to 32767, and
// every code it holds was handed out by the tables; a format error has a
// printer line that names the record line.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/exchange/import_parser.h"
#include "core/exchange/import_reader.h"

namespace medline_fuzz {

inline std::string CheckImportInput(const uint8_t* data, size_t size) {
  using namespace medline;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A small code budget, so that full tables are reached too.
  std::map<std::string, int16_t> codes[2];
  std::set<int16_t> handed_out;
  int16_t next_code = 2;
  const int16_t last_code = 2 + static_cast<int16_t>(size % 64);
  ResolveCodeFn resolve = [&](catalog::CodeTableKind kind, std::string_view name) -> int16_t {
    std::string key;
    for (char c : name.substr(0, 25)) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 128 && std::isalnum(u)) key.push_back(static_cast<char>(std::toupper(u)));
    }
    if (key.empty()) return -1;  // the parser must never ask for a name without a key
    auto& table = codes[kind == catalog::CodeTableKind::kAuthors ? 0 : 1];
    auto found = table.find(key);
    if (found != table.end()) return found->second;
    if (next_code > last_code) return 0;
    handed_out.insert(next_code);
    return table[key] = next_code++;
  };

  ImportInput input = InputFromMemory(bytes);
  int64_t lines = 0;
  int64_t reports = 0;
  bool report_ok = true;
  LineCountReport report = [&](int64_t count) {
    if (count != reports + 1) report_ok = false;
    reports = count;
  };
  size_t records = 0;
  do {
    int64_t before = lines;
    TextBuffer record = ReadImportRecord(&input, &lines, report);
    if (!report_ok) return "line counter skipped a count";
    if (lines == before && !AtEndOfInput(&input)) return "a record took no line";
    if (record.size() > kTextBufferMax) return "record text over 1024 characters";
    if (++records > size + 1) return "more records than bytes";
    ParseResult r = ParseImportRecord(record, lines, resolve);
    int outcomes = r.accepted + r.format_error + r.table_full;
    if (outcomes > 1) return "two outcomes at once";
    if (r.format_error) {
      std::string line = std::to_string(lines);
      if (r.printer_line.rfind("Format error", 0) != 0 || r.printer_line.find(line) == std::string::npos)
        return "printer line without the record line: " + r.printer_line;
    }
    if (!r.accepted) continue;
    int16_t all[20] = {r.record.author1, r.record.author2};
    for (int i = 0; i < 18; ++i) all[2 + i] = r.others.codes[i];
    bool gap = false;
    for (int16_t code : all) {
      if (code == 0) {
        gap = true;
      } else if (gap) {
        return "author slots not packed";
      } else if (!handed_out.count(code)) {
        return "author code not from the tables";
      }
    }
    if (r.record.journal != 0 && !handed_out.count(r.record.journal)) return "journal code not from the tables";
    if (r.record.first_page < 0 || r.record.last_page < 0 || r.record.year < 0) return "negative page or year";
    if (r.record.back_link != 0 || r.record.sentinel != 0) return "link or sentinel set";
  } while (!AtEndOfInput(&input));
  if (lines != reports) return "line count differs from the reports";
  return {};
}

}  // namespace medline_fuzz
