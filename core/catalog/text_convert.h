// Text between the outside world (UTF-8) and the fixed records (code page 437).
//
// Imports and the command-line program take text as UTF-8; a byte sequence
// that is not valid UTF-8 is read as Latin-1, byte by byte, so no input is
// refused. The fixed records hold code page 437: a character the code page
// has is stored as its byte (é, ü, ñ, ß, α, β, µ, ±); a letter it lacks is
// transliterated into Latin letters (ł to l, ę to e, ø to o, ğ to g, Cyrillic
// and other scripts into their Latin spelling), and a Greek letter it lacks is
// spelled out (κ to kappa, Λ to Lambda), so no letter that has a Latin form
// becomes "?". Control characters become blanks. What has no Latin form at
// all becomes "?".
//
// Promises: DecodeInputText returns valid UTF-8; Utf8ToCp437 returns bytes
// that are 32 to 254 only; Cp437ToUtf8Text turns every byte into the
// character the screen shows for it, so text of the fixed records read back
// is the text shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace catalog {

// The bytes as UTF-8: valid UTF-8 sequences are kept, every other byte is
// taken as the Latin-1 character of its value.
std::string DecodeInputText(std::string_view bytes);

// UTF-8 text (as DecodeInputText gives it) in code page 437.
std::string Utf8ToCp437(std::string_view utf8);

// Code page 437 bytes as UTF-8.
std::string Cp437ToUtf8Text(std::string_view cp437);

// True when utf8 is one to max_letters capital letters (A to Z, or capitals
// outside ASCII such as Ö, Å, Ł); *letters then gets each as its own UTF-8
// text. The initials of a stored author name ("JA", "Ö") are such a run.
bool SplitCapitalLetters(std::string_view utf8, size_t max_letters, std::vector<std::string>* letters);

}  // namespace catalog
