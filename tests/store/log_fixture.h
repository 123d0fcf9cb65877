// Store tests of the change log: a data file T.DAT of 30-byte records and
// its index T.KNX of 8-byte keys, opened with the log T.QJL as the programs
// open them, and the pieces the crash loops are made of.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/platform/file_io.h"
#include "core/platform/le_bytes.h"
#include "core/store/change_log.h"
#include "tests/store/store_fixture.h"

namespace store_test {

class LogFixture : public StoreFixture {
 protected:
  static constexpr int kKeyLength = 8;

  void TearDown() override {
    platform::SetFileFault("");
    unsetenv("QUILL_NOSYNC");
    unsetenv("QUILL_PAGE_CACHE");
    StoreFixture::TearDown();
  }

  // The program's open: the log first, then the files.
  void Open() {
    Unsynced quick;
    log_open = store::OpenChangeLog("C:T.QJL");
    ASSERT_TRUE(log_open.opened);
    store::OpenFile(d, "C:T.DAT", 30);
    store::OpenIndex(x, "C:T.KNX", kKeyLength, 0);
  }
  void Close() {
    Unsynced quick;
    store::CloseIndex(x);
    store::CloseFile(d);
    store::CloseChangeLog();
  }
  // The run ends without writing anything more, as a killed program's does.
  void Drop() {
    store::ResetStore();
    d = store::DataFile{};
    x = store::IndexFile{};
    store::AllocatePageStack();
  }

  // The key of entry i; entry i of a built database is record i + 1.
  static std::string Key(int i) { return "K" + std::to_string(100000 + i * 7919 % 100000); }
  void AddOne(int i) {
    uint8_t rec[30] = {};
    platform::le::PutI32(rec + 4, i);
    int32_t r = 0;
    store::AddRec(d, r, rec);
    std::string key = Key(i);
    store::AddKey(x, r, key);
  }
  void DeleteOne(int i) {
    int32_t r = i + 1;
    std::string key = Key(i);
    store::DeleteKey(x, r, key);
    store::DeleteRec(d, r);
  }

  // A database of the data file and its index with n entries, closed.
  void Build(int n) {
    Unsynced quick;
    store::MakeFile(d, "C:T.DAT", 30);
    store::MakeIndex(x, "C:T.KNX", kKeyLength, 0);
    for (int i = 0; i < n; ++i) AddOne(i);
    store::CloseIndex(x);
    store::CloseFile(d);
  }
  // The folder emptied, a new run, a database of n entries built and opened.
  void BuildAnewAndOpen(int n) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    NewRun("Esc");
    Build(n);
    Open();
  }

  store::LogOpen log_open;
  store::DataFile d;
  store::IndexFile x;
};

}  // namespace store_test
