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
  if (!screen.cursorVisible || phase != BlinkPhase::On) return;
  if (screen.row < 1 || screen.row > TEXT_ROWS || screen.column < 1) return;
  if (screen.column > TEXT_COLUMNS) return;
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
