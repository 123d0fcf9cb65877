/*
 * Sorts the words after a subcommand into operands and options, checking each option against the
 * rules the caller passes. Words are read left to right, and the first one that breaks a rule
 * throws UsageError, so a caller never sees a partial result.
 */
#include "quill/options.h"

namespace quill {

ParsedOptions ParseOptions(const std::vector<std::string>& args, const std::vector<OptionRule>& rules) {
  ParsedOptions out;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_ended || a.size() < 2 || a[0] != '-') {
      out.operands.push_back(a);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    std::string name = a, value;
    bool inline_value = false;
    size_t eq = a.find('=');
    // Only long options split at "=": "--author=Lee" gives "--author" and "Lee", while "-o=x" is
    // looked up whole.
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inline_value = true;
    }
    const OptionRule* rule = nullptr;
    for (const OptionRule& s : rules)
      if (s.name == name) rule = &s;
    if (!rule) throw UsageError("unknown option " + name);
    if (rule->takes_value && !inline_value) {
      if (i + 1 >= args.size()) throw UsageError("option " + name + " needs a value");
      // The next word is taken as the value even if it begins with a dash.
      value = args[++i];
    } else if (!rule->takes_value && inline_value) {
      throw UsageError("option " + name + " takes no value");
    }
    std::vector<std::string>& given = out.values[name];
    if (!given.empty() && !rule->repeatable) throw UsageError("option " + name + " given twice");
    given.push_back(value);
  }
  return out;
}

}  // namespace quill
