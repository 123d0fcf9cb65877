// A resolver over in-memory author and journal tables for parser tests: names
// are matched by their name key, new ones get the next code, and every call is
// remembered so tests can tell which names were resolved and in what order.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "core/exchange/import_parser.h"

namespace medline::testing {

struct FakeTables {
  std::map<std::string, int16_t> author_codes, journal_codes;
  std::vector<std::string> author_names, journal_names;  // names of new entries, in order
  std::vector<std::string> calls;                        // "A:name" / "J:name"
  int16_t next_code = 2;
  int16_t last_code = 32767;  // codes above it cannot be handed out

  static std::string Key(std::string_view name) {
    std::string key;
    for (char c : name.substr(0, 25)) {
      unsigned char u = static_cast<unsigned char>(c);
      if (std::isalnum(u) && u < 128) key.push_back(static_cast<char>(std::toupper(u)));
    }
    return key;
  }

  int16_t Resolve(catalog::CodeTableKind kind, std::string_view name) {
    calls.push_back((kind == catalog::CodeTableKind::kAuthors ? "A:" : "J:") + std::string(name));
    auto& codes = kind == catalog::CodeTableKind::kAuthors ? author_codes : journal_codes;
    auto found = codes.find(Key(name));
    if (found != codes.end()) return found->second;
    if (next_code > last_code) return 0;
    codes[Key(name)] = next_code;
    (kind == catalog::CodeTableKind::kAuthors ? author_names : journal_names).push_back(std::string(name));
    return next_code++;
  }

  ResolveCodeFn Fn() {
    return [this](catalog::CodeTableKind kind, std::string_view name) { return Resolve(kind, name); };
  }
};

}  // namespace medline::testing
