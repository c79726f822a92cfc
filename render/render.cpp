#include "render/render.h"

#include <cstring>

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
  const uint8_t* pixel = graphics.pixels().data();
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
    const uint8_t* pixel = graphics.pixels().data() + (y + row) * SCREEN_WIDTH + x;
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

namespace {

// Whether the graphics as a whole look different: switched on or off, or shown in other colours.
bool planeChanged(bool shownBefore, const std::array<PaletteEntry, 16>& paletteBefore,
                  bool shownAfter, const std::array<PaletteEntry, 16>& paletteAfter) {
  return shownBefore != shownAfter ||
         (shownAfter &&
          std::memcmp(paletteBefore.data(), paletteAfter.data(), sizeof paletteBefore) != 0);
}

// The cells whose character or attribute changed, and the cursor's cell before and after.
void addTextChanges(const TextPlane& textBefore, const TextScreenState& screenBefore,
                    const TextPlane& textAfter, const TextScreenState& screenAfter,
                    CellSet& cells) {
  // Whole rows first, then the cells of a row that differs.
  for (int first = 0; first < TEXT_CELLS; first += TEXT_COLUMNS) {
    if (std::memcmp(&textBefore.chars[first], &textAfter.chars[first],
                    TEXT_COLUMNS * sizeof textAfter.chars[0]) == 0 &&
        std::memcmp(&textBefore.attrs[first], &textAfter.attrs[first], TEXT_COLUMNS) == 0) {
      continue;
    }
    for (int cell = first; cell < first + TEXT_COLUMNS; ++cell) {
      if (textBefore.chars[cell] != textAfter.chars[cell] ||
          textBefore.attrs[cell] != textAfter.attrs[cell]) {
        cells.set(cell);
      }
    }
  }
  for (int cell : {cursorCell(screenBefore), cursorCell(screenAfter)}) {
    if (cell >= 0) cells.set(cell);
  }
}

}  // namespace

// The copy that a ShownDisplay keeps. Its pixels take half the plane's bytes, two colour
// numbers to a byte: a pixel line's left half in the low four bits and its right half in the
// high, so that packing a line is one pass over two runs of bytes, and a 64-bit word of the
// packed line holds the line's pixels of one cell on the left and of one on the right.
struct ShownDisplay::Copy {
  static constexpr int HALF_LINE = SCREEN_WIDTH / 2;
  TextPlane text;
  TextScreenState screen;
  std::array<PaletteEntry, 16> palette{};
  bool shown = false;
  // A new plane's: every pixel 0.
  uint64_t version = 0;
  std::array<uint8_t, SCREEN_HEIGHT * HALF_LINE> pixels{};
};

namespace {

constexpr int HALF_LINE = SCREEN_WIDTH / 2;
constexpr uint64_t LEFT_CELLS = 0x0F0F0F0F0F0F0F0Full;

void packLine(const uint8_t* line, uint8_t* packed) {
  for (int x = 0; x < HALF_LINE; ++x) {
    packed[x] = static_cast<uint8_t>((line[x] & 0x0F) | (line[x + HALF_LINE] << 4));
  }
}

}  // namespace

// Made whole at the start, so that the pages of the copy are the program's before the first
// screen: found one by one as a whole new screen is copied in, they would cost that screen a
// tenth of a millisecond.
ShownDisplay::ShownDisplay() : copy_(std::make_unique<Copy>()) {}

ShownDisplay::~ShownDisplay() = default;

CellSet ShownDisplay::take(const DisplayState& display) {
  Copy& copy = *copy_;
  const GraphicsPlane& graphics = display.graphics;
  CellSet cells;
  const bool whole =
      empty_ || planeChanged(copy.shown, copy.palette, graphics.shown, graphics.palette);
  if (whole) cells.set();
  // A plane of the version kept has the pixels kept. The copy's pixels are left as they were
  // while the plane is hidden: it counts as changed everywhere once shown again, and every line
  // is brought up to date then.
  if (graphics.version() != copy.version && (graphics.shown || whole)) {
    static_assert(CELL_WIDTH == sizeof(uint64_t) && TEXT_COLUMNS * CELL_WIDTH == SCREEN_WIDTH);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      uint8_t line[HALF_LINE];
      packLine(graphics.pixels().data() + y * SCREEN_WIDTH, line);
      uint8_t* kept = copy.pixels.data() + y * HALF_LINE;
      if (std::memcmp(line, kept, HALF_LINE) == 0) continue;
      const int row = y / CELL_HEIGHT;
      for (int k = 0; !whole && k < TEXT_COLUMNS / 2; ++k) {
        uint64_t now, before;
        std::memcpy(&now, line + k * CELL_WIDTH, CELL_WIDTH);
        std::memcpy(&before, kept + k * CELL_WIDTH, CELL_WIDTH);
        const uint64_t differs = now ^ before;
        if (differs & LEFT_CELLS) cells.set(row * TEXT_COLUMNS + k);
        if (differs & ~LEFT_CELLS) cells.set(row * TEXT_COLUMNS + TEXT_COLUMNS / 2 + k);
      }
      std::memcpy(kept, line, HALF_LINE);
    }
    copy.version = graphics.version();
  }
  if (!whole) addTextChanges(copy.text, copy.screen, display.text, display.screen, cells);
  empty_ = false;
  copy.text = display.text;
  copy.screen = display.screen;
  copy.palette = graphics.palette;
  copy.shown = graphics.shown;
  return cells;
}

CellSet changedCells(const DisplayState& before, const DisplayState& after) {
  ShownDisplay shown;
  shown.take(before);
  return shown.take(after);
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
