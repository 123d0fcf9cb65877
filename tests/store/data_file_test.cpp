/*
 * Drives record files through the store's calls and checks the numbers returned, the raw bytes on
 * disk and the fatal report. Record 0 is the header, so data records count from 1; deleted records
 * form a chain that starts in the header and links through their first four bytes. Header changes
 * can sit in the handle until a flush or close, so these tests flush or close before they compare
 * disk bytes. A file that cannot be opened or made clears State().ok, while misuse and damage end
 * in a report whose number ExpectReport returns.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "core/platform/keyboard.h"
#include "core/platform/le_bytes.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

using store::DataFile;

class DataFileTest : public StoreFixture {};

std::vector<uint8_t> Record(int length, uint8_t fill) { return std::vector<uint8_t>(length, fill); }

TEST_F(DataFileTest, NewFileIsOneHeaderRecord) {
  DataFile f;
  store::MakeFile(f, "C:T.DAT", 26);
  ASSERT_TRUE(store::State().ok);
  EXPECT_EQ(store::RecordCount(f), 1);
  EXPECT_EQ(store::UsedRecordCount(f), 0);
  store::CloseFile(f);
  std::vector<uint8_t> want(26, 0);
  // Bytes 0 to 3 are the free head, -1 for an empty chain; the record length starts at byte 12.
  want[0] = want[1] = want[2] = want[3] = 0xFF;
  want[12] = 26;
  EXPECT_EQ(Bytes("T.DAT"), want);
}

TEST_F(DataFileTest, DeletedRecordsAreReusedLastFirstAndHeaderFollows) {
  DataFile f;
  store::MakeFile(f, "C:T.DAT", 20);
  int32_t n[3];
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> r = Record(20, static_cast<uint8_t>('a' + i));
    store::AddRec(f, n[i], r.data());
  }
  EXPECT_EQ(n[0], 1);
  EXPECT_EQ(n[1], 2);
  EXPECT_EQ(n[2], 3);
  store::DeleteRec(f, 2);
  EXPECT_EQ(store::UsedRecordCount(f), 2);
  store::DeleteRec(f, 1);
  store::FlushFile(f);
  // Header: free head 1, two free records; record 1 links to 2, record 2 ends the chain.
  std::vector<uint8_t> disk = Bytes("T.DAT");
  // Record n starts at n * 20, so offsets 20 and 40 below are the links in records 1 and 2.
  ASSERT_EQ(disk.size(), 80u);
  EXPECT_EQ(platform::le::GetI32(&disk[0]), 1);
  EXPECT_EQ(platform::le::GetI32(&disk[4]), 2);
  EXPECT_EQ(platform::le::GetI32(&disk[20]), 2);
  EXPECT_EQ(platform::le::GetI32(&disk[40]), -1);
  std::vector<uint8_t> r = Record(20, 'z');
  int32_t m;
  store::AddRec(f, m, r.data());
  EXPECT_EQ(m, 1);
  store::AddRec(f, m, r.data());
  EXPECT_EQ(m, 2);
  // The chain is used up after 1 and 2, so this add extends the file at record 4.
  store::AddRec(f, m, r.data());
  EXPECT_EQ(m, 4);
  store::CloseFile(f);

  store::OpenFile(f, "c:t.dat", 20);  // existing files match without regard to case
  ASSERT_TRUE(store::State().ok);
  EXPECT_EQ(store::RecordCount(f), 5);
  EXPECT_EQ(store::UsedRecordCount(f), 4);
  std::vector<uint8_t> back(20);
  store::GetRec(f, 3, back.data());
  EXPECT_EQ(back, Record(20, 'c'));
  store::CloseFile(f);
}

TEST_F(DataFileTest, ReservedRecordCanBeWrittenAfterALaterAdd) {
  DataFile f;
  store::MakeFile(f, "C:T.DAT", 16);
  int32_t reserved, added;
  // Reserving takes number 1 before there is data for it; the add that follows must get 2 and
  // leave record 1 to the later PutRec.
  store::ReserveRec(f, reserved);
  std::vector<uint8_t> a = Record(16, 'a'), b = Record(16, 'b');
  store::AddRec(f, added, a.data());
  EXPECT_EQ(reserved, 1);
  EXPECT_EQ(added, 2);
  store::PutRec(f, reserved, b.data());
  std::vector<uint8_t> back(16);
  store::GetRec(f, 1, back.data());
  EXPECT_EQ(back, b);
  store::GetRec(f, 2, back.data());
  EXPECT_EQ(back, a);
  store::CloseFile(f);
}

TEST_F(DataFileTest, OpenOfMissingFileOnlyClearsOk) {
  DataFile f;
  store::OpenFile(f, "C:NONE.DAT", 20);
  EXPECT_FALSE(store::State().ok);
  EXPECT_EQ(store::State().error, 2);
  // A path that climbs out of the directory gets 3, not the 2 of a missing file. Neither failure
  // may draw a report, so row 20 stays blank.
  store::OpenFile(f, "C:../X.DAT", 20);
  EXPECT_FALSE(store::State().ok);
  EXPECT_EQ(store::State().error, 3);
  EXPECT_EQ(platform::RowText(20), std::string(80, ' '));
}

TEST_F(DataFileTest, FailedMakeLeavesErrorCodeAsItWas) {
  store::State().error = 0;
  DataFile f;
  // The wildcard in the name makes the call fail. Callers must look at ok here, since error keeps
  // the value it had.
  store::MakeFile(f, "C:A*B.DAT", 20);
  EXPECT_FALSE(store::State().ok);
  EXPECT_EQ(store::State().error, 0);
}

TEST_F(DataFileTest, FatalErrorsOfDataFiles) {
  struct Case {
    const char* what;
    int want;
    void (*run)(DataFile&);
  } cases[] = {
      {"GetRec at the record count", 100,
       [](DataFile& f) {
         uint8_t buf[20];
         store::GetRec(f, store::RecordCount(f), buf);
       }},
      {"DeleteRec of record 0", store::kErrBadRecordNumber, [](DataFile& f) { store::DeleteRec(f, 0); }},
      {"DeleteRec at the record count", store::kErrBadRecordNumber,
       [](DataFile& f) { store::DeleteRec(f, store::RecordCount(f)); }},
      {"PutRec past the record count", store::kErrBadRecordNumber,
       [](DataFile& f) {
         uint8_t buf[20] = {};
         // PutRec at the count itself extends the file, so the first number it refuses is count +
         // 1, here 3.
         store::PutRec(f, store::RecordCount(f) + 1, buf);
       }},
      {"reopen with another record length", store::kErrRecordLengthDiffers,
       [](DataFile& f) {
         store::CloseFile(f);
         store::OpenFile(f, "C:T.DAT", 33);
       }},
      {"record length above 146", store::kErrRecordTooLong, [](DataFile& f) { store::MakeFile(f, "C:U.DAT", 147); }},
      {"record length below 14", store::kErrRecordTooShort, [](DataFile& f) { store::MakeFile(f, "C:U.DAT", 13); }},
  };
  for (const Case& c : cases) {
    NewRun("Esc");
    DataFile f;
    store::MakeFile(f, "C:T.DAT", 20);
    uint8_t buf[20] = {};
    int32_t n;
    store::AddRec(f, n, buf);
    EXPECT_EQ(ExpectReport([&] { c.run(f); }), c.want) << c.what;
  }
}

// A file damaged on disk ends in the fatal report naming the file.
TEST_F(DataFileTest, DamagedHeadersAndChainsAreReported) {
  struct Case {
    const char* what;
    int offset;  // byte to overwrite with a 32-bit value
    int32_t value;
    bool reserve;  // damage shows when records are reserved, not at open
  } cases[] = {
      {"free count beyond the file", 4, 40, false},
      {"free head beyond the file", 0, 9, false},
      {"free head without a count", 4, 0, false},
      {"chain that loops", 20 + 0, 3, true},  // record 1 links back to record 3
  };
  for (const Case& c : cases) {
    NewRun("Esc");
    DataFile f;
    store::MakeFile(f, "C:T.DAT", 20);
    uint8_t buf[20] = {};
    int32_t n;
    for (int i = 0; i < 4; ++i) store::AddRec(f, n, buf);
    // Freeing 1, 2 and 3 builds the chain 3, 2, 1, end, with a free count of 3. The cases break
    // the agreement of head, count, links and file size, for example with a count of 40 in a file
    // of 5 records.
    store::DeleteRec(f, 1);
    store::DeleteRec(f, 2);
    store::DeleteRec(f, 3);
    store::CloseFile(f);
    std::vector<uint8_t> disk = Bytes("T.DAT");
    platform::le::PutI32(&disk[c.offset], c.value);
    WriteBytes("T.DAT", disk);
    int err = ExpectReport([&] {
      // A looped chain still has a plausible head and count, so it passes the open. Three records
      // are free, so four reserves must run into the loop.
      store::OpenFile(f, "C:T.DAT", 20);
      if (c.reserve)
        for (int i = 0; i < 4; ++i) store::ReserveRec(f, n);
    });
    EXPECT_EQ(err, store::kErrFileDamaged) << c.what;
    EXPECT_NE(Text("KEYSTORE.ERR").find("File: C:T.DAT\r\n"), std::string::npos) << c.what;
  }
}

// Records are read through a mapping of the file; a file cut short under an
// open handle must still end in the report (read error), never in a fault.
TEST_F(DataFileTest, FileCutShortUnderAnOpenHandleIsAReadError) {
  struct Case {
    const char* what;
    bool by_make_file;  // else cut behind the store's back
  } cases[] = {{"made anew through another handle", true}, {"truncated by another program", false}};
  for (const Case& c : cases) {
    NewRun("Esc");
    DataFile f, g;
    store::MakeFile(f, "C:T.DAT", 20);
    uint8_t buf[20] = {};
    int32_t n = 0;
    // 600 records make the file 12,020 bytes long and put record 500 at offset 10,000. With 4 KiB
    // pages, cutting the file to 20 bytes leaves that offset on a mapped page past the end, where
    // a plain memory read would raise SIGBUS; in a tiny file it would share the first page and
    // read as zeros.
    for (int i = 1; i <= 600; ++i) {
      platform::le::PutI32(buf, i);
      store::AddRec(f, n, buf);
    }
    store::GetRec(f, 500, buf);
    EXPECT_EQ(platform::le::GetI32(buf), 500) << c.what;
    // A record written after the first read is read back as written.
    platform::le::PutI32(buf, 7777);
    store::PutRec(f, 500, buf);
    store::GetRec(f, 500, buf);
    EXPECT_EQ(platform::le::GetI32(buf), 7777) << c.what;
    if (c.by_make_file)
      store::MakeFile(g, "C:T.DAT", 20);
    else
      std::filesystem::resize_file(Host("T.DAT"), 20);
    EXPECT_EQ(ExpectReport([&] { store::GetRec(f, 500, buf); }), store::kErrDiskRead) << c.what;
  }
}

TEST_F(DataFileTest, SyncedFilesAreForgottenAndClosedFilesLeaveTheList) {
  DataFile a, b;
  store::MakeFile(a, "C:A.DAT", 20);
  store::MakeFile(b, "C:B.DAT", 20);
  store::FlushFile(a);
  store::FlushFile(b);
  EXPECT_EQ(store::State().flushed_fds.size(), 2u);
  store::CloseFile(b);
  // Closing b takes its descriptor off the list; otherwise the next sync would be given a number
  // that is closed or reused by another file.
  EXPECT_EQ(store::State().flushed_fds, std::vector<int>{a.file.fd()});
  store::SyncFlushed();
  EXPECT_TRUE(store::State().flushed_fds.empty());
  // Installed as the keyboard's hook, the sync runs before a blocking key read.
  store::FlushFile(a);
  store::InstallSyncHook();
  platform::ReadKey();
  platform::SetBeforeWaitHook(nullptr);
  EXPECT_TRUE(store::State().flushed_fds.empty());
  // A flushed handle made anew without CloseFile leaves the list: the sync
  // must not meet its closed descriptor (a fatal "Invalid file handle").
  store::FlushFile(a);
  store::MakeFile(a, "C:C.DAT", 20);
  EXPECT_TRUE(store::State().flushed_fds.empty());
  store::FlushFile(a);
  { DataFile dropped = std::move(a); }
  // The moved-to handle dies at the end of its block, and its descriptor must leave the list then,
  // without a CloseFile.
  EXPECT_TRUE(store::State().flushed_fds.empty());
  store::SyncFlushed();
}

}  // namespace
}  // namespace store_test
