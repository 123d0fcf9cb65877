// A fresh machine on the headless backend for each screen test, with the
// screens seen at every blocking key read kept for inspection (a message box
// or question is only on the screen while it waits for a key).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/backend.h"
#include "core/platform/machine.h"
#include "core/screen/attributes.h"
#include "core/screen/screen_state.h"
#include "core/screen/windows.h"

namespace screen_test {

struct Tone {
  int hz, ms;
  bool operator==(const Tone&) const = default;
};

class RecordingBackend : public platform::HeadlessBackend {
 public:
  explicit RecordingBackend(std::vector<platform::KeyEvent> keys) : HeadlessBackend(std::move(keys)) {}
  bool NextKey(platform::KeyEvent* out, bool wait) override {
    if (wait) shots.push_back(platform::M().video);
    return HeadlessBackend::NextKey(out, wait);
  }
  void Sound(int hz, int ms) override { tones.push_back({hz, ms}); }

  std::vector<std::vector<uint8_t>> shots;  // the cells at each blocking read
  std::vector<Tone> tones;
};

// Character and attribute of a cell of a saved screen (1-based).
inline uint8_t ShotChar(const std::vector<uint8_t>& v, int row, int col) {
  return v[static_cast<size_t>((row - 1) * 160 + (col - 1) * 2)];
}
inline uint8_t ShotAttr(const std::vector<uint8_t>& v, int row, int col) {
  return v[static_cast<size_t>((row - 1) * 160 + (col - 1) * 2 + 1)];
}
inline std::string ShotText(const std::vector<uint8_t>& v, int row, int col, int length) {
  std::string s;
  for (int c = col; c < col + length; ++c) s += static_cast<char>(ShotChar(v, row, c));
  return s;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(""); }

  // A new program run whose keys come from the script.
  void Start(const std::string& keys) {
    auto backend = std::make_unique<RecordingBackend>(platform::ParseKeyScript(keys));
    backend_ = backend.get();
    platform::ResetMachine(std::move(backend));
    screen::ResetScreen();
    screen::ResetAttributes();
    screen::InitWindows(7, true);
  }

  // Fills the screen with a pattern so that restoring can be told from clearing.
  void Pattern() {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        platform::PutCell(r, c, static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>((r * 7 + c) % 127));
  }

  std::string Text(int row, int col, int length) { return platform::RowText(row).substr(col - 1, length); }

  RecordingBackend* backend_ = nullptr;
};

}  // namespace screen_test
