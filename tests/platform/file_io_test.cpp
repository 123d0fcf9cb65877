#include "core/platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Which of five writes and five syncs of a real file succeed under a fault
// setting, and the errno of the failed ones.
struct Outcome {
  std::vector<int> writes, syncs;  // 0 for a success, else errno
};

Outcome RunFive(const std::string& fault) {
  char path[] = "/tmp/quill-file-io-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(platform::SetFileFault(fault)) << fault;
  Outcome o;
  for (int i = 0; i < 5; ++i) {
    errno = 0;
    o.writes.push_back(platform::WriteAt(fd, "abcd", 4, i * 4) ? 0 : errno);
  }
  for (int i = 0; i < 5; ++i) {
    errno = 0;
    o.syncs.push_back(platform::SyncData(fd) ? 0 : errno);
  }
  platform::SetFileFault("");
  close(fd);
  unlink(path);
  return o;
}

TEST(FileFault, FailsOnceOrFromThereOn) {
  struct Case {
    const char* fault;
    std::vector<int> writes, syncs;
  } cases[] = {
      {"", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"write:2:ENOSPC", {0, ENOSPC, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"write:2+:ENOSPC", {0, ENOSPC, ENOSPC, ENOSPC, ENOSPC}, {0, 0, 0, 0, 0}},
      {"sync:4:EIO", {0, 0, 0, 0, 0}, {0, 0, 0, EIO, 0}},
      {"sync:4+:ENOSPC", {0, 0, 0, 0, 0}, {0, 0, 0, ENOSPC, ENOSPC}},
  };
  for (const Case& c : cases) {
    Outcome o = RunFive(c.fault);
    EXPECT_EQ(o.writes, c.writes) << c.fault;
    EXPECT_EQ(o.syncs, c.syncs) << c.fault;
  }
}

// A run of buffers is one write: put in order (more buffers than one system
// call takes), and a stop there leaves the first half of its bytes.
TEST(FileFault, ARunOfBuffersIsOneWrite) {
  char path[] = "/tmp/quill-file-io-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::vector<std::string> parts;
  std::string whole;
  for (int i = 0; i < 2500; ++i) {
    parts.push_back(std::string(1 + i % 7, static_cast<char>('a' + i % 26)));
    whole += parts.back();
  }
  std::vector<iovec> run;
  for (std::string& p : parts) run.push_back(iovec{p.data(), p.size()});
  for (std::string fault : {"", "stop:1"}) {
    ASSERT_EQ(ftruncate(fd, 0), 0);
    ASSERT_TRUE(platform::SetFileFault(fault));
    bool stopped = false;
    try {
      EXPECT_TRUE(platform::WriteRunAt(fd, run.data(), static_cast<int>(run.size()), 3)) << fault;
    } catch (const platform::FaultStop&) {
      stopped = true;
    }
    EXPECT_EQ(stopped, !fault.empty());
    EXPECT_EQ(platform::IoCounts().writes, 1) << fault;
    std::string expected = std::string(3, '\0') + (stopped ? whole.substr(0, whole.size() / 2) : whole);
    std::string got(expected.size() + 8, 'x');
    ssize_t n = pread(fd, got.data(), got.size(), 0);
    ASSERT_GE(n, 0);
    got.resize(static_cast<size_t>(n));
    EXPECT_EQ(got, expected) << fault;
  }
  platform::SetFileFault("");
  close(fd);
  unlink(path);
}

TEST(FileFault, RefusesWhatIsNotAFault) {
  for (const char* bad : {"write:0:ENOSPC", "write:2", "write:2:EPERM", "stop:2+", "read:1:EIO", "sync"})
    EXPECT_FALSE(platform::SetFileFault(bad)) << bad;
  platform::SetFileFault("");
}

}  // namespace
