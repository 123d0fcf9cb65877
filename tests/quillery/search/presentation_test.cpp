// The output of a presentation against a database made on disk: citations
// loaded with their chains, rendered through a picked format and written to
// the printer sink and to Search.Bib.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalog/database.h"
#include "core/catalog/database_files.h"
#include "core/catalog/keys.h"
#include "core/catalog/record_layouts.h"
#include "core/exchange/citation_output.h"
#include "core/platform/printer.h"
#include "core/screen/attributes.h"
#include "core/screen/screen_state.h"
#include "core/screen/windows.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"
#include "core/store/store_state.h"
#include "quillery/search/format_generator.h"
#include "tests/support/session.h"

namespace {

using testing_support::Session;

// Builds a small database on disk, loads citations from it and checks the text that a presentation
// writes to the printer and to Search.Bib. A test sets up files in a Session, which runs one of
// the Run functions under a key script, and then reads back what was written. The helpers share
// the open files in catalog::Db(), so a run resets the store and the catalog and allocates the
// page stack before OpenAll, and calls CloseAll before it releases the stack. The loading test
// hands its citation over in a global.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

catalog::DatabaseListRecord TestDatabase() {
  catalog::DatabaseListRecord db;
  db.name = "OUT";
  db.drive = "C";
  return db;
}

// The files of a group must be made before they are opened here. CloseAll closes the same seven
// files, so a file added to one list belongs in the other too.
void OpenAll(const catalog::DatabaseListRecord& db) {
  catalog::FileGroups& f = catalog::Db().files;
  for (catalog::FileGroup g : {catalog::FileGroup::kCitations, catalog::FileGroup::kAuthors,
                               catalog::FileGroup::kKeywords, catalog::FileGroup::kJournals})
    catalog::MakeGroupFiles(db, g);
  auto name = [&](catalog::DatabaseFile file) { return catalog::DatabaseFileName(db, file); };
  using F = catalog::DatabaseFile;
  store::OpenFile(f.cit, name(F::kCit), catalog::kCitationRecordLength);
  store::OpenFile(f.au, name(F::kAu), catalog::kAuthorRecordLength);
  store::OpenFile(f.jnl, name(F::kJnl), catalog::kJournalRecordLength);
  store::OpenFile(f.key, name(F::kKey), catalog::kKeyRecordLength);
  store::OpenIndex(f.acx, name(F::kAcx), catalog::kCodeKeyLength, 0);
  store::OpenIndex(f.jcx, name(F::kJcx), catalog::kCodeKeyLength, 0);
  store::OpenIndex(f.kcx, name(F::kKcx), catalog::kCodeKeyLength, 0);
}

void CloseAll() {
  catalog::FileGroups& f = catalog::Db().files;
  for (store::DataFile* d : {&f.cit, &f.au, &f.jnl, &f.key}) store::CloseFile(*d);
  for (store::IndexFile* i : {&f.acx, &f.jcx, &f.kcx}) store::CloseIndex(*i);
}

template <typename Record, int Length>
int16_t AddCodeEntry(store::DataFile& data, store::IndexFile& index, Record r) {
  // The code comes from the record count before the new record is added, so this must stay ahead
  // of AddRec.
  int16_t code = catalog::NewCode(store::RecordCount(data));
  r.status = catalog::kStatusActive;
  r.code = code;
  uint8_t buf[Length] = {};
  r.Store(buf);
  int32_t n = 0;
  store::AddRec(data, n, buf);
  std::string key = catalog::CodeKey(code).str();
  // The index maps the code's key to the record number that AddRec put in n; without this entry
  // the data record could not be found by its code.
  store::AddKey(index, n, key);
  return code;
}

int16_t AddAuthor(const char* name) {
  catalog::AuthorRecord r;
  r.name = name;
  return AddCodeEntry<catalog::AuthorRecord, catalog::kAuthorRecordLength>(catalog::Db().files.au,
                                                                           catalog::Db().files.acx, r);
}

int32_t AddCitRecord(const uint8_t* buf) {
  int32_t n = 0;
  store::AddRec(catalog::Db().files.cit, n, buf);
  return n;
}

// Sets the back link but leaves next_link at its default, because the number of the following
// record is not known until that one is added. PutContinuationNext fills it in afterwards.
int32_t AddContinuation(uint8_t kind, int32_t back, const char* text) {
  catalog::ContinuationRecord r;
  r.kind = kind;
  r.back_link = back;
  r.text = text;
  uint8_t buf[catalog::kCitationRecordLength] = {};
  r.Store(buf);
  return AddCitRecord(buf);
}

// Loads the whole record and stores it into the same buffer, so the kind, the back link and the
// text survive the change of the one link.
void PutContinuationNext(int32_t n, int32_t next) {
  uint8_t buf[catalog::kCitationRecordLength];
  store::GetRec(catalog::Db().files.cit, n, buf);
  catalog::ContinuationRecord r;
  r.Load(buf);
  r.next_link = next;
  r.Store(buf);
  store::PutRec(catalog::Db().files.cit, n, buf);
}

// Two citations: the first with every chain, the second bare and with a
// journal code that is in no table.
std::vector<int32_t> FillDatabase() {
  catalog::FileGroups& f = catalog::Db().files;
  int16_t smith = AddAuthor("Smith"), jones = AddAuthor("Jones"), brown = AddAuthor("Brown");
  catalog::JournalRecord j;
  j.abbreviation = "JBC";
  int16_t jbc = AddCodeEntry<catalog::JournalRecord, catalog::kJournalRecordLength>(f.jnl, f.jcx, j);
  catalog::KeyRecord ka, kb;
  ka.phrase = "A";
  kb.phrase = "B";
  int16_t a = AddCodeEntry<catalog::KeyRecord, catalog::kKeyRecordLength>(f.key, f.kcx, ka);
  int16_t b = AddCodeEntry<catalog::KeyRecord, catalog::kKeyRecordLength>(f.key, f.kcx, kb);

  uint8_t buf[catalog::kCitationRecordLength] = {};
  catalog::CitationRecord first;
  first.Store(buf);
  // The main record is first added blank to obtain its number, which the continuation records need
  // as their back link. Its real content replaces the blank one once the chains exist.
  int32_t main = AddCitRecord(buf);
  int32_t t2 = AddContinuation(catalog::kKindTitleContinuation, main, "beta");
  int32_t t3 = AddContinuation(catalog::kKindTitleContinuation, t2, "gamma");
  PutContinuationNext(t2, t3);
  // The blank at the end of "n1 " belongs to the text: the two notes records come out joined as
  // "n1 n2".
  int32_t n1 = AddContinuation(catalog::kKindNotes, main, "n1 ");
  int32_t n2 = AddContinuation(catalog::kKindNotes, n1, "n2");
  PutContinuationNext(n1, n2);
  catalog::OtherAuthorsRecord other;
  other.main_record = main;
  // Brown sits in slot 3 with the slots before it left unset; the expected list still reads
  // "Smith,Jones,Brown", with no trace of the gap.
  other.authors.codes[3] = brown;
  uint8_t obuf[catalog::kCitationRecordLength] = {};
  other.Store(obuf);
  int32_t others = AddCitRecord(obuf);

  first.title = "Alpha   ";
  first.first_title_continuation = t2;
  first.author1 = smith;
  first.author2 = jones;
  first.other_authors = others;
  first.journal = jbc;
  first.volume = "12";
  first.first_page = 100;
  first.last_page = 105;
  first.year = 1990;
  first.first_notes = n1;
  // The 0 between the two codes is an empty slot, which the output passes over: "A;B;".
  first.keywords = {a, 0, b, 0, 0, 0};
  first.Store(buf);
  store::PutRec(f.cit, main, buf);

  catalog::CitationRecord second;
  second.title = "Lone title";
  second.author1 = smith;
  second.journal = 99;
  second.Store(buf);
  int32_t lone = AddCitRecord(buf);
  return {main, lone};
}

// Returns the next free citation number: it starts at 9 and two citations are written, so the
// result is 11.
int RunPresentation() {
  screen::ResetAttributes();
  screen::ResetScreen();
  screen::InitWindows(7, true);
  store::ResetStore();
  catalog::ResetDatabase();
  store::AllocatePageStack();
  OpenAll(TestDatabase());
  std::vector<int32_t> records = FillDatabase();

  search::FormatDefinition format;
  // Takes its keys from the script given to Session::Run, which is why the screen and the windows
  // are set up first.
  search::ChooseFormat(&format);
  auto bib = search::OpenSearchBib();
  search::PrinterTextSink printer;
  search::CitationOutput out;
  out.numbered = true;
  out.next_number = 9;
  // The output holds plain pointers to the two sinks; both stay owned by this function and must
  // outlive OutputPresentation.
  out.printer = &printer;
  out.file = bib.get();
  search::OutputPresentation(out, format, records);
  EXPECT_FALSE(bib->ok());  // closed by the presentation
  platform::ClosePrinter();
  CloseAll();
  store::ReleasePageStack();
  return out.next_number;
}

// Global because the function given to Session::Run hands back just an int, while the test needs
// the loaded citation after the run.
catalog::Citation g_loaded;

// A notes chain whose record links back to itself with an empty text.
int RunLoopingNotes() {
  store::ResetStore();
  catalog::ResetDatabase();
  store::AllocatePageStack();
  OpenAll(TestDatabase());
  uint8_t buf[catalog::kCitationRecordLength] = {};
  catalog::CitationRecord main;
  main.Store(buf);
  int32_t n = AddCitRecord(buf);
  int32_t notes = AddContinuation(catalog::kKindNotes, n, "");
  // The record names itself as its successor. As its text is empty, a loader that stopped only
  // when its notes buffer was full would go round forever.
  PutContinuationNext(notes, notes);
  main.first_notes = notes;
  main.title = "T";
  main.Store(buf);
  store::PutRec(catalog::Db().files.cit, n, buf);
  catalog::LoadCitation(catalog::DatabaseCitationFiles(), n, g_loaded);
  CloseAll();
  store::ReleasePageStack();
  return 0;
}

TEST(Presentation, LoopingNotesChainEnds) {
  Session s;
  // That the run returns at all is the main check. The flag below is still set, since the citation
  // has a notes link, but the notes hold nothing before their end mark.
  EXPECT_EQ(s.Run(RunLoopingNotes, ""), 0);
  EXPECT_TRUE(g_loaded.notes_flag);
  EXPECT_EQ(g_loaded.notes.bytes[0], catalog::kNotesEnd);
  EXPECT_EQ(g_loaded.title.lines[0], "T");
}

TEST(Presentation, WritesTheDatabaseCitationsThroughThePickedFormat) {
  Session s;
  s.WriteFile("Default.FMT", Bytes(DosLines({"Year", "", ""})));
  // A field name is followed by the text before and after the field; Au has a third text between
  // these, the separator of the names.
  s.WriteFile("mine.FMT", Bytes(DosLines({"Au",  "",  ",",   ".",   "Title", " ",       ".",   "Jrnl", " ", "",
                                          "Vol", " ", "",    "PgB", ":",     "",        "PgE", "-",    "",  "Year",
                                          " ",   ".", "Key", " [",  ";",     "Comment", " {",  "}"})));
  s.WriteFile("Search.Bib", Bytes("old\r\n"));
  // Default.FMT would give the year alone, so the expected text also shows that the keys picked
  // mine.FMT.
  int rc = s.Run(RunPresentation, "Down Enter");
  ASSERT_FALSE(s.script_ended()) << s.Dump();
  EXPECT_EQ(rc, 11);

  // This line is 75 characters long. The printer's first 70 end with "{n1", and the remaining "
  // n2} " keeps its leading blank behind the indent of two.
  std::string first = "9. Smith,Jones,Brown. Alpha beta gamma. JBC 12:100-105 1990. [A;B; {n1 n2} ";
  std::string second = "10. Smith. Lone title.  [ ";
  // The file gets both citations unwrapped, after the line it already held.
  EXPECT_EQ(s.ReadFile("Search.Bib"), Bytes("old\r\n" + first + "\r\r\n\r\r\n" + second + "\r\r\n\r\r\n"));
  // The first is cut at the space at 70 and goes on indented by N - 1 = 2.
  EXPECT_EQ(s.ReadFile("PRINTER.OUT"), Bytes(first.substr(0, 70) + "\r\n" + "  " + first.substr(70) + "\r\n" +
                                             "\r\r\n" + second + "\r\n" + "\r\r\n" + "\f\r\n"));
}

}  // namespace
