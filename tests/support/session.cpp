/*
 * Runs a program's entry procedure inside the test process and keeps what it left behind. The
 * constructor makes the directory, Run installs a fresh headless machine pointed at it, and the
 * screen, cursor and script state are copied out afterwards. The screen readers work on that copy,
 * so they need a finished Run first; the file helpers work on the directory at any time.
 */
#include "tests/support/session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/platform/machine.h"

namespace testing_support {

std::vector<uint8_t> MonochromeControl() { return {7, 0, 7, 0, 112, 0, 112, 0, 0, 'C'}; }

Session::Session(bool with_control) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quill-test-XXXXXX").string();
  // mkdtemp writes the final name over the X's in tmpl, so it needs a writable buffer.
  if (!mkdtemp(tmpl.data())) std::abort();
  dir_ = tmpl;
  if (with_control) WriteFile("CONTROL", MonochromeControl());
}

Session::~Session() {
  std::error_code ec;
  // Setting QUILL_KEEP_TEST_DIRS leaves the directory for inspection. The error code overload
  // keeps a failed removal from throwing out of the destructor.
  if (!std::getenv("QUILL_KEEP_TEST_DIRS")) std::filesystem::remove_all(dir_, ec);
}

int Session::Run(platform::EntryProcedure entry, const std::string& keys) {
  auto backend = std::make_unique<platform::HeadlessBackend>(platform::ParseKeyScript(keys));
  backend->on_present = on_present_;
  platform::ResetMachine(std::move(backend));
  // Set after ResetMachine, so that it applies to the new machine and before the entry procedure
  // opens files.
  platform::M().current_dir = dir_;
  int rc = 0;
  try {
    rc = entry();
  } catch (const platform::ProgramExit& e) {
    rc = e.code;
  }
  auto* hb = static_cast<platform::HeadlessBackend*>(platform::M().backend.get());
  script_ended_ = hb->ScriptEnded();
  cursor_ = hb->CursorAtEnd();
  video_ = platform::M().video;
  return rc;
}

std::string Session::Row(int row) const {
  std::string s;
  // A cell is two bytes, character then attribute, and a row is 160. Row 2, column 3 has its
  // character at 164 and its attribute at 165.
  for (int c = 1; c <= 80; ++c) s += static_cast<char>(video_[(row - 1) * 160 + (c - 1) * 2]);
  return s;
}

uint8_t Session::Attr(int row, int col) const { return video_[(row - 1) * 160 + (col - 1) * 2 + 1]; }

std::string Session::Dump() const {
  std::string out;
  for (int r = 1; r <= 25; ++r) out += Row(r) + "\n";
  return out;
}

bool Session::ScreenContains(const std::string& text) const { return Dump().find(text) != std::string::npos; }

std::vector<uint8_t> Session::ReadFile(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Session::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Session::Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

}  // namespace testing_support
