// Index files damaged at known offsets end in the store's fatal report with
// error 1006 naming the file and page, never in a crash, a hang or a wrong
// answer.
#include <functional>
#include <vector>

#include "core/platform/le_bytes.h"
#include "core/store/change_log.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

namespace le = platform::le;

class CorruptionTest : public StoreFixture {
 protected:
  // 61 ascending keys: leaves 1 (k00..k29) and 2 (k31..k60) under root 3.
  void BuildTree() {
    store::IndexFile x;
    store::MakeIndex(x, "C:T.KNX", 3, 0);
    for (int i = 0; i <= 60; ++i) {
      int32_t r = 100 + i;
      std::string k = Key(i);
      ASSERT_TRUE(store::AddKey(x, r, k));
    }
    store::CloseIndex(x);
  }
  static std::string Key(int i) {
    return std::string{'k', static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
  }
  static size_t Page(int n) { return n * store::PageRecordLength(3); }
  static size_t Item(int page, int i) { return Page(page) + 5 + (i - 1) * 12; }

  // Damage at a known place, and the record and key of the search that meets it.
  struct Case {
    const char* what;
    size_t offset;
    int width;  // 1 or 4 bytes
    int32_t value;
    int32_t record;  // the record the report names
    const char* find;
  };
  static std::vector<Case> Cases() {
    return {
        {"item count over 60", Page(1), 1, 61, 1, "k05"},
        {"item count 0", Page(2), 1, 0, 2, "k40"},
        {"child beyond the file", Page(3) + 1, 4, 9, 3, "k05"},
        {"child just past the last page", Item(3, 1) + 4, 4, 4, 3, "k50"},
        {"inner item without a child", Item(3, 1) + 4, 4, 0, 3, "k50"},
        {"inner page whose left child is 0", Page(3) + 1, 4, 0, 3, "k05"},
        {"negative child", Item(3, 1) + 4, 4, -5, 3, "k50"},
        {"leaf with a child", Item(1, 3) + 4, 4, 2, 1, "k05"},
        {"child that loops to the root", Item(3, 1) + 4, 4, 3, 3, "k50"},
        {"root beyond the file", 8, 4, 4, 0, nullptr},
    };
  }

  // Opening the index and looking for c's key ends in the fatal report of
  // c's damaged page; the report's text is returned.
  std::string ExpectDamagedPageReported(const Case& c) {
    store::IndexFile x;
    int err = ExpectReport([&] {
      store::OpenIndex(x, "C:T.KNX", 3, 0);
      int32_t r = 0;
      std::string k = c.find;
      store::FindKey(x, r, k);
    });
    EXPECT_EQ(err, store::kErrFileDamaged) << c.what;
    std::string report = Text("KEYSTORE.ERR");
    EXPECT_NE(report.find("File: C:T.KNX\r\nRecord: " + std::to_string(c.record) + "\r\n"), std::string::npos)
        << c.what << "\n"
        << report;
    return report;
  }
};

TEST_F(CorruptionTest, DamagedPagesEndInTheReport) {
  for (const Case& c : Cases()) {
    NewRun("Esc");
    BuildTree();
    std::vector<uint8_t> disk = Bytes("T.KNX");
    if (c.width == 1)
      disk[c.offset] = static_cast<uint8_t>(c.value);
    else
      le::PutI32(&disk[c.offset], c.value);
    WriteBytes("T.KNX", disk);
    std::string report = ExpectDamagedPageReported(c);
    EXPECT_NE(report.find("Error 1006: File is damaged\r\n"), std::string::npos) << c.what;
  }
}

// A page the change log holds (committed, not yet written in place) is
// judged as one read from the file: the same damage ends in the same report.
TEST_F(CorruptionTest, DamagedPagesHeldByTheChangeLogEndInTheReport) {
  for (const Case& c : Cases()) {
    if (c.record == 0) continue;  // the header is written anew by every change
    NewRun("Esc");
    BuildTree();
    std::vector<uint8_t> disk = Bytes("T.KNX");
    const size_t page = static_cast<size_t>(store::PageRecordLength(3));
    ASSERT_TRUE(store::OpenChangeLog("C:T.QJL").opened);
    store::IndexFile held;
    store::OpenIndex(held, "C:T.KNX", 3, 0);
    const int32_t n = static_cast<int32_t>(c.offset / page);
    std::vector<uint8_t> record(disk.begin() + static_cast<std::ptrdiff_t>(n * page),
                                disk.begin() + static_cast<std::ptrdiff_t>((n + 1) * page));
    if (c.width == 1)
      record[c.offset % page] = static_cast<uint8_t>(c.value);
    else
      le::PutI32(&record[c.offset % page], c.value);
    {
      store::ChangeScope change;
      store::PutRec(held.data, n, record.data());
    }
    store::CloseIndex(held);
    ASSERT_EQ(Bytes("T.KNX"), disk) << c.what << ": the file itself is whole";
    ExpectDamagedPageReported(c);
  }
}

// A leaf other than the root with fewer items than a page may hold: taking
// one more away must not repair it with slots it never had.
TEST_F(CorruptionTest, UnderfullPageIsDamageWhenItUnderflows) {
  BuildTree();
  std::vector<uint8_t> disk = Bytes("T.KNX");
  disk[Page(1)] = 10;  // leaf 1 now holds k00..k09
  WriteBytes("T.KNX", disk);
  store::IndexFile x;
  int err = ExpectReport([&] {
    store::OpenIndex(x, "C:T.KNX", 3, 0);
    int32_t r = 0;
    std::string k = Key(5);
    store::DeleteKey(x, r, k);
  });
  EXPECT_EQ(err, store::kErrFileDamaged);
  EXPECT_NE(Text("KEYSTORE.ERR").find("File: C:T.KNX\r\nRecord: 1\r\n"), std::string::npos);
}

TEST_F(CorruptionTest, KeyLengthByteAboveKIsCut) {
  BuildTree();
  std::vector<uint8_t> disk = Bytes("T.KNX");
  disk[Item(1, 1) + 8] = 200;
  WriteBytes("T.KNX", disk);
  store::IndexFile x;
  store::OpenIndex(x, "C:T.KNX", 3, 0);
  int32_t r = 0;
  std::string k;
  ASSERT_TRUE(store::NextKey(x, r, k));
  EXPECT_EQ(k, "k00");
  EXPECT_EQ(r, 100);
  store::CloseIndex(x);
}

}  // namespace
}  // namespace store_test
