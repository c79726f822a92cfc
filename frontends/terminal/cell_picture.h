// The display state as 80 x 25 terminal cells: each text character in Unicode with its colours,
// and each cell that holds no character as the block element and two colours that come
// closest to its 8 x 16 pixels of the graphics plane (block_chooser.h). Pure: display state
// in, cells out.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "frontends/terminal/block_chooser.h"
#include "machine/colours.h"
#include "machine/display_state.h"
#include "render/render.h"

// How a cell's glyph sits in the terminal's columns.
enum class CellShape : uint8_t {
  Single,         // one column
  WideLeft,       // a glyph every terminal draws two columns wide; the next cell is RightHalf
  AmbiguousLeft,  // a double-byte character that terminals draw one or two columns wide
  RightHalf,      // covered by the glyph in the cell to its left
};

constexpr uint8_t CELL_STYLE_BLINK = 0x01;
constexpr uint8_t CELL_STYLE_UNDERLINE = 0x02;
constexpr uint8_t CELL_STYLE_OVERLINE = 0x04;
// The underline or overline is drawn in the cell's line colour rather than its foreground.
constexpr uint8_t CELL_STYLE_LINE_COLOUR = 0x08;

// Which lines this terminal draws over a character cell: a frame's line through a row of text
// then shows as the text's underline or overline. None by default, which keeps such lines off.
struct TextLines {
  bool underline = false;
  bool overline = false;
  bool colour = false;  // in a colour of their own (SGR 58)
};

struct TerminalCell {
  uint32_t codepoint = ' ';
  // For a space without underline the foreground shows nothing; it is kept equal to the
  // background so that such cells compare by what they show.
  Rgb foreground;
  Rgb background;
  uint8_t style = 0;
  CellShape shape = CellShape::Single;
  // The colour of the underline or overline with CELL_STYLE_LINE_COLOUR, else black.
  Rgb line{};
  // Fills the last byte, so that a cell has no padding and rows of cells compare as bytes.
  uint8_t unused = 0;
  bool operator==(const TerminalCell&) const = default;
};
static_assert(std::has_unique_object_representations_v<TerminalCell>);

struct TerminalPicture {
  std::array<TerminalCell, TEXT_CELLS> cells{};
  int cursorRow = 0;  // 0-based
  int cursorColumn = 0;
  bool cursorVisible = false;
  // For each cell of graphics, a bit for each colour that lies in it as a one-pixel line; and the
  // cells drawn in the colour of a run of nested lines rather than their own.
  std::array<uint16_t, TEXT_CELLS> lineColours{};
  std::array<bool, TEXT_CELLS> inLineRun{};
};

// Makes the picture of the display. With changed, changedCells (render.h) from the display that
// the picture was last made of (with the same blocks and lines), only those cells and their
// neighbours are worked out again. With lines, a one- or two-pixel line of the graphics plane
// across the top or bottom of a character cell becomes its overline or underline, where the
// terminal draws those in that colour.
void pictureDisplay(const DisplayState& display, BlockSet blocks, TerminalPicture& picture,
                    const CellSet* changed = nullptr, TextLines lines = {});

// True for the characters that every terminal draws two columns wide (East Asian Wide and
// Fullwidth).
bool isWideCodepoint(uint32_t codepoint);
