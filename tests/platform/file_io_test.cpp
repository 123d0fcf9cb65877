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

TEST(FileFault, RefusesWhatIsNotAFault) {
  for (const char* bad : {"write:0:ENOSPC", "write:2", "write:2:EPERM", "stop:2+", "read:1:EIO", "sync"})
    EXPECT_FALSE(platform::SetFileFault(bad)) << bad;
  platform::SetFileFault("");
}

}  // namespace
