// No tracked file may name a particular machine: an absolute path into a home
// or work directory works on one machine only.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The file names git tracks in the source tree; empty when it is no checkout.
std::vector<std::string> TrackedFiles() {
  std::string command =
      std::string("'") + QUILL_GIT_COMMAND + "' -C '" + QUILL_SOURCE_DIR + "' ls-files -z 2>/dev/null";
  std::string list;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return {};
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) list.append(buf, n);
  if (::pclose(p) != 0) return {};
  std::vector<std::string> files;
  for (size_t at = 0, end; (end = list.find('\0', at)) != std::string::npos; at = end + 1)
    files.push_back(list.substr(at, end - at));
  return files;
}

bool PathChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'; }

// The first absolute path in the text below one of the top folders home,
// Users, root or work (one that starts a word, so a relative path such as
// docs@work/x, @ standing for a slash, does not count), or "".
std::string MachinePath(const std::string& text) {
  for (const char* root : {"home", "Users", "root", "work"}) {
    const std::string r = std::string("/") + root + "/";
    for (size_t at = text.find(r); at != std::string::npos; at = text.find(r, at + 1)) {
      bool starts_word = at == 0 || !(PathChar(text[at - 1]) || text[at - 1] == '/' || text[at - 1] == '~');
      bool names_something = at + r.size() < text.size() && PathChar(text[at + r.size()]);
      if (starts_word && names_something) {
        size_t end = at + r.size();
        while (end < text.size() && (PathChar(text[end]) || text[end] == '/')) ++end;
        return text.substr(at, end - at);
      }
    }
  }
  return "";
}

TEST(TrackedFiles, NameNoHomeOrWorkDirectory) {
  // The search finds what it is meant to find, and nothing else. The cases
  // write the path's first slash as @, so this file itself stays clean.
  const struct {
    const char* text;
    const char* found;
  } cases[] = {
      {"see @home/ann/data.", "@home/ann/data."},
      {"set(X \"@work/shared/data\")", "@work/shared/data"},
      {"(@root/.cache)", "@root/.cache"},
      {"@Users/bo", "@Users/bo"},
      {"../shared/data", ""},
      {"docs@work/x", ""},
      {"~@home/x", ""},
      {"http://host@home/x", ""},
      {"a @home/ alone", ""},
  };
  auto slashed = [](std::string s) {
    for (char& ch : s)
      if (ch == '@') ch = '/';
    return s;
  };
  for (const auto& c : cases) EXPECT_EQ(MachinePath(slashed(c.text)), slashed(c.found)) << slashed(c.text);

  std::vector<std::string> files = TrackedFiles();
  if (files.empty()) GTEST_SKIP() << "the sources at " << QUILL_SOURCE_DIR << " are not a git checkout";
  for (const std::string& name : files) {
    std::ifstream in(std::string(QUILL_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(MachinePath(text), "") << name;
  }
}

}  // namespace
