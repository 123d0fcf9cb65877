// Output formats: the nine citation elements, their tags and string slots,
// the in-memory FormatDefinition and the reading of a .FMT file.
//
// A .FMT file is plain text, one string per line, lines ended by CR LF (a
// lone LF is accepted too; a Ctrl-Z ends the file). It is a sequence of
// groups: a tag line, then the element's strings in slot order (three for
// "Au", two for every other tag). Each line is read as a string of at most 255
// characters, exactly as it stands; a longer line is cut. The order of the
// groups is the order in which the elements are printed. Every line read as a
// tag uses up one of the nine order positions, also a line that is no tag
// (that position stays empty). A tag given twice takes two positions and keeps
// the strings of its later group. Reading stops once the ninth position is
// used: further groups of an over-long file are ignored.
//
// The format field-name table is a constant: the nine tags in the order of the
// generator's Parameters list. It needs no building at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/pstring.h"

namespace search {

inline constexpr int kFormatElementCount = 9;
inline constexpr int kFormatSlotCount = 19;
inline constexpr int kFormatPositionCount = 9;
// An order position that defines no element.
inline constexpr uint8_t kNoElement = 255;

// Element numbers.
inline constexpr int kElementAuthors = 0;
inline constexpr int kElementTitle = 1;
inline constexpr int kElementJournal = 2;
inline constexpr int kElementVolume = 3;
inline constexpr int kElementBeginPage = 4;
inline constexpr int kElementLastPage = 5;
inline constexpr int kElementYear = 6;
inline constexpr int kElementKeys = 7;
inline constexpr int kElementComment = 8;

// String slots (s0 .. s18).
inline constexpr int kSlotBeforeFirstAuthor = 0;
inline constexpr int kSlotBetweenAuthors = 1;
inline constexpr int kSlotAfterLastAuthor = 2;
inline constexpr int kSlotBeforeTitle = 3;
inline constexpr int kSlotAfterTitle = 4;
inline constexpr int kSlotBeforeJournal = 5;
inline constexpr int kSlotAfterJournal = 6;
inline constexpr int kSlotBeforeVolume = 7;
inline constexpr int kSlotAfterVolume = 8;
inline constexpr int kSlotBeforeBeginPage = 9;
inline constexpr int kSlotAfterBeginPage = 10;
inline constexpr int kSlotBeforeLastPage = 11;
inline constexpr int kSlotAfterLastPage = 12;
inline constexpr int kSlotBeforeYear = 13;
inline constexpr int kSlotAfterYear = 14;
inline constexpr int kSlotBeforeKeys = 15;
inline constexpr int kSlotAfterEachKey = 16;
inline constexpr int kSlotBeforeComment = 17;
inline constexpr int kSlotAfterComment = 18;

struct FormatElement {
  std::string_view tag;
  int first_slot;
  int slot_count;
};

// Indexed by element number.
inline constexpr std::array<FormatElement, kFormatElementCount> kFormatElements = {{
    {"Au", kSlotBeforeFirstAuthor, 3},
    {"Title", kSlotBeforeTitle, 2},
    {"Jrnl", kSlotBeforeJournal, 2},
    {"Vol", kSlotBeforeVolume, 2},
    {"PgB", kSlotBeforeBeginPage, 2},
    {"PgE", kSlotBeforeLastPage, 2},
    {"Year", kSlotBeforeYear, 2},
    {"Key", kSlotBeforeKeys, 2},
    {"Comment", kSlotBeforeComment, 2},
}};

// The format field names, in the order the Parameters list shows them.
inline constexpr std::array<std::string_view, kFormatElementCount> kFormatFieldNames = {
    "Title", "Au", "Jrnl", "Vol", "PgB", "PgE", "Year", "Key", "Comment"};

struct FormatDefinition {
  std::array<platform::PString<255>, kFormatSlotCount> strings;
  // order[i] is the element printed i-th (position i + 1), or kNoElement.
  std::array<uint8_t, kFormatPositionCount> order;

  FormatDefinition() { order.fill(kNoElement); }
};

// Empties every string and every order position.
void ClearFormat(FormatDefinition* format);
// Element number of a tag (compared exactly), or -1.
int ElementOfTag(std::string_view tag);
// Reads the groups of a .FMT file's contents into *format (cleared first).
void ParseFormat(std::string_view contents, FormatDefinition* format);
// Reads the .FMT file at the host path; false (format cleared) when it
// cannot be read.
bool LoadFormat(const std::string& host_path, FormatDefinition* format);

}  // namespace search
