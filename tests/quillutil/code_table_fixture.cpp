/*
 * Prepares and inspects the test database around a scripted run of the utilities. Rows go straight
 * into a table's data file and its name and code indexes, without the tools' own screens, so a
 * test starts from known entries. The order matters: adding rows needs the files open, a run
 * closes them first, and the author records are then read back from the raw bytes of the file.
 */
#include "tests/quillutil/code_table_fixture.h"

#include "core/catalog/keys.h"
#include "core/screen/windows.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "quillutil/quillutil.h"

namespace code_table_test {

void AddRows(testing_support::TestDatabase& db, Table table, const std::vector<Row>& rows) {
  catalog::FileGroups& f = db.groups();
  store::DataFile& data = table == Table::kAuthors ? f.au : table == Table::kJournals ? f.jnl : f.key;
  store::IndexFile& names = table == Table::kAuthors ? f.anx : table == Table::kJournals ? f.jnx : f.knx;
  store::IndexFile& codes = table == Table::kAuthors ? f.acx : table == Table::kJournals ? f.jcx : f.kcx;
  for (const Row& r : rows) {
    // One buffer serves all three record layouts, so it has to be as long as the longest of them.
    std::vector<uint8_t> buf(catalog::kCitationRecordLength, 0);
    int16_t code = catalog::NewCode(store::RecordCount(data));
    if (table == Table::kAuthors) {
      catalog::AuthorRecord a;
      a.status = r.status, a.code = code, a.name = r.name;
      a.Store(buf.data());
    } else if (table == Table::kJournals) {
      catalog::JournalRecord j;
      j.status = r.status, j.code = code, j.abbreviation = r.name, j.full_name = r.full_name;
      j.Store(buf.data());
    } else {
      catalog::KeyRecord k;
      k.status = r.status, k.code = code, k.phrase = r.name;
      k.Store(buf.data());
    }
    int32_t n = 0;
    store::AddRec(data, n, buf.data());
    // The record is really added and then deleted, so it takes a record number and a code but gets
    // no keys.
    if (r.deleted) {
      store::DeleteRec(data, n);
      continue;
    }
    std::string name_key = catalog::NameKey(r.name).str();
    store::AddKey(names, n, name_key);
    std::string code_key = catalog::CodeKey(code).str();
    store::AddKey(codes, n, code_key);
  }
}

std::vector<catalog::AuthorRecord> Authors(testing_support::TestDatabase& db) {
  std::vector<uint8_t> bytes = db.session.ReadFile("TEST.AU");
  std::vector<catalog::AuthorRecord> out;
  // Starts one record length in, since record 0 is the file's header; a file of three record
  // lengths yields two authors, and a header alone yields none.
  for (size_t off = catalog::kAuthorRecordLength; off + catalog::kAuthorRecordLength <= bytes.size();
       off += catalog::kAuthorRecordLength) {
    catalog::AuthorRecord a;
    a.Load(bytes.data() + off);
    out.push_back(a);
  }
  return out;
}

void Util(testing_support::TestDatabase& db, const std::string& keys) {
  db.CloseAll();
  db.session.Run(quillutil::Main, "\"1\" Enter " + keys);
}

bool HasMessage(const testing_support::Session& s, const std::string& message) {
  for (const std::string& line : screen::SplitLines(message, 10, 255))
    if (!s.ScreenContains(line)) return false;
  return true;
}

}  // namespace code_table_test
