// Direct access to the text plane's cells, bypassing the console's text position.
#pragma once

#include <cstdint>

#include "machine/display_state.h"  // TEXT_ATTR_NORMAL

// Blanks all 2,000 cells with the normal attribute; the text position stays where it is.
void clearTextPlane();

// Writes text into consecutive cells from 0-based (row, column) on; attribute 0 keeps the cells'
// attributes. Text past column 79 runs on into the next row, and nothing goes past cell 1999.
void putTextAt(int16_t row, int16_t column, int16_t attribute, const char* text);

// The character words of a double-width Shift_JIS character; a one-byte code is its own word.
uint16_t doubleByteCharWord(uint8_t lead, uint8_t trail);
