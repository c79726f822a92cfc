#include "render/render.h"

#include <sys/random.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <chrono>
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

// A cell's graphics is recorded in 64 bits. Most cells' 16 pixel rows are all one word (a blank
// cell, or one crossed by vertical lines only): such a plain cell is recorded exactly, as that
// word, and marked plain. Any other cell's record is a print, a polynomial in a key k over the
// field of 2^64 elements (polynomials over GF(2) modulo the irreducible x^64 + x^4 + x^3 + x + 1,
// added by exclusive or) with the eight pixel bytes of row r, as one word, the coefficient of
// k^(r+1). Two cells of several rows with the same print differ by a polynomial of degree 16
// at most whose root is k. So:
// - a change in one pixel row leaves one coefficient different: d * k^(r+1), never 0 in a
//   field, always seen;
// - the same pattern changed in a run of rows (a vertical line, a box of one colour over one
//   background) leaves d * k^a * (1 + k + ... + k^(m-1)): never 0 for a key none of whose powers
//   k^1 to k^16 is 1, as the key is drawn;
// - any other change is missed only for the at most 16 keys that are roots of it, out of the
//   2^64 that are drawn from, once for each run: a chance below 16 / 2^64, 10^-18, for each pair
//   of differing cells, whatever their pixels. A fixed key would give that chance over drawings
//   that do not know it, but would miss the same change every time; a drawn one does not.
// A checksum, a sum or an exclusive or of the rows would miss whole kinds of change (two pixels
// or two rows swapped, the same pattern drawn into two rows); this cannot.
constexpr int PRINT_TERMS = CELL_HEIGHT;

struct CarrylessProduct {
  uint64_t low = 0;
  uint64_t high = 0;
};

CarrylessProduct carrylessProduct(uint64_t a, uint64_t b) {
  CarrylessProduct product;
  for (int bit = 0; bit < 64; ++bit) {
    if (!((b >> bit) & 1)) continue;
    product.low ^= a << bit;
    if (bit > 0) product.high ^= a >> (64 - bit);
  }
  return product;
}

// The product of 128 bits brought below x^64: x^64 is x^4 + x^3 + x + 1.
uint64_t reducedPrint(CarrylessProduct product) {
  const uint64_t high = product.high;
  // The bits of high * (x^4 + x^3 + x + 1) above x^63, four at most, fold once more.
  const uint64_t over = (high >> 60) ^ (high >> 61) ^ (high >> 63);
  const uint64_t folded = high ^ (high << 1) ^ (high << 3) ^ (high << 4);
  return product.low ^ folded ^ over ^ (over << 1) ^ (over << 3) ^ (over << 4);
}

uint64_t fieldProduct(uint64_t a, uint64_t b) {
  return reducedPrint(carrylessProduct(a, b));
}

// The key drawn for this run, and its powers k^1 to k^16.
struct PrintPowers {
  std::array<uint64_t, PRINT_TERMS> of;
  PrintPowers() {
    for (uint64_t draw = 0;; ++draw) {
      uint64_t key = 0;
      if (getrandom(&key, sizeof key, GRND_NONBLOCK) != sizeof key) {
        // No randomness to be had (a kernel without it so early): the clock stands in.
        key = (uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) + draw) *
              0x9E3779B97F4A7C15u;
      }
      uint64_t power = key;
      bool repeats = key == 0;
      for (uint64_t& term : of) {
        term = power;
        repeats |= power == 1;
        power = fieldProduct(power, key);
      }
      if (!repeats) return;
    }
  }
};

const PrintPowers& printPowers() {
  static const PrintPowers powers;
  return powers;
}

uint64_t pixelRow(const uint8_t* pixels) {
  uint64_t row;
  std::memcpy(&row, pixels, sizeof row);
  return row;
}

// The print of the cell whose top left pixel is at origin.
using PrintOfCell = uint64_t (*)(const uint8_t* origin, const PrintPowers& powers);

uint64_t printOfCellPortably(const uint8_t* origin, const PrintPowers& powers) {
  CarrylessProduct sum;
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    const CarrylessProduct term =
        carrylessProduct(pixelRow(origin + y * SCREEN_WIDTH), powers.of[y]);
    sum.low ^= term.low;
    sum.high ^= term.high;
  }
  return reducedPrint(sum);
}

