/*
 * Splits a byte source, either a file read in pieces or a block of memory, into lines and joins
 * lines into one record text per call. One pushed-back byte and one held line live in the input
 * object, so every reader of an input continues where the last one stopped. A blank line ends a
 * record, while abstracts and pager prompts are dropped on the way. When the joined text would
 * pass the buffer limit, a reduced text with the fields the parser uses is returned instead.
 */
#include "core/exchange/import_reader.h"

#include <algorithm>

namespace medline {

namespace {

constexpr std::string_view kAbstractTag = "AB  -";
constexpr std::string_view kPagerPrompt = "CONTINUE PRINTING?";
constexpr int kKeptAuthors = 20;
constexpr size_t kTagLength = 6;
constexpr size_t kNameKeyCut = 25;  // a name key is built from the first 25 characters

bool IsCapital(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsAlnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Reads the file's next piece; false at its end (or when it cannot be read).
bool NextPiece(ImportInput* input) {
  if (!input->file) return false;
  // A size of 0 would make fread return 0, which reads as the end of the file.
  input->piece.resize(std::max<size_t>(input->piece_size, 1));
  size_t got = std::fread(input->piece.data(), 1, input->piece.size(), input->file);
  // The caller sees an error and the end alike; read_failed is what tells them apart.
  if (got == 0 && std::ferror(input->file)) input->read_failed = true;
  input->piece.resize(got);
  input->position = 0;
  return got > 0;
}

// The bytes read from: the input's own, or the file's piece read last.
std::string_view Bytes(const ImportInput* input) { return input->file ? input->piece : input->memory; }

// Next byte of the input, or -1 at its end. The byte 26 ends the input for good.
int NextByte(ImportInput* input) {
  if (input->ended) return -1;
  int c;
  if (input->pending >= 0) {
    c = input->pending;
    input->pending = -1;
  } else if (input->position < Bytes(input).size() || NextPiece(input)) {
    c = static_cast<unsigned char>(Bytes(input)[input->position++]);
  } else {
    c = -1;
  }
  if (c == -1 || (c == kDosEndOfFile && input->dos_end)) {
    input->ended = true;
    return -1;
  }
  return c;
}

// The byte waits in pending, which NextByte serves first, so peeking loses nothing.
int PeekByte(ImportInput* input) {
  if (input->pending < 0) {
    int c = NextByte(input);
    if (c < 0) return -1;
    input->pending = c;
  }
  return input->pending;
}

// How a field of a record over the limit is kept.
enum class FieldUse { kKeep, kTagOnly, kDrop };

// An untagged line gives an empty name, which matches none of the tags compared with it.
std::string_view TagName(std::string_view line) {
  if (!IsFieldTagAt(line, 0)) return {};
  size_t n = 2;
  while (n < 4 && line[n] != ' ') ++n;
  return line.substr(0, n);
}

// Builds the full and the reduced text side by side, because lines already read cannot be fetched
// again once the limit turns out to be passed.
struct RecordGatherer {
  TextBuffer joined;  // the record as joined, up to the limit
  bool over = false;  // the joined text would pass the limit
  TextBuffer kept;    // the used fields only
  bool first_field = true;
  FieldUse use = FieldUse::kKeep;
  int authors = 0;
  bool mh_seen = false;
  bool la_seen = false;

  void StartField(std::string_view line) {
    std::string_view tag = TagName(line);
    use = FieldUse::kDrop;
    // An untagged first line is kept as well, so the leading "*" that the parser tests for
    // survives the reduction.
    if (first_field || tag == "UI" || tag == "TI" || tag == "SO") use = FieldUse::kKeep;
    if (tag == "AU" && authors < kKeptAuthors) {
      use = FieldUse::kKeep;
      // Counts like the parser: an author without key characters takes no slot there, so it must
      // not use up one of the twenty here.
      if (HasNameKeyCharacters(line.substr(std::min(kTagLength, line.size())))) ++authors;
    }
    // The parser only asks whether these fields exist, to choose where the title ends, so the
    // first bare tag of each is enough.
    if ((tag == "MH" && !mh_seen) || (tag == "LA" && !la_seen)) use = FieldUse::kTagOnly;
    if (tag == "MH") mh_seen = true;
    if (tag == "LA") la_seen = true;
    first_field = false;
  }

  // line: leading blanks removed, the blank appended; continues: the line as
  // read began with a blank.
  void Add(std::string_view line, bool continues) {
    // A continuation line inherits the use of the field it belongs to.
    if (!continues || first_field) StartField(line);
    if (!over) {
      if (joined.text.size() + line.size() > static_cast<size_t>(kTextBufferMax)) over = true;
      BufferAppend(joined, line, &joined);
    }
    if (use == FieldUse::kKeep) {
      BufferAppend(kept, line, &kept);
    } else if (use == FieldUse::kTagOnly && !continues) {
      BufferAppend(kept, line.substr(0, kTagLength), &kept);
    }
  }

  // Moves the text out, so it can be called only once.
  TextBuffer Result() { return over ? std::move(kept) : std::move(joined); }
};

}  // namespace

// The bytes in first are served before the file is read any further.
ImportInput InputFromFile(std::FILE* file, std::string first, size_t piece_size) {
  ImportInput input;
  input.file = file;
  input.piece_size = piece_size;
  input.piece = std::move(first);
  return input;
}

ImportInput InputFromMemory(std::string_view bytes) {
  ImportInput input;
  input.memory = bytes;
  return input;
}

namespace {

bool ReadLineCut(ImportInput* input, std::string* line, size_t max) {
  line->clear();
  if (input->has_held) {
    input->has_held = false;
    *line = std::move(input->held);
    // A line held after ReadWholeLine can be longer than this caller allows.
    if (line->size() > max) line->resize(max);
    return true;
  }
  int c = NextByte(input);
  if (c < 0) return false;
  while (c >= 0 && c != '\n' && c != '\r') {
    // Characters beyond max are read but dropped, so the next call starts at the next line and not
    // in the rest of this one.
    if (line->size() < max) line->push_back(static_cast<char>(c));
    c = NextByte(input);
  }
  // CR LF counts as one break; otherwise its LF would appear as an empty line and end the record.
  if (c == '\r' && PeekByte(input) == '\n') input->pending = -1;
  return true;
}

}  // namespace

bool ReadImportLine(ImportInput* input, std::string* line) {
  return ReadLineCut(input, line, static_cast<size_t>(kImportLineMax));
}

bool ReadWholeLine(ImportInput* input, std::string* line) { return ReadLineCut(input, line, std::string::npos); }

// There is one slot: holding a second line before the first is read replaces it.
void HoldLine(ImportInput* input, std::string line) {
  input->held = std::move(line);
  input->has_held = true;
}

bool HasNameKeyCharacters(std::string_view name) {
  name = name.substr(0, std::min<size_t>(name.size(), kNameKeyCut));
  return std::any_of(name.begin(), name.end(), [](char c) { return IsAlnum(static_cast<unsigned char>(c)); });
}

// A held line still counts as input, even when the bytes have run out.
bool AtEndOfInput(ImportInput* input) { return !input->has_held && PeekByte(input) < 0; }

bool IsFieldTagAt(std::string_view text, size_t at) {
  if (at + kTagLength > text.size()) return false;
  if (at > 0 && text[at - 1] != ' ') return false;
  auto c = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  return IsCapital(c(0)) && IsCapital(c(1)) && c(2) == ' ' && c(3) == ' ' && c(4) == '-' && c(5) == ' ';
}

// Example: in "UI  - 1 AU  - X" a search from 6 starts at 10, meets the hyphen at 12 and returns
// 8.
size_t NextFieldTag(std::string_view text, size_t from) {
  // A tag's fifth character is its hyphen: look for hyphens and test back from them.
  for (size_t h = text.find('-', from + 4); h != std::string_view::npos; h = text.find('-', h + 1)) {
    if (h >= from + 4 && IsFieldTagAt(text, h - 4)) return h - 4;
  }
  return std::string_view::npos;
}

TextBuffer ReadImportRecord(ImportInput* input, int64_t* line_counter, const LineCountReport& report) {
  RecordGatherer record;
  std::string line;
  auto read_line = [&]() {
    if (!ReadImportLine(input, &line)) return false;
    ++*line_counter;
    if (report) report(*line_counter);
    return true;
  };
  while (read_line()) {
    // The blank keeps words of joined lines apart and gives the next line's tag the blank it needs
    // before it.
    line.push_back(' ');
    // Repeats because the line that ends one abstract may itself open another. An empty line also
    // stops the skipping, and then ends the record below.
    while (line.find(kAbstractTag) != std::string::npos) {
      bool more = false;
      while ((more = read_line()) && !line.empty() && line[0] == ' ') {
      }
      if (!more) return record.Result();
      line.push_back(' ');
    }
    bool continues = line[0] == ' ';
    size_t lead = 0;
    while (lead < line.size() && static_cast<unsigned char>(line[lead]) <= 32) ++lead;
    std::string_view text = std::string_view(line).substr(lead);
    // A prompt inside a record is left out without ending it.
    if (text.find(kPagerPrompt) != std::string_view::npos) continue;
    if (text.empty()) break;
    record.Add(text, continues);
  }
  return record.Result();
}

}  // namespace medline
