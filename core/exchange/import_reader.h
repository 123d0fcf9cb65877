// Reading the MEDLINE download file record by record.
//
// ImportInput is the byte source of the file "Output" (an open host file,
// read in pieces of a bounded size, so that a file of any size is read with
// the same memory; or, for tests and the fuzz target, bytes in memory).
// ReadImportLine takes one
// line from it: a line ends at CR LF, LF or a lone CR; the byte 26 (the DOS
// end-of-file mark) ends the input wherever it stands; the last line may lack
// a line end; every other byte is an ordinary character. A line keeps at most
// 255 characters; the rest of a longer one is lost.
//
// ReadImportRecord gathers the lines of one record into its record text: each
// line loses its leading characters of code 32 or less and gains one blank, an
// abstract ("AB  -" and its continuation lines) is dropped, a line holding the
// pager prompt "CONTINUE PRINTING?" is dropped, and an empty line or the end
// of the input ends the record. A record whose joined text fits in 1024
// characters is kept exactly as joined. A longer one keeps, in their order,
// the fields the parser uses (its first field, UI, TI, SO, the first 20
// non-empty AU fields, and the bare tags of the first MH and LA fields) and
// drops the text of every other field; only when those alone pass 1024
// characters is the text cut there.
//
// The line counter counts every line taken from the input, dropped ones
// included; the end of the input is not a line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "core/exchange/text_buffer.h"

namespace medline {

inline constexpr int kImportLineMax = 255;
inline constexpr unsigned char kDosEndOfFile = 26;
// The bytes of a file read at a time.
inline constexpr size_t kImportPieceSize = 64 * 1024;

struct ImportInput {
  std::FILE* file = nullptr;  // read in pieces when set; not owned
  std::string_view memory;    // read when file is null
  std::string piece;          // the file's piece read last (when file is set)
  size_t position = 0;        // within memory, or within piece
  size_t piece_size = kImportPieceSize;
  bool read_failed = false;  // reading the file failed (its end was taken as the input's)
  bool dos_end = true;       // the byte 26 ends the input; false: an ordinary byte
  bool ended = false;        // the end of the input (or the byte 26) has been met
  int pending = -1;          // a byte read ahead after a CR
  std::string held;          // a line given back with HoldLine, read again next
  bool has_held = false;
};

// The file's bytes from where it stands, after the bytes `first` (read from
// it already, for instance to tell its layout), in pieces of piece_size.
ImportInput InputFromFile(std::FILE* file, std::string first = {}, size_t piece_size = kImportPieceSize);
ImportInput InputFromMemory(std::string_view bytes);

// Takes the next line (without its line end). False at the end of the input,
// when no line is left.
bool ReadImportLine(ImportInput* input, std::string* line);
// Takes the next line whole, however long (the modern layout's lines).
bool ReadWholeLine(ImportInput* input, std::string* line);
// Gives a line back: the next read returns it again (cut as that read cuts).
void HoldLine(ImportInput* input, std::string line);
// True when no further line can be read.
bool AtEndOfInput(ImportInput* input);

using LineCountReport = std::function<void(int64_t line_count)>;

// Reads one record; adds 1 to *line_counter for every line read and reports
// each new count (may be empty). At the end of the input the record text
// holds what was gathered, possibly nothing.
TextBuffer ReadImportRecord(ImportInput* input, int64_t* line_counter, const LineCountReport& report);

// True when text at position at holds a field tag as the joined record text
// shows one: two capital letters, two blanks, a hyphen and a blank, at the
// start or after a blank. Longer names ("PMID- ", "FAU - ") are not tags: in
// the joined text they cannot be told from a title word such as "EGFR- and".
bool IsFieldTagAt(std::string_view text, size_t at);
// Position of the first field tag at or after from; npos when there is none.
size_t NextFieldTag(std::string_view text, size_t from);

// True when the name key of the name is not empty: a letter or digit stands
// among its first 25 characters.
bool HasNameKeyCharacters(std::string_view name);

}  // namespace medline
