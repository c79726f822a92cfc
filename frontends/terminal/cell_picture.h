// The display state as 80 x 25 terminal cells: each text character in Unicode with its colours,
// and each cell that holds no character as the block element and two colours that come
// closest to its 8 x 16 pixels of the graphics plane. Pure: display state in, cells out.
#pragma once

#include <array>
#include <cstdint>

#include "machine/colours.h"
#include "machine/display_state.h"

// How a cell's glyph sits in the terminal's columns.
enum class CellShape : uint8_t {
  Single,         // one column
  WideLeft,       // a glyph every terminal draws two columns wide; the next cell is RightHalf
  AmbiguousLeft,  // a double-byte character that terminals draw one or two columns wide
  RightHalf,      // covered by the glyph in the cell to its left
};

constexpr uint8_t CELL_STYLE_BLINK = 0x01;
constexpr uint8_t CELL_STYLE_UNDERLINE = 0x02;

struct TerminalCell {
  uint32_t codepoint = ' ';
  // For a space without underline the foreground shows nothing; it is kept equal to the
  // background so that such cells compare by what they show.
  Rgb foreground;
  Rgb background;
  uint8_t style = 0;
  CellShape shape = CellShape::Single;
  bool operator==(const TerminalCell&) const = default;
};

// Which block elements a cell of graphics may use. Most of them are East Asian ambiguous
// characters, which a terminal set up for CJK text draws two columns wide; the right half and
// the quadrants are narrow everywhere.
enum class BlockSet { All, NarrowOnly };

struct TerminalPicture {
  std::array<TerminalCell, TEXT_CELLS> cells{};
  int cursorRow = 0;  // 0-based
  int cursorColumn = 0;
  bool cursorVisible = false;
};

// Makes the picture of the display. With previous, the display that the picture was last made
// of (with the same blocks), only the cells whose characters, attributes or pixels changed, or
// those of a neighbour, are worked out again.
void pictureDisplay(const DisplayState& display, BlockSet blocks, TerminalPicture& picture,
                    const DisplayState* previous = nullptr);

// The block element and colour numbers closest to one cell of the graphics plane; pixels points
// at the cell's top-left pixel, rows SCREEN_WIDTH apart.
struct BlockChoice {
  uint32_t codepoint = ' ';
  uint8_t foreground = 0;
  uint8_t background = 0;
  int mismatchedPixels = 0;
};
BlockChoice chooseBlock(const uint8_t* pixels, BlockSet blocks);

// True for the characters that every terminal draws two columns wide (East Asian Wide and
// Fullwidth).
bool isWideCodepoint(uint32_t codepoint);
