// Direct access to the text plane's cells, bypassing the console's text position.
#pragma once

#include <cstdint>

constexpr uint8_t TEXT_ATTR_NORMAL = 0xE1;

// Blanks all 2,000 cells with the normal attribute; the text position stays where it is.
void clearTextPlane();

// Writes text into consecutive cells from 0-based (row, column) on; attribute 0 keeps the cells'
// attributes. Text past column 79 runs on into the next row, and nothing goes past cell 1999.
void putTextAt(int16_t row, int16_t column, int16_t attribute, const char* text);

// The character words of one Shift_JIS character: a one-byte code, or the double-width pair.
uint16_t singleByteCharWord(uint8_t byte);
uint16_t doubleByteCharWord(uint8_t lead, uint8_t trail);
