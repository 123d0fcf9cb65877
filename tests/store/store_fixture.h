// A fresh program run for store tests: a temporary current directory, a
// headless machine with a key script, a fresh store state with its page stack
// and a fatal report hook that keeps the report (LastReport()) and ends the
// run with exit code 0, as the screen programs do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/platform/backend.h"
#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/store/data_file.h"
#include "core/store/error_report.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"

namespace store_test {

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quill_store_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    NewRun("Esc");
  }
  void TearDown() override {
    store::ResetStore();
    std::filesystem::remove_all(dir_);
  }

  // Starts a new program run in the same directory.
  void NewRun(const std::string& keys) {
    platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(platform::ParseKeyScript(keys)));
    platform::M().current_dir = dir_.string();
    store::ResetStore();
    store::InstallFatalReportHook(&KeepReport);
    store::AllocatePageStack();
  }

  static int KeepReport(const store::FatalReport& report) {
    LastReport() = report;
    return 0;
  }
  static store::FatalReport& LastReport() {
    static store::FatalReport last;
    return last;
  }

  std::string Host(const std::string& name) const { return (dir_ / name).string(); }

  // Syncing off while it lives: the syncs of building, opening and closing
  // are not what a test looks at; without them the loops stay quick.
  struct Unsynced {
    bool was = std::getenv("QUILL_NOSYNC") != nullptr;
    Unsynced() { setenv("QUILL_NOSYNC", "1", 1); }
    ~Unsynced() {
      if (!was) unsetenv("QUILL_NOSYNC");
    }
  };

  // The bytes of every file of the folder but the change log T.QJL, its
  // set-aside copy and the error report.
  std::map<std::string, std::vector<uint8_t>> Files() const {
    std::map<std::string, std::vector<uint8_t>> s;
    for (auto& e : std::filesystem::directory_iterator(dir_)) {
      std::string name = e.path().filename().string();
      if (name == "T.QJL" || name == "T.QJX" || name == "KEYSTORE.ERR") continue;
      s[name] = Bytes(name);
    }
    return s;
  }

  std::vector<uint8_t> Bytes(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(Host(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Text(const std::string& name) const {
    std::vector<uint8_t> b = Bytes(name);
    return std::string(b.begin(), b.end());
  }

  // Runs fn, which must end in the store's fatal report; returns its error.
  template <typename Fn>
  int ExpectReport(Fn fn) {
    try {
      fn();
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.code, 0);
      EXPECT_FALSE(e.close_database);
      return store::State().error;
    }
    ADD_FAILURE() << "no fatal report";
    return 0;
  }

  std::filesystem::path dir_;
  static inline int counter_ = 0;
};

}  // namespace store_test
