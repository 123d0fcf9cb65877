// Code page 437, the character set of the screen cells, shown as Unicode.
//
// 0 and 255 show as blanks, 1 and 2 as faces, 24 to 26 as arrows, 176 to 223
// as the shade, block and box-drawing characters; 32 to 126 are ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

char32_t Cp437ToUnicode(uint8_t c);
std::string Cp437ToUtf8(uint8_t c);
// Appends the UTF-8 form of code point u.
void AppendUtf8(char32_t u, std::string* s);
// Length of the valid UTF-8 sequence at text[at] (its code point in *cp), 0
// when the bytes there are not one (a stray continuation byte, an overlong
// form, a surrogate, a sequence cut short or a value above U+10FFFF).
size_t Utf8SequenceAt(std::string_view text, size_t at, char32_t* cp);

}  // namespace platform
