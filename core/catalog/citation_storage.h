// Citation storage: how one citation is laid out in the citation file and
// entered in the citation indexes and in its subject's chain.
//
// A citation is a main record (kind 0) and up to three chains hanging from it
// in the same file: title continuations (kind 2, lines 2 and 3, from offset
// 90), notes records (kind 3, 80 characters each, at most five, from offset
// 122) and one other-authors record (kind 4, authors 3 to 20, from offset 98).
// A continuation's offset 1 names the record before it in its chain (the main
// record first), offset 5 the next one (0 at the end); the other-authors
// record's offset 1 names the main record. .CKX holds the code key of every
// keyword code above 0 and .CAX that of each author code above 0 (author 1,
// author 2, the other authors; code 0 means no author), each with the main
// record's number. The subject
// holds the first and last citation of its chain; a main record holds its
// subject (offset 5) and the next (126) and previous (130) citation.
//
// Promises: SaveCitation writes the chains and the main record and flushes
// the citation file; records cut off a chain that gets shorter (title lines
// erased, notes shortened, other authors cleared) are freed, never left
// unreachable; the other authors are kept packed, so slot 1 is filled
// whenever any slot is, and no code is dropped. Chains are followed only
// through records of the expected kind that link back to the record before
// them and never longer than a citation's chains can be, so damage cannot
// make an operation free another citation's record or run forever.
// DeleteCitation frees the whole citation, unfiles and unindexes it and
// flushes the files it touched.
//
// Requires: the files open (CitationFiles names them: the database in use's
// groups, or files of a test's own), the page stack
// allocated. Errors of the store end in its fatal report.
#pragma once

#include <cstdint>
#include <vector>

#include "core/catalog/record_layouts.h"
#include "core/store/data_file.h"
#include "core/store/index_file.h"

namespace catalog {

// The files citation storage works on: the citation group and the subject
// data file, and the journal index. The operations use exactly these; tests
// point them at files of their own.
struct CitationFiles {
  store::DataFile* citations = nullptr;       // .CIT
  store::IndexFile* keyword_index = nullptr;  // .CKX
  store::IndexFile* author_index = nullptr;   // .CAX
  store::DataFile* subjects = nullptr;        // .Sbj
  // The journal index of our own (journal_index.h); null or closed: none kept.
  store::IndexFile* journal_index = nullptr;
  // The files are the database in use's: saving an existing citation
  // refreshes its row in the database's side store, deleting one deletes it.
  bool database_side_store = false;
};

// The citation group and the subject data file of the database in use.
CitationFiles DatabaseCitationFiles();

enum class IndexMode { kAdd, kRemove };

// One citation in memory, as every part of the system holds it: the main
// record, its three title lines, authors 3 to 20 and the notes. notes_flag
// says the citation has notes: LoadCitation sets it when a notes chain hangs
// from the record, SaveCitation writes the notes only with it set.
struct Citation {
  CitationRecord record;
  TitleLines title;
  OtherAuthors others;
  Notes notes;
  bool notes_flag = false;
};

// Writes the citation. With existing false a new main record number is taken
// into n first. title.lines[0] becomes the record's title. The notes are
// written only when write_notes and notes_flag are both set. `others` is
// packed on return.
void SaveCitation(const CitationFiles& files, bool existing, int32_t& n, Citation& citation, bool write_notes);

// Reads the citation at main record n with its chains.
void LoadCitation(const CitationFiles& files, int32_t n, Citation& citation);

// Writes the notes from position (1-based) onward into the chain starting at
// the link field `link` (0: a new record is taken and stored in it), the
// first record linking back to back_link. Existing records of the chain are
// reused in order; those beyond its new end are freed. position is advanced
// past the characters written.
void WriteNotes(const CitationFiles& files, int32_t& link, int& position, const Notes& notes, int32_t back_link);

// Reads the notes chain starting at first_link; at most 400 characters.
void ReadNotes(const CitationFiles& files, int32_t first_link, Notes& notes);

// The codes whose keys a citation has in .CKX: its keyword codes above 0.
std::vector<int16_t> KeywordCodes(const CitationRecord& record);

// The codes whose keys a citation has in .CAX: author 1, author 2 and each
// other author, those above 0 only (code 0 means no author). The form files
// no citation without a first author; an imported record may have none.
std::vector<int16_t> AuthorCodes(const CitationRecord& record, const OtherAuthors& authors);

// Puts the code of the author at index (0-based, below kMaxAuthors) into
// author 1, author 2 or its slot of the other authors.
void SetAuthorCode(CitationRecord& record, OtherAuthors& authors, int index, int16_t code);

// When filing and indexing flush what they wrote. kPerFile: each file once,
// after its part of the step (the citation form, the tools); kPerWrite: right
// after every write, the link before the subject is written and every key
// (the import, which a kill must never leave a filed citation half-written).
enum class Flushing { kPerFile, kPerWrite };

// Adds or removes the citation's entries in .CKX and .CAX, and its journal's
// in the journal index when there is one; .CAX is flushed after each key.
void IndexCitation(const CitationFiles& files, IndexMode mode, int32_t n, const OtherAuthors& authors,
                   const CitationRecord& record, Flushing flushing = Flushing::kPerFile);

// Appends citation n (whose previous link is already S's last citation) to
// the chain of subject s, and writes S.
void FileUnderSubject(const CitationFiles& files, SubjectRecord& subject, int32_t s, int32_t n, CitationRecord& record,
                      Flushing flushing = Flushing::kPerFile);

// Takes citation n out of the chain of subject s (S as read), relinking its
// neighbours, and writes S when its first or last citation changed.
void UnfileFromSubject(const CitationFiles& files, SubjectRecord& subject, int32_t s, int32_t n,
                       const CitationRecord& record);

// Index entries of deleted citations still to be removed from .CKX, .CAX and
// the journal index: each a code and the main record filed with it.
struct IndexRemovals {
  struct Entry {
    int16_t code = 0;
    int32_t record = 0;
  };
  std::vector<Entry> keywords, authors, journals;
  size_t size() const { return keywords.size() + authors.size() + journals.size(); }
};

// Frees citation n (record as loaded) with all its chains, unfiles it from
// subject s and removes its index entries. The author, journal and keyword
// entries it used stay. Given removals, the index entries are added to them
// instead of removed: until RemoveIndexEntries, the indexes still name the
// freed record, so the caller removes them before anything reads an index
// and within the same change (change_log.h).
void DeleteCitation(const CitationFiles& files, SubjectRecord& subject, int32_t s, int32_t n,
                    const CitationRecord& record, IndexRemovals* removals = nullptr);

// Removes the entries gathered in removals, each index's in key order and
// each index flushed once (the journal index as IndexCitation leaves it), and
// empties removals. In key order a page holding many of the entries is read
// and written once, and the path down to the next entry is mostly in the page
// stack already: over a large index, removing many scattered entries one
// citation at a time reads a page from below the stack for nearly every one.
void RemoveIndexEntries(const CitationFiles& files, IndexRemovals& removals);

// Moves the non-zero codes to the front of the slots, keeping their order.
void PackOtherAuthors(OtherAuthors& authors);

}  // namespace catalog
