/*
 * Stores a citation as a main record plus chains of continuation records in the same file, and
 * keeps the code indexes and the subject's linked list in agreement with it. Each continuation
 * carries its kind and a link back to the record before it; writing and freeing check both, while
 * loading follows the forward links alone. Saving writes the chains first, because the main record
 * holds their first links, and leaves the code indexes and the subject list to separate calls.
 * Deleting covers all of these, or queues the index removals for one sorted batch.
 */
#include "core/catalog/citation_storage.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/catalog/database.h"
#include "core/catalog/journal_index.h"
#include "core/catalog/keys.h"
#include "core/catalog/side_store.h"
#include "core/catalog/word_index.h"
#include "core/platform/le_bytes.h"
#include "core/platform/pstring.h"

namespace catalog {

namespace {

namespace le = platform::le;
namespace co = continuation_offset;

using RecordBytes = std::array<uint8_t, kCitationRecordLength>;

// With a record count of 5 the accepted numbers are 1 to 4: 0 stands for no link, and the count
// itself is already past the end.
bool InFile(const store::DataFile& file, int32_t n) { return n > 0 && n < store::RecordCount(file); }

// Reads record n into buf when it is a record of the kind that links back to
// `back`; false (and nothing read that matters) otherwise. A chain is only
// reused, extended or freed through records that pass this test, so a damaged
// link never makes us overwrite or free a record of another citation.
bool ReadChainRecord(const CitationFiles& files, int32_t n, uint8_t kind, int32_t back, RecordBytes& buf) {
  if (!InFile(*files.citations, n)) return false;
  store::GetRec(*files.citations, n, buf.data());
  return buf[co::kKind] == kind && le::GetI32(buf.data() + co::kBackLink) == back;
}

// A new continuation record: every byte 0 but kind, back link and text.
RecordBytes NewContinuation(uint8_t kind, int32_t back, std::string_view text) {
  // The zero fill also makes the next link 0, so the new record ends its chain until the caller
  // sets one.
  RecordBytes buf{};
  buf[co::kKind] = kind;
  le::PutI32(buf.data() + co::kBackLink, back);
  platform::PString<kTitleLineMax> t(text);
  t.Store(buf.data() + co::kText);
  return buf;
}

// Sets the text of a record read from disk; the bytes after the new text keep
// what they held, as a string assignment leaves them.
void SetText(RecordBytes& buf, std::string_view text) {
  platform::PString<kTitleLineMax> t;
  t.Load(buf.data() + co::kText);
  t = text;
  t.Store(buf.data() + co::kText);
}

// Frees the chain of `kind` starting at `first`, whose first record links
// back to `back`, at most `max_records` records.
void FreeChain(const CitationFiles& files, int32_t first, uint8_t kind, int32_t back, int max_records) {
  RecordBytes buf;
  for (int i = 0; i < max_records && first != 0; ++i) {
    if (!ReadChainRecord(files, first, kind, back, buf)) return;
    // The next link is taken out before the record is deleted, and the deleted number becomes the
    // back link the following record must show. In a chain 7, 9 owned by record 4, record 7 must
    // point back to 4 and 9 back to 7; the first mismatch ends the freeing and leaves the rest as
    // it is.
    int32_t next = le::GetI32(buf.data() + co::kNextLink);
    store::DeleteRec(*files.citations, first);
    back = first;
    first = next;
  }
}

void WriteTitleContinuations(const CitationFiles& files, int32_t n, CitationRecord& record, const TitleLines& title) {
  std::string_view line2 = title.lines[1].view();
  std::string_view line3 = title.lines[2].view();
  store::DataFile& cit = *files.citations;

  if (line2.empty()) {
    FreeChain(files, record.first_title_continuation, kKindTitleContinuation, n, kMaxTitleContinuations);
    record.first_title_continuation = 0;
    return;
  }

  RecordBytes second;
  int32_t r2 = record.first_title_continuation;
  // A link that fails the check is treated like no link: a new record is reserved and the one it
  // pointed at is left alone.
  if (r2 == 0 || !ReadChainRecord(files, r2, kKindTitleContinuation, n, second)) {
    second = NewContinuation(kKindTitleContinuation, n, line2);
    store::ReserveRec(cit, r2);
    record.first_title_continuation = r2;
    if (!line3.empty()) {
      RecordBytes third = NewContinuation(kKindTitleContinuation, r2, line3);
      int32_t r3 = 0;
      store::AddRec(cit, r3, third.data());
      le::PutI32(second.data() + co::kNextLink, r3);
    }
    store::PutRec(cit, r2, second.data());
    return;
  }

  SetText(second, line2);
  int32_t r3 = le::GetI32(second.data() + co::kNextLink);
  if (!line3.empty()) {
    RecordBytes third;
    if (r3 > 0 && ReadChainRecord(files, r3, kKindTitleContinuation, r2, third)) {
      SetText(third, line3);
      store::PutRec(cit, r3, third.data());
    } else {
      third = NewContinuation(kKindTitleContinuation, r2, line3);
      store::AddRec(cit, r3, third.data());
      le::PutI32(second.data() + co::kNextLink, r3);
    }
  } else {
    FreeChain(files, r3, kKindTitleContinuation, r2, 1);
    le::PutI32(second.data() + co::kNextLink, 0);
  }
  store::PutRec(cit, r2, second.data());
}

// Keeps at most one other-authors record for the citation. The caller's list is packed in place,
// and the link is changed only in memory, so the main record has to be written after this.
void WriteOtherAuthors(const CitationFiles& files, int32_t n, CitationRecord& record, OtherAuthors& authors) {
  store::DataFile& cit = *files.citations;
  PackOtherAuthors(authors);
  RecordBytes buf;
  bool have = record.other_authors != 0 && ReadChainRecord(files, record.other_authors, kKindOtherAuthors, n, buf);
  // After packing, the first slot alone tells whether an author is left, and an empty list gives
  // its record back.
  if (authors.codes[0] <= 0) {
    if (have) store::DeleteRec(cit, record.other_authors);
    record.other_authors = 0;
    return;
  }
  if (!have) {
    OtherAuthorsRecord fresh;
    fresh.main_record = n;
    fresh.authors = authors;
    fresh.Store(buf.data());
    int32_t r = 0;
    store::ReserveRec(cit, r);
    record.other_authors = r;
    store::PutRec(cit, r, buf.data());
    return;
  }
  // Only the codes are replaced; the remaining bytes go back as they were read.
  authors.Store(buf.data() + other_authors_offset::kCodes);
  store::PutRec(cit, record.other_authors, buf.data());
}

// Many citations can share one code, so the record number goes along with the key to tell which
// entry is meant.
void ChangeKey(store::IndexFile& index, IndexMode mode, int16_t code, int32_t n) {
  std::string key = CodeKey(code).str();
  int32_t r = n;
  if (mode == IndexMode::kAdd)
    store::AddKey(index, r, key);
  else
    store::DeleteKey(index, r, key);
}

// Sets the int32 at `offset` of citation record n (read, change, write back).
void SetCitationLink(const CitationFiles& files, int32_t n, int offset, int32_t value) {
  RecordBytes buf;
  store::GetRec(*files.citations, n, buf.data());
  le::PutI32(buf.data() + offset, value);
  store::PutRec(*files.citations, n, buf.data());
}

}  // namespace

// The pointers lead into the global file groups, so the result is usable only while those files
// stay open. A journal index that is not open is passed as null. The final true lets saving and
// deleting look for the side store; without it ExistingSideStore returns null.
CitationFiles DatabaseCitationFiles() {
  FileGroups& f = Db().files;
  return CitationFiles{&f.cit, &f.ckx, &f.cax, &f.sbj, JournalIndexOpen(&f.cjx) ? &f.cjx : nullptr, true};
}

namespace {

// The side store of the files when it exists (held in *owned); it is never
// made here.
SideStore* ExistingSideStore(const CitationFiles& files, std::unique_ptr<SideStore>* owned) {
  if (!files.database_side_store) return nullptr;
  return ExistingDatabaseSideStore(owned);
}

}  // namespace

// Moves the non-zero codes to the front in their order and zeroes the rest: 5, 0, 7, 0 becomes 5,
// 7, 0, 0. It works in place because the write position never runs ahead of the read position.
void PackOtherAuthors(OtherAuthors& authors) {
  int to = 0;
  for (int from = 0; from < kOtherAuthorSlots; ++from)
    if (authors.codes[from] != 0) authors.codes[to++] = authors.codes[from];
  for (; to < kOtherAuthorSlots; ++to) authors.codes[to] = 0;
}

// For a new citation n is set here; for an existing one it must be the record number, and the
// record must hold its links as loaded, since the chains are reused through them. Notes are
// written only when write_notes and notes_flag are both set; otherwise first_notes is stored as
// the caller left it.
void SaveCitation(const CitationFiles& files, bool existing, int32_t& n, Citation& citation, bool write_notes) {
  CitationRecord& record = citation.record;
  const TitleLines& title = citation.title;
  const Notes& notes = citation.notes;
  store::DataFile& cit = *files.citations;
  // The number is needed before anything else is written, because the first record of each chain
  // links back to n.
  if (!existing) store::ReserveRec(cit, n);
  CitationRecord before;
  if (existing) {
    RecordBytes old{};
    // Read now because PutRec below overwrites these fields, and the side store's Refresh takes
    // both the old and the new state.
    store::GetRec(cit, n, old.data());
    before.Load(old.data());
  }
  // A main record is told from every other record by these two fields.
  record.kind = kKindMain;
  record.back_link = 0;
  record.title = title.lines[0].view();
  WriteTitleContinuations(files, n, record, title);
  WriteOtherAuthors(files, n, record, citation.others);
  if (write_notes && citation.notes_flag) {
    int position = 1;
    WriteNotes(files, record.first_notes, position, notes, n);
  }
  RecordBytes buf{};
  record.Store(buf.data());
  store::PutRec(cit, n, buf.data());
  store::FlushFile(cit);
  // The side row follows the change once the fixed records are written (a
  // crash between the two leaves a row whose fingerprint no longer agrees),
  // and before the word index reads the citation with its side data.
  std::unique_ptr<SideStore> owned;
  // A new citation gets no side row here.
  if (existing)
    if (SideStore* side = ExistingSideStore(files, &owned)) side->Refresh(n, before, record);
  // The test compares addresses: only a save through the open database's own file object updates
  // the word index, not one through a separately opened file.
  if (files.citations == &Db().files.cit) WordIndexCitationSaved(n);
}

// Writes the notes from the 1-based position up to the end mark or the full length, reusing the
// chain at link as far as it goes. link receives the first record's number when a new one is
// reserved, and position is left just past the last byte written. If a record took 80 bytes, 200
// bytes would become pieces of 80, 80 and 40. Empty notes still write one record with an empty
// text.
void WriteNotes(const CitationFiles& files, int32_t& link, int& position, const Notes& notes, int32_t back_link) {
  store::DataFile& cit = *files.citations;
  RecordBytes buf;
  int32_t number = link;
  int32_t back = back_link;
  if (number == 0 || !ReadChainRecord(files, number, kKindNotes, back, buf)) {
    store::ReserveRec(cit, number);
    link = number;
    // Cleared so that the next link read below is 0 and no leftover chain is followed or freed.
    buf.fill(0);
  }
  for (;;) {
    buf[co::kKind] = kKindNotes;
    le::PutI32(buf.data() + co::kBackLink, back);
    std::string piece;
    while (position <= kNotesLength && notes.bytes[position - 1] != kNotesEnd &&
           static_cast<int>(piece.size()) < kNotesPerRecord)
      piece.push_back(static_cast<char>(notes.bytes[position++ - 1]));
    SetText(buf, piece);
    int32_t old_next = le::GetI32(buf.data() + co::kNextLink);
    // Tested afresh because the loop above also stops on a full record. Notes that end exactly at
    // a record's edge count as finished, so no empty record follows.
    bool more = position <= kNotesLength && notes.bytes[position - 1] != kNotesEnd;
    if (!more) {
      le::PutI32(buf.data() + co::kNextLink, 0);
      store::PutRec(cit, number, buf.data());
      // The rest of a chain that got shorter goes back to the free chain.
      FreeChain(files, old_next, kKindNotes, number, kMaxNotesRecords);
      return;
    }
    RecordBytes next_buf;
    // The next record's number is settled before this one is written, so each record is written
    // once with its final link.
    int32_t next = old_next;
    if (next == 0 || !ReadChainRecord(files, next, kKindNotes, number, next_buf)) {
      store::ReserveRec(cit, next);
      next_buf.fill(0);
    }
    le::PutI32(buf.data() + co::kNextLink, next);
    store::PutRec(cit, number, buf.data());
    back = number;
    number = next;
    // The old bytes of the next record are carried into the coming round, so its own next link can
    // be reused or its tail freed there.
    buf = next_buf;
  }
}

void ReadNotes(const CitationFiles& files, int32_t first_link, Notes& notes) {
  notes.Clear();
  int taken = 0;
  RecordBytes buf;
  // Every record of a sound chain adds text, so 400 records are more than any
  // chain holds; the bound keeps a damaged chain from looping.
  for (int records = 0; first_link != 0 && taken < kNotesLength && records < kNotesLength; ++records) {
    store::GetRec(*files.citations, first_link, buf.data());
    platform::PString<kTitleLineMax> text;
    text.Load(buf.data() + co::kText);
    // The string's characters count from 1 and the notes' bytes from 0, hence the two separate
    // counters.
    for (int i = 1; i <= text.size() && taken < kNotesLength; ++i) notes.bytes[taken++] = text.at(i);
    first_link = le::GetI32(buf.data() + co::kNextLink);
  }
}

// Every part is cleared first, so one the record lacks comes out empty instead of keeping the
// previous citation's content. notes_flag is set from the link alone, even when the notes read are
// empty.
void LoadCitation(const CitationFiles& files, int32_t n, Citation& citation) {
  CitationRecord& record = citation.record;
  TitleLines& title = citation.title;
  citation.notes.Clear();
  citation.others = OtherAuthors{};
  title = TitleLines{};
  citation.notes_flag = false;
  RecordBytes buf;
  store::GetRec(*files.citations, n, buf.data());
  record.Load(buf.data());
  title.lines[0] = record.title.view();
  int32_t link = record.first_title_continuation;
  // The line count bounds the walk, so links that run in a circle cannot write past the title's
  // lines.
  for (int line = 1; line < kTitleLineCount && link > 0; ++line) {
    store::GetRec(*files.citations, link, buf.data());
    platform::PString<kTitleLineMax> text;
    text.Load(buf.data() + co::kText);
    title.lines[line] = text.view();
    link = le::GetI32(buf.data() + co::kNextLink);
  }
  if (record.other_authors > 0) {
    store::GetRec(*files.citations, record.other_authors, buf.data());
    citation.others.Load(buf.data() + other_authors_offset::kCodes);
  }
  if (record.first_notes > 0) {
    citation.notes_flag = true;
    ReadNotes(files, record.first_notes, citation.notes);
  }
}

// Order and duplicates are kept, so a code held twice yields two index operations, the same when
// adding and when removing.
std::vector<int16_t> KeywordCodes(const CitationRecord& record) {
  std::vector<int16_t> codes;
  for (int16_t code : record.keywords)
    if (code > 0) codes.push_back(code);
  return codes;
}

// Empty slots are skipped, so a position in the result is not the slot index that SetAuthorCode
// takes.
std::vector<int16_t> AuthorCodes(const CitationRecord& record, const OtherAuthors& authors) {
  std::vector<int16_t> codes;
  if (record.author1 > 0) codes.push_back(record.author1);
  if (record.author2 > 0) codes.push_back(record.author2);
  for (int16_t code : authors.codes)
    if (code > 0) codes.push_back(code);
  return codes;
}

// The index counts slots across both records: 0 and 1 are in the main record, and 4 means codes[2]
// of the other authors. It must lie between 0 and kOtherAuthorSlots + 1, since it is not checked
// here.
void SetAuthorCode(CitationRecord& record, OtherAuthors& authors, int index, int16_t code) {
  if (index == 0) {
    record.author1 = code;
  } else if (index == 1) {
    record.author2 = code;
  } else {
    authors.codes[static_cast<size_t>(index - 2)] = code;
  }
}

// The keys are built from the codes passed in, so for a removal the record and authors must still
// hold the codes the citation was filed under.
void IndexCitation(const CitationFiles& files, IndexMode mode, int32_t n, const OtherAuthors& authors,
                   const CitationRecord& record, Flushing flushing) {
  for (int16_t code : KeywordCodes(record)) {
    ChangeKey(*files.keyword_index, mode, code, n);
    if (flushing == Flushing::kPerWrite) store::FlushIndex(*files.keyword_index);
  }
  if (flushing == Flushing::kPerFile) store::FlushIndex(*files.keyword_index);
  for (int16_t code : AuthorCodes(record, authors)) {
    ChangeKey(*files.author_index, mode, code, n);
    // Flushed after each author whatever the flushing argument says; that choice governs only the
    // keyword index here.
    store::FlushIndex(*files.author_index);
  }
  // Not flushed: after a run that did not close it, the journal index is
  // made anew (its stamp no longer matches), so it never needs to be whole
  // on the disk before it is closed.
  IndexJournal(files.journal_index, mode == IndexMode::kAdd, n, record.journal);
}

// Appends n to the subject's list. With 3 and 8 filed, adding 12 sets the next link of 8 to 12 and
// makes 12 the last; in an empty subject 12 becomes both first and last. The links inside record n
// itself are the caller's to write, and UnfileFromSubject relies on them.
void FileUnderSubject(const CitationFiles& files, SubjectRecord& subject, int32_t s, int32_t n, CitationRecord& record,
                      Flushing flushing) {
  (void)record;
  // Must come before last_citation changes, as it is the old last citation that gets the forward
  // link.
  if (subject.last_citation != 0) {
    SetCitationLink(files, subject.last_citation, citation_offset::kNextCitation, n);
    if (flushing == Flushing::kPerWrite) store::FlushFile(*files.citations);
  }
  if (subject.first_citation == 0) subject.first_citation = n;
  subject.last_citation = n;
  std::array<uint8_t, kSubjectRecordLength> buf{};
  subject.Store(buf.data());
  store::PutRec(*files.subjects, s, buf.data());
  if (flushing == Flushing::kPerFile) store::FlushFile(*files.citations);
  store::FlushFile(*files.subjects);
}

// Joins the two neighbours of n to each other: taking 8 out of 3, 8, 12 sets the next link of 3 to
// 12 and the previous link of 12 to 3, and the subject record stays as it is. The neighbours come
// from the record passed in, so its links must be current.
void UnfileFromSubject(const CitationFiles& files, SubjectRecord& subject, int32_t s, int32_t n,
                       const CitationRecord& record) {
  if (record.previous_citation != 0)
    SetCitationLink(files, record.previous_citation, citation_offset::kNextCitation, record.next_citation);
  if (record.next_citation != 0)
    SetCitationLink(files, record.next_citation, citation_offset::kPreviousCitation, record.previous_citation);
  std::array<uint8_t, kSubjectRecordLength> buf{};
  // Two separate tests, because a lone citation is both first and last; its links are 0, so both
  // ends of the subject become 0.
  if (subject.first_citation == n) {
    subject.first_citation = record.next_citation;
    subject.Store(buf.data());
    store::PutRec(*files.subjects, s, buf.data());
  }
  if (subject.last_citation == n) {
    subject.last_citation = record.previous_citation;
    subject.Store(buf.data());
    store::PutRec(*files.subjects, s, buf.data());
  }
  store::FlushFile(*files.citations);
  store::FlushFile(*files.subjects);
}

// Links and codes come from the caller's copy of the record, which is why the main record can be
// freed before its neighbours and index entries are dealt with. With removals given, the keys stay
// in the indexes until RemoveIndexEntries runs.
void DeleteCitation(const CitationFiles& files, SubjectRecord& subject, int32_t s, int32_t n,
                    const CitationRecord& record, IndexRemovals* removals) {
  store::DataFile& cit = *files.citations;
  FreeChain(files, record.first_title_continuation, kKindTitleContinuation, n, kMaxTitleContinuations);
  FreeChain(files, record.first_notes, kKindNotes, n, kMaxNotesRecords);
  store::DeleteRec(cit, n);
  OtherAuthors authors;
  if (record.other_authors != 0) {
    RecordBytes buf;
    if (ReadChainRecord(files, record.other_authors, kKindOtherAuthors, n, buf)) {
      // The codes are copied out before their record is freed, since the author index removals
      // below need them.
      authors.Load(buf.data() + other_authors_offset::kCodes);
      store::DeleteRec(cit, record.other_authors);
    }
  }
  UnfileFromSubject(files, subject, s, n, record);
  if (removals) {
    for (int16_t code : KeywordCodes(record)) removals->keywords.push_back({code, n});
    for (int16_t code : AuthorCodes(record, authors)) removals->authors.push_back({code, n});
    if (JournalIndexOpen(files.journal_index)) removals->journals.push_back({record.journal, n});
  } else {
    IndexCitation(files, IndexMode::kRemove, n, authors, record);
  }
  store::FlushFile(cit);
  if (files.citations == &Db().files.cit) WordIndexCitationDeleted(n);
  std::unique_ptr<SideStore> owned;
  if (SideStore* side = ExistingSideStore(files, &owned)) side->Delete(n);
}

void RemoveIndexEntries(const CitationFiles& files, IndexRemovals& removals) {
  using Entry = IndexRemovals::Entry;
  // The order of the index: code keys compare as unsigned big-endian bytes,
  // equal keys by record number.
  auto in_key_order = [](const Entry& a, const Entry& b) {
    // The cast decides the order for negative codes: -1 becomes 65535 and sorts after 300. Entries
    // (5, 12), (300, 2) and (5, 9) are removed as (5, 9), (5, 12), (300, 2).
    uint16_t ca = static_cast<uint16_t>(a.code), cb = static_cast<uint16_t>(b.code);
    return ca != cb ? ca < cb : a.record < b.record;
  };
  auto remove = [&](store::IndexFile& index, std::vector<Entry>& entries, bool flush) {
    if (entries.empty()) return;
    std::sort(entries.begin(), entries.end(), in_key_order);
    for (const Entry& e : entries) ChangeKey(index, IndexMode::kRemove, e.code, e.record);
    if (flush) store::FlushIndex(index);
    // Emptied so that the same object can collect further deletions without removing these entries
    // twice.
    entries.clear();
  };
  remove(*files.keyword_index, removals.keywords, true);
  remove(*files.author_index, removals.authors, true);
  if (JournalIndexOpen(files.journal_index))
    remove(*files.journal_index, removals.journals, false);
  else
    removals.journals.clear();
}

}  // namespace catalog
