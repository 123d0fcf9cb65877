/*
 * Pins the table of a database's files row by row, in order, and checks the names built from it,
 * so a moved row fails just as a changed value does.
 */
#include "core/catalog/database_files.h"

#include <gtest/gtest.h>

namespace catalog {
namespace {

TEST(DatabaseFiles, TheFourteenFiles) {
  struct Expected {
    const char* extension;
    FileGroup group;
    FileKind kind;
    int length;
  };
  using G = FileGroup;
  using K = FileKind;
  const Expected expected[] = {
      {".CIT", G::kCitations, K::kData, 146},
      {".CKX", G::kCitations, K::kDuplicatesIndex, 2},
      {".CAX", G::kCitations, K::kDuplicatesIndex, 2},
      {".AU", G::kAuthors, K::kData, 33},
      {".ACX", G::kAuthors, K::kUniqueIndex, 2},
      {".ANX", G::kAuthors, K::kUniqueIndex, 25},
      {".Key", G::kKeywords, K::kData, 26},
      {".KCX", G::kKeywords, K::kUniqueIndex, 2},
      {".KNX", G::kKeywords, K::kUniqueIndex, 18},
      {".Jnl", G::kJournals, K::kData, 69},
      {".JCX", G::kJournals, K::kUniqueIndex, 2},
      {".JNX", G::kJournals, K::kUniqueIndex, 20},
      {".Sbj", G::kSubjects, K::kData, 46},
      {".SNX", G::kSubjects, K::kUniqueIndex, 15},
  };
  // ASSERT stops the test here, because the loop runs to the size of kDatabaseFiles and would read
  // past the end of a shorter expected array.
  ASSERT_EQ(std::size(expected), kDatabaseFiles.size());
  for (size_t i = 0; i < kDatabaseFiles.size(); ++i) {
    const DatabaseFileEntry& entry = kDatabaseFiles[i];
    SCOPED_TRACE(expected[i].extension);
    EXPECT_EQ(entry.extension, expected[i].extension);
    EXPECT_EQ(entry.group, expected[i].group);
    EXPECT_EQ(entry.kind, expected[i].kind);
    EXPECT_EQ(entry.length, expected[i].length);
    // The flag is 1 for .CKX and .CAX alone; data files give 0 just as the unique indexes do.
    EXPECT_EQ(DuplicatesFlag(entry), expected[i].kind == K::kDuplicatesIndex ? 1 : 0);
    // Comparing addresses makes the lookup return the table's own element for this row; an equal
    // copy or a neighbouring row fails.
    EXPECT_EQ(&FileEntry(entry.file), &entry);
  }
}

TEST(DatabaseFiles, FileNames) {
  DatabaseListRecord db;
  db.name = "MYDB";
  db.drive = "C";
  EXPECT_EQ(DatabaseFileName(db, DatabaseFile::kCit), "C:MYDB.CIT");
  EXPECT_EQ(DatabaseFileName(db, DatabaseFile::kKey), "C:MYDB.Key");
  EXPECT_EQ(DatabaseFileName(db, DatabaseFile::kSnx), "C:MYDB.SNX");
  // This overload takes the extension as text, so it also names files outside the table.
  EXPECT_EQ(DatabaseFileName("A", "REFS", ".new"), "A:REFS.new");
}

}  // namespace
}  // namespace catalog
