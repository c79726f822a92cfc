#include "render/render.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/colours.h"
#include "render/font/font.h"

namespace {

void composeGraphics(const GraphicsPlane& graphics, uint8_t* rgb) {
  // With the graphics display off only the text plane shows, over black.
  if (!graphics.shown) {
    std::memset(rgb, 0, RGB_IMAGE_BYTES);
    return;
  }
  Rgb colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = paletteColour(graphics.palette[i]);
  const uint8_t* pixel = graphics.pixels.data();
  for (int n = 0; n < SCREEN_WIDTH * SCREEN_HEIGHT; ++n, rgb += 3) {
    const Rgb& c = colours[pixel[n] & 0x0F];
    rgb[0] = c.red;
    rgb[1] = c.green;
    rgb[2] = c.blue;
  }
}

// The graphics behind one cell, or black with the graphics display off.
void composeGraphicsCell(const GraphicsPlane& graphics, const Rgb* colours, int cell,
                         uint8_t* cellOrigin) {
  const int x = (cell % TEXT_COLUMNS) * CELL_WIDTH;
  const int y = (cell / TEXT_COLUMNS) * CELL_HEIGHT;
  for (int row = 0; row < CELL_HEIGHT; ++row) {
    uint8_t* rgb = cellOrigin + row * SCREEN_WIDTH * 3;
    if (!graphics.shown) {
      std::memset(rgb, 0, CELL_WIDTH * 3);
      continue;
    }
    const uint8_t* pixel = graphics.pixels.data() + (y + row) * SCREEN_WIDTH + x;
    for (int column = 0; column < CELL_WIDTH; ++column, rgb += 3) {
      const Rgb& c = colours[pixel[column] & 0x0F];
      rgb[0] = c.red;
      rgb[1] = c.green;
      rgb[2] = c.blue;
    }
  }
}

int cursorCell(const TextScreenState& screen) {
  if (!screen.cursorVisible) return -1;
  if (screen.row < 1 || screen.row > TEXT_ROWS || screen.column < 1) return -1;
  if (screen.column > TEXT_COLUMNS) return -1;
  return (screen.row - 1) * TEXT_COLUMNS + (screen.column - 1);
}

uint8_t* cellOriginIn(uint8_t* rgb, int cell) {
  const int row = cell / TEXT_COLUMNS;
  const int column = cell % TEXT_COLUMNS;
  return rgb + (row * CELL_HEIGHT * SCREEN_WIDTH + column * CELL_WIDTH) * 3;
}

// The pixel pattern of one cell row, bit 7 leftmost. A hidden cell (attribute bit 0 clear) shows
// nothing at all. Blinking takes away only the character's own pixels; the underline (the
// bottom pixel row) and the vertical line (the leftmost column) stay, and reverse then turns
// the whole pattern over, so that a reversed blank is a solid block of the text colour.
uint8_t cellRowPattern(const uint8_t* glyph, int row, uint8_t attribute, BlinkPhase phase) {
  uint8_t bits = glyph[row];
  if ((attribute & ATTR_BLINK) && phase == BlinkPhase::Off) bits = 0;
  if ((attribute & ATTR_UNDERLINE) && row == GLYPH_ROWS - 1) bits = 0xFF;
  if (attribute & ATTR_VERTICAL_LINE) bits |= 0x80;
  if (attribute & ATTR_REVERSE) bits = static_cast<uint8_t>(~bits);
  return bits;
}

// Draws the text colour where the cell's pattern is set; elsewhere the graphics shows through.
void composeCell(uint16_t word, uint8_t attribute, BlinkPhase phase, uint8_t* cellOrigin) {
  if (!(attribute & ATTR_SHOWN)) return;
  constexpr uint8_t DECORATIONS = ATTR_REVERSE | ATTR_UNDERLINE | ATTR_VERTICAL_LINE;
  if (word == 0 && !(attribute & DECORATIONS)) return;
  const uint8_t* glyph = cellGlyph(word);
  const Rgb colour = textColour(attribute);
  for (int row = 0; row < CELL_HEIGHT; ++row) {
    const uint8_t bits = cellRowPattern(glyph, row, attribute, phase);
    if (bits == 0) continue;
    uint8_t* pixel = cellOrigin + row * SCREEN_WIDTH * 3;
    for (int column = 0; column < CELL_WIDTH; ++column, pixel += 3) {
      if (!(bits & (0x80 >> column))) continue;
      pixel[0] = colour.red;
      pixel[1] = colour.green;
      pixel[2] = colour.blue;
    }
  }
}

// The text cursor is the bottom two pixel rows of its cell in white, drawn over whatever the
// cell shows, and only in the lit half of the blink.
void composeCursor(const TextScreenState& screen, BlinkPhase phase, uint8_t* rgb) {
  if (cursorCell(screen) < 0 || phase != BlinkPhase::On) return;
  const int x = (screen.column - 1) * CELL_WIDTH;
  for (int y = screen.row * CELL_HEIGHT - 2; y < screen.row * CELL_HEIGHT; ++y) {
    std::memset(rgb + (y * SCREEN_WIDTH + x) * 3, 255, CELL_WIDTH * 3);
  }
}

}  // namespace

