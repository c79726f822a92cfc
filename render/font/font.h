// The 16-dot character generator: the glyph of every character the text plane can hold, built
// into the program, so that a text cell's character word leads straight to the pixels it shows.
#pragma once

#include <cstdint>

constexpr int GLYPH_ROWS = 16;

// Glyph rows hold 8 pixel columns each, bit 7 the leftmost.
using CellGlyph = uint8_t[GLYPH_ROWS];

// One-byte characters by their code. Word 0 and the space are blank.
extern const CellGlyph oneByteGlyphs[256];

// Double-width characters by (row byte << 7) | cell, the row byte being the low byte of the
// character word (JIS row - 20h) and the cell its high byte without bit 15; [0] is the left half
// and [1] the right half. Entry 0 never holds a character and shows the missing glyph.
constexpr int DOUBLE_WIDTH_SLOTS = 128 * 128;
extern const CellGlyph doubleWidthGlyphs[DOUBLE_WIDTH_SLOTS][2];

// What a character without a glyph shows: an empty box, so that it stays visible.
constexpr CellGlyph MISSING_ONE_BYTE_GLYPH = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                              0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00};
constexpr CellGlyph MISSING_DOUBLE_WIDTH_GLYPH[2] = {
    {0x00, 0x7F, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x7F,
     0x00},
    {0x00, 0xFE, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0xFE,
     0x00},
};

// The 8 pixel columns that a text cell holding this character word shows: a one-byte character,
// or the left or right half (bit 15) of a double-width one.
inline const uint8_t* cellGlyph(uint16_t word) {
  const unsigned rowByte = word & 0xFF;
  const unsigned cellByte = word >> 8;
  if (cellByte == 0) return oneByteGlyphs[rowByte];
  const unsigned half = cellByte >> 7;
  // A row byte of 80h or more comes only from a broken Shift_JIS pair.
  const unsigned slot = rowByte < 0x80 ? (rowByte << 7) | (cellByte & 0x7F) : 0;
  return doubleWidthGlyphs[slot][half];
}
