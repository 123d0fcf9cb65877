// The command line of one quill subcommand taken apart: options with and
// without values ("--author TEXT", "--author=TEXT", "-o FILE") and the
// operands around them. A bad option or a missing value is a usage error,
// thrown as UsageError with the message to print.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A failure the command reports on standard error with its exit code.
struct CommandError : std::runtime_error {
  CommandError(int exit_code, const std::string& message) : std::runtime_error(message), code(exit_code) {}
  int code;
};

struct OptionRule {
  std::string name;  // "--author", "-o"
  bool takes_value = false;
  bool repeatable = false;
};

struct ParsedOptions {
  std::vector<std::string> operands;
  std::map<std::string, std::vector<std::string>> values;  // option name -> each value given ("" for a flag)

  bool Has(const std::string& name) const { return values.count(name) > 0; }
  std::string Value(const std::string& name, const std::string& fallback = "") const {
    auto it = values.find(name);
    return it == values.end() || it->second.empty() ? fallback : it->second.back();
  }
  std::vector<std::string> All(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? std::vector<std::string>{} : it->second;
  }
};

// Parses args (the words after the subcommand). "--" ends the options; "-"
// alone is an operand (standard input).
ParsedOptions ParseOptions(const std::vector<std::string>& args, const std::vector<OptionRule>& rules);

}  // namespace quill