#if defined(__x86_64__)
// The same with the processor's carry-less multiply: 16 of them, which cost less than a test of
// each row that would leave some out.
__attribute__((target("pclmul"))) uint64_t printOfCellWithPclmul(const uint8_t* origin,
                                                                 const PrintPowers& powers) {
  __m128i even = _mm_setzero_si128();
  __m128i odd = _mm_setzero_si128();
  for (int y = 0; y < CELL_HEIGHT; y += 2) {
    const __m128i rowEven =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(origin + y * SCREEN_WIDTH));
    const __m128i rowOdd =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(origin + (y + 1) * SCREEN_WIDTH));
    const __m128i powerEven = _mm_cvtsi64_si128(static_cast<long long>(powers.of[y]));
    const __m128i powerOdd = _mm_cvtsi64_si128(static_cast<long long>(powers.of[y + 1]));
    even = _mm_xor_si128(even, _mm_clmulepi64_si128(rowEven, powerEven, 0x00));
    odd = _mm_xor_si128(odd, _mm_clmulepi64_si128(rowOdd, powerOdd, 0x00));
  }
  const __m128i sum = _mm_xor_si128(even, odd);
  return reducedPrint(CarrylessProduct{uint64_t(_mm_cvtsi128_si64(sum)),
                                       uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)))});
}

bool havePclmul() {
  static const bool have = __builtin_cpu_supports("pclmul");
  return have;
}
#endif

CellSet changedCellsOf(const DisplayState& before, const DisplayState& after, bool trustStamps) {
  CellSet cells;
  const GraphicsPlane& a = before.graphics;
  const GraphicsPlane& b = after.graphics;
  if (planeChanged(a.shown, a.palette, b.shown, b.palette)) return cells.set();
  if (b.shown) {
    // Whole pixel lines first; within a line that changed, the cells it crosses.
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      const uint64_t stamp = b.bandStamps[y / CELL_HEIGHT];
      if (trustStamps && stamp != 0 && stamp == a.bandStamps[y / CELL_HEIGHT]) {
        y += CELL_HEIGHT - 1;
        continue;
      }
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
  addTextChanges(before.text, before.screen, after.text, after.screen, cells);
  return cells;
}

}  // namespace

CellSet changedCells(const DisplayState& before, const DisplayState& after) {
  return changedCellsOf(before, after, false);
}

CellSet changedCellsTrustingStamps(const DisplayState& before, const DisplayState& after) {
  return changedCellsOf(before, after, true);
}

void recordDisplay(const DisplayState& display, DisplayRecord& record, PrintWay way) {
  record.text = display.text;
  record.screen = display.screen;
  record.palette = display.graphics.palette;
  record.graphicsShown = display.graphics.shown;
  const PrintPowers& powers = printPowers();
  PrintOfCell printOfCell = printOfCellPortably;
#if defined(__x86_64__)
  if (way == PrintWay::Fastest && havePclmul()) printOfCell = printOfCellWithPclmul;
#else
  (void)way;
#endif
  const uint8_t* pixels = display.graphics.pixels.data();
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    const uint8_t* origin = pixels + (cell / TEXT_COLUMNS) * CELL_HEIGHT * SCREEN_WIDTH +
                            (cell % TEXT_COLUMNS) * CELL_WIDTH;
    const uint64_t first = pixelRow(origin);
    uint64_t unlike = 0;
    for (int y = 1; y < CELL_HEIGHT; ++y) unlike |= pixelRow(origin + y * SCREEN_WIDTH) ^ first;
    const bool plain = unlike == 0;
    record.plainCells[cell] = plain;
    record.graphicsCells[cell] = plain ? first : printOfCell(origin, powers);
  }
}

CellSet changedCells(const DisplayRecord& before, const DisplayRecord& after) {
  CellSet cells;
  if (planeChanged(before.graphicsShown, before.palette, after.graphicsShown, after.palette)) {
    return cells.set();
  }
  if (after.graphicsShown) {
    cells = before.plainCells ^ after.plainCells;
    for (int cell = 0; cell < TEXT_CELLS; ++cell) {
      if (before.graphicsCells[cell] != after.graphicsCells[cell]) cells.set(cell);
    }
  }
  addTextChanges(before.text, before.screen, after.text, after.screen, cells);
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
  kept.graphics.bandStamps = display.graphics.bandStamps;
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
