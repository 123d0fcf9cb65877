// Code page 437, the character set of the screen cells, shown as Unicode.
//
// 0 and 255 show as blanks, 1 and 2 as faces, 24 to 26 as arrows, 176 to 223
// as the shade, block and box-drawing characters; 32 to 126 are ASCII.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

char32_t Cp437ToUnicode(uint8_t c);
std::string Cp437ToUtf8(uint8_t c);
// Appends the UTF-8 form of code point u.
void AppendUtf8(char32_t u, std::string* s);

}  // namespace platform
