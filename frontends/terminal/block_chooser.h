// Turns one 8 x 16 cell of the graphics plane into the block element and two colours that come
// closest to it: the halves, eighths, quadrants and light lines a terminal font draws. Pure:
// pixels in, a symbol and two colour numbers out.
#pragma once

#include <cstdint>
#include <vector>

// Which block elements a cell of graphics may use. Most of them are East Asian ambiguous
// characters, which a terminal set up for CJK text draws two columns wide; the right half, the
// quadrants and the scan and box lines of the technical symbols are narrow everywhere.
enum class BlockSet { All, NarrowOnly };

// The block element and colour numbers closest to one cell of the graphics plane; pixels points
// at the cell's top-left pixel, rows SCREEN_WIDTH apart.
struct BlockChoice {
  uint32_t codepoint = ' ';
  uint8_t foreground = 0;
  uint8_t background = 0;
  int mismatchedPixels = 0;
  // A bit for each colour that lies in the cell as a one-pixel line (lineColoursOfCell).
  uint16_t lineColours = 0;
};
BlockChoice chooseBlock(const uint8_t* pixels, BlockSet blocks);

// How many pixels of the cell the choice shows in another colour than their own; pixels as for
// chooseBlock.
int mismatchedPixelsOf(const uint8_t* pixels, const BlockChoice& choice);

// The symbols a set may give, as codepoints.
std::vector<uint32_t> blockCodepoints(BlockSet blocks);

// The colour number of a cell all of one colour, or -1; pixels as for chooseBlock.
int singleColourOfCell(const uint8_t* pixels);

// The colours that lie in the cell as one-pixel lines: all in one pixel row, all in one pixel
// column, or in one row and one column (where a frame turns its corner), two pixels at least, and
// not the colour that most of the cell has; a bit for each. counts gets the pixels of every
// colour. Pixels as for chooseBlock.
uint16_t lineColoursOfCell(const uint8_t* pixels, uint16_t (&counts)[16]);

// The block element whose pixels are exactly those the given one leaves out (the upper half for
// the lower, a quadrant for the three others), or 0: the same picture with the colours the other
// way round.
uint32_t complementBlock(uint32_t codepoint);
