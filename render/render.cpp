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
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    if (textBefore.chars[cell] != textAfter.chars[cell] ||
        textBefore.attrs[cell] != textAfter.attrs[cell]) {
      cells.set(cell);
    }
  }
  for (int cell : {cursorCell(screenBefore), cursorCell(screenAfter)}) {
    if (cell >= 0) cells.set(cell);
  }
}

}  // namespace

namespace {

// changedCells; with into, also copies each pixel line that differs into it (into may be
// &before), and where the plane as a whole changed, every line that differs, shown or not.
CellSet compareDisplays(const DisplayState& before, const DisplayState& after, DisplayState* into) {
  CellSet cells;
  const GraphicsPlane& a = before.graphics;
  const GraphicsPlane& b = after.graphics;
  const bool whole = planeChanged(a.shown, a.palette, b.shown, b.palette);
  if (whole) cells.set();
  // Without a copy to bring up to date, a change of the whole plane needs no look at its pixels;
  // planes of one version have the same pixels.
  const bool readPixels =
      a.version() != b.version() && (into ? b.shown || whole : b.shown && !whole);
  if (readPixels) {
    uint8_t* copy = into ? into->graphics.pixelsToDraw().data() : nullptr;
    // Whole pixel lines first; within a line that changed, the cells it crosses, a cell's eight
    // pixels of the line as one word.
    static_assert(CELL_WIDTH == sizeof(uint64_t));
    for (int row = 0; row < TEXT_ROWS; ++row) {
      bool differs[TEXT_COLUMNS] = {};
      for (int y = row * CELL_HEIGHT; y < (row + 1) * CELL_HEIGHT; ++y) {
        const uint8_t* lineA = a.pixels().data() + y * SCREEN_WIDTH;
        const uint8_t* lineB = b.pixels().data() + y * SCREEN_WIDTH;
        if (std::memcmp(lineA, lineB, SCREEN_WIDTH) == 0) continue;
        for (int column = 0; !whole && column < TEXT_COLUMNS; ++column) {
          uint64_t wordA, wordB;
          std::memcpy(&wordA, lineA + column * CELL_WIDTH, CELL_WIDTH);
          std::memcpy(&wordB, lineB + column * CELL_WIDTH, CELL_WIDTH);
          differs[column] |= wordA != wordB;
        }
        if (copy) std::memcpy(copy + y * SCREEN_WIDTH, lineB, SCREEN_WIDTH);
      }
      for (int column = 0; column < TEXT_COLUMNS; ++column) {
        if (differs[column]) cells.set(row * TEXT_COLUMNS + column);
      }
    }
    if (into) into->graphics.madeSameAs(b);
  }
  if (!whole) addTextChanges(before.text, before.screen, after.text, after.screen, cells);
  return cells;
}

}  // namespace

CellSet changedCells(const DisplayState& before, const DisplayState& after) {
  return compareDisplays(before, after, nullptr);
}

// Made whole at the start, so that the pages of the copy are the program's before the first
// screen: found one by one as a whole new screen is copied in, they would cost that screen a
// tenth of a millisecond.
ShownDisplay::ShownDisplay() : copy_(std::make_unique<DisplayState>()) {}

CellSet ShownDisplay::take(const DisplayState& display) {
  // The copy's pixels are left as they were while the plane is hidden: it counts as changed
  // everywhere once shown again, and every line is brought up to date then.
  CellSet changed = compareDisplays(*copy_, display, copy_.get());
  if (empty_) changed.set();
  empty_ = false;
  copy_->text = display.text;
  copy_->screen = display.screen;
  copy_->graphics.palette = display.graphics.palette;
  copy_->graphics.shown = display.graphics.shown;
  return changed;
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
