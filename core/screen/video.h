// Direct writes into the screen cells.
//
// Coordinates are 1-based (row 1 the top line, column 1 the leftmost column).
// An attribute is a text-mode colour byte held in a signed value: a negative
// attribute writes the characters only and keeps the attributes on the screen.
// Every write is clipped to the screen: cells outside rows 1..25 and columns
// 1..80 are dropped, never wrapped onto the next row. None of these moves the
// cursor or changes the console's text window.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace screen {

void WriteAt(int row, int col, int attr, std::string_view text);
// Writes the text starting at column ((first + last - 1 - length) div 2) + 1;
// with first = last = c the text is centred on column c.
void WriteCentred(int row, int first_col, int last_col, int attr, std::string_view text);
void FillBox(int row, int col, int height, int width, int attr, uint8_t ch);
// Sets the attribute of every cell, keeps the characters; nothing for a negative attribute.
void SetBoxAttribute(int row, int col, int height, int width, int attr);
// Copies the cells of the rectangle (character, attribute per cell, row by row)
// into the buffer, which is resized to height * width * 2 bytes.
void SaveBox(int row, int col, int height, int width, std::vector<uint8_t>& buffer);
void RestoreBox(int row, int col, int height, int width, const std::vector<uint8_t>& buffer);

// Places the hardware cursor (absolute screen position).
void SetCursor(int row, int col);
// Set / clear bit 5 of the cursor start line in the BIOS cursor type word;
// hiding also clears bit 6.
void HideCursor();
void ShowCursor();

// The attribute byte of a cell (note the order: column, then row).
uint8_t ReadScreenAttribute(int col, int row);

}  // namespace screen
