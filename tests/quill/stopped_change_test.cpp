// The reading commands after an import stopped midway (the fault setting's
// stop, standing in for a killed program): whatever the stop left in the
// change log, search, export and check see the database either as before
// the import or with its change complete, never a mixture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/file_io.h"
#include "quill/quill.h"
#include "tests/quill/quill_support.h"
#include "tests/support/session.h"

namespace {

using testing_support::QuillRun;
using testing_support::RunQuill;
using testing_support::Session;

namespace fs = std::filesystem;

const char kRis[] =
    "TY  - JOUR\r\nAU  - Quint, Anna B\r\nTI  - Stopped while filed\r\nJO  - J Test\r\nPY  - 2011\r\n"
    "VL  - 4\r\nSP  - 10\r\nEP  - 19\r\nER  - \r\n";

// Runs quill with the fault setting; true when the fault stopped it.
bool StoppedImport(const Session& s, const std::string& fault) {
  setenv("QUILL_FAULT", fault.c_str(), 1);
  setenv("QUILL_NOSYNC", "1", 1);
  std::vector<std::string> all = {"quill", "-C", s.dir(), "import", "sample", s.Path("one.ris")};
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  bool stopped = false;
  try {
    quill::Main(static_cast<int>(argv.size()), argv.data());
  } catch (const platform::FaultStop&) {
    stopped = true;
  }
  unsetenv("QUILL_FAULT");
  unsetenv("QUILL_NOSYNC");
  return stopped;
}

void CopyFolder(const std::string& from, const std::string& to) {
  for (const fs::directory_entry& e : fs::directory_iterator(to)) fs::remove_all(e.path());
  for (const fs::directory_entry& e : fs::directory_iterator(from))
    fs::copy(e.path(), fs::path(to) / e.path().filename(), fs::copy_options::recursive);
}

// The sample database with the RIS file to import: `before` and `after` are
// its export without and with the import, `saved` the folder before it.
class QuillStoppedChange : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunQuill(s.dir(), {"new", "sample"}).code, 0);
    ASSERT_EQ(RunQuill(s.dir(), {"import", "sample", std::string(QUILL_SOURCE_DIR) + "/data/sample.medline"}).code, 0);
    s.WriteFile("one.ris", std::vector<uint8_t>(kRis, kRis + sizeof kRis - 1));
    before = RunQuill(s.dir(), json).out;
    CopyFolder(s.dir(), saved.dir());
    ASSERT_FALSE(StoppedImport(s, "stop:1000000"));
    after = RunQuill(s.dir(), json).out;
  }

  // Stops the import at write 1, 2, ... of the saved folder, calling
  // after_stop(what) after each, until the import runs to its end.
  void ForEachStop(const std::function<void(const std::string& what)>& after_stop) {
    for (int n = 1;; ++n) {
      ASSERT_LT(n, 500) << "the import never ran to its end";
      CopyFolder(saved.dir(), s.dir());
      if (!StoppedImport(s, "stop:" + std::to_string(n))) break;
      after_stop("stopped at write " + std::to_string(n));
    }
  }

  Session s{false};
  Session saved{false};
  const std::vector<std::string> json = {"export", "sample", "--format", "json"};
  std::string before, after;
};

TEST_F(QuillStoppedChange, ReadingCommandsSeeTheDatabaseWholeAfterAStop) {
  ASSERT_NE(before, after);
  int completed = 0;
  ForEachStop([&](const std::string& what) {
    QuillRun search = RunQuill(s.dir(), {"search", "sample", "--author", "quint ab"});
    bool replayed = search.err.find("completed") != std::string::npos;
    completed += replayed;
    QuillRun exported = RunQuill(s.dir(), json);
    EXPECT_TRUE(exported.out == before || exported.out == after) << what << "\n" << exported.out;
    if (replayed) {
      EXPECT_EQ(exported.out, after) << what;
      EXPECT_EQ(search.code, 0) << what << "\n" << search.err;
    }
    QuillRun check = RunQuill(s.dir(), {"check", "sample"});
    EXPECT_EQ(check.code, 0) << what << "\n" << check.out << check.err;
  });
  EXPECT_GT(completed, 0) << "no stop left a change log to complete";
}

// A rebuild of the indexes after a stop first completes what the change log
// holds: the indexes are made from the files as the change left them whole,
// never from a mixture that the log would later write over.
TEST_F(QuillStoppedChange, RebuildingTheIndexesAfterAStopKeepsTheDatabaseWhole) {
  int replayed = 0;
  ForEachStop([&](const std::string& what) {
    QuillRun rebuilt = RunQuill(s.dir(), {"check", "sample", "--rebuild-indexes"});
    EXPECT_EQ(rebuilt.code, 0) << what << "\n" << rebuilt.out << rebuilt.err;
    replayed += rebuilt.out.find("replayed 1 change") != std::string::npos;
    QuillRun check = RunQuill(s.dir(), {"check", "sample"});
    EXPECT_EQ(check.code, 0) << what << "\n" << check.out << check.err;
    EXPECT_EQ(check.err.find("change log"), std::string::npos) << what << "\n" << check.err;
    QuillRun exported = RunQuill(s.dir(), json);
    EXPECT_TRUE(exported.out == before || exported.out == after) << what << "\n" << exported.out;
  });
  EXPECT_GT(replayed, 0) << "no stop left a change log to complete";
}

}  // namespace