void composeDisplay(const DisplayState& display, BlinkPhase phase, uint8_t* rgb) {
  composeGraphics(display.graphics, rgb);
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    const int row = cell / TEXT_COLUMNS;
    const int column = cell % TEXT_COLUMNS;
    uint8_t* origin = rgb + (row * CELL_HEIGHT * SCREEN_WIDTH + column * CELL_WIDTH) * 3;
    composeCell(display.text.chars[cell], display.text.attrs[cell], phase, origin);
  }
  composeCursor(display.screen, phase, rgb);
}

CellSet changedCells(const DisplayState& before, const DisplayState& after) {
  CellSet cells;
  const GraphicsPlane& a = before.graphics;
  const GraphicsPlane& b = after.graphics;
  if (a.shown != b.shown ||
      (b.shown && std::memcmp(a.palette.data(), b.palette.data(), sizeof a.palette) != 0)) {
    return cells.set();
  }
  if (b.shown) {
    // Whole pixel lines first; within a line that changed, the cells it crosses.
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      const uint8_t* lineA = a.pixels.data() + y * SCREEN_WIDTH;
      const uint8_t* lineB = b.pixels.data() + y * SCREEN_WIDTH;
      if (std::memcmp(lineA, lineB, SCREEN_WIDTH) == 0) continue;
      const int rowStart = (y / CELL_HEIGHT) * TEXT_COLUMNS;
      for (int column = 0; column < TEXT_COLUMNS; ++column) {
        const int x = column * CELL_WIDTH;
        if (std::memcmp(lineA + x, lineB + x, CELL_WIDTH) != 0) cells.set(rowStart + column);
      }
    }
  }
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    if (before.text.chars[cell] != after.text.chars[cell] ||
        before.text.attrs[cell] != after.text.attrs[cell]) {
      cells.set(cell);
    }
  }
  for (int cell : {cursorCell(before.screen), cursorCell(after.screen)}) {
    if (cell >= 0) cells.set(cell);
  }
  return cells;
}

void takeChangedCells(DisplayState& kept, const DisplayState& display, const CellSet& changed) {
  if (changed.none()) return;
  if (changed.all()) {
    kept = display;
    return;
  }
  kept.text = display.text;
  kept.screen = display.screen;
  kept.graphics.palette = display.graphics.palette;
  kept.graphics.shown = display.graphics.shown;
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    if (!changed.test(cell)) continue;
    const size_t origin = size_t(cell / TEXT_COLUMNS) * CELL_HEIGHT * SCREEN_WIDTH +
                          size_t(cell % TEXT_COLUMNS) * CELL_WIDTH;
    for (int y = 0; y < CELL_HEIGHT; ++y) {
      const size_t at = origin + size_t(y) * SCREEN_WIDTH;
      std::memcpy(kept.graphics.pixels.data() + at, display.graphics.pixels.data() + at,
                  CELL_WIDTH);
    }
  }
}

void composeCells(const DisplayState& display, BlinkPhase phase, const CellSet& cells,
                  uint8_t* rgb) {
  Rgb colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = paletteColour(display.graphics.palette[i]);
  const int cursor = cursorCell(display.screen);
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    if (!cells.test(cell)) continue;
    uint8_t* origin = cellOriginIn(rgb, cell);
    composeGraphicsCell(display.graphics, colours, cell, origin);
    composeCell(display.text.chars[cell], display.text.attrs[cell], phase, origin);
  }
  if (cursor >= 0 && cells.test(cursor)) composeCursor(display.screen, phase, rgb);
}

CellSet blinkingCells(const DisplayState& display) {
  CellSet cells;
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    const uint8_t attribute = display.text.attrs[cell];
    if (!(attribute & ATTR_SHOWN) || !(attribute & ATTR_BLINK)) continue;
    // Blinking takes away only the character's pixels: a cell without any shows the same.
    const uint8_t* glyph = cellGlyph(display.text.chars[cell]);
    for (int row = 0; row < CELL_HEIGHT; ++row) {
      if (cellRowPattern(glyph, row, attribute, BlinkPhase::On) !=
          cellRowPattern(glyph, row, attribute, BlinkPhase::Off)) {
        cells.set(cell);
        break;
      }
    }
  }
  const int cursor = cursorCell(display.screen);
  if (cursor >= 0) cells.set(cursor);
  return cells;
}
