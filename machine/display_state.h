// What the PC-9801 kept in its display hardware: the 640 x 400 graphics plane, the 80 x 25 text
// plane, and the state of the console's text screen. Plain data with one owner, the Machine.
#pragma once

#include <array>
#include <cstdint>

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 400;
constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
constexpr int TEXT_CELLS = TEXT_COLUMNS * TEXT_ROWS;
constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;

// One analog palette entry: 4-bit levels of red, green and blue.
struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// The pixels carry a version number, so that whoever keeps a copy of them can tell without
// looking at 256,000 bytes that nothing was drawn since (a generation counter). Two planes of
// the same version hold the same pixels: a new plane is version 0 with every pixel 0, a copy
// keeps the version of what it copies, and the only way to change a pixel, taking the pixels
// to draw on, gives the plane a version no plane had before. Nothing that draws has to say so.
class GraphicsPlane {
 public:
  using Pixels = std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT>;

  // Colour number (0 to 15) of pixel (x, y) at index y * SCREEN_WIDTH + x.
  const Pixels& pixels() const { return pixels_; }
  // The pixels to change, for one drawing operation: the plane counts as changed from here on,
  // so they are taken anew for each operation and never kept over a present.
  Pixels& pixelsToDraw();
  uint64_t version() const { return version_; }

  std::array<PaletteEntry, 16> palette{};
  bool shown = false;

 private:
  Pixels pixels_{};
  uint64_t version_ = 0;
};

// Text attribute bits.
constexpr uint8_t ATTR_SHOWN = 0x01;
constexpr uint8_t ATTR_BLINK = 0x02;
constexpr uint8_t ATTR_REVERSE = 0x04;
constexpr uint8_t ATTR_UNDERLINE = 0x08;
constexpr uint8_t ATTR_VERTICAL_LINE = 0x10;
constexpr uint8_t ATTR_BLUE = 0x20;
constexpr uint8_t ATTR_RED = 0x40;
constexpr uint8_t ATTR_GREEN = 0x80;
// Shown in white: what a blank cell and the console start with.
constexpr uint8_t TEXT_ATTR_NORMAL = ATTR_SHOWN | ATTR_BLUE | ATTR_RED | ATTR_GREEN;

// Bit 15 of a character word marks the right half of a double-width character.
constexpr uint16_t CHAR_RIGHT_HALF = 0x8000;

struct TextPlane {
  // Cell n = row * 80 + column (both 0-based). A one-byte character is its code in the low byte;
  // a double-width character is (JIS row - 20h) in the low byte and the JIS cell in the high
  // byte, repeated in the right cell with bit 15 set. Word 0 shows nothing.
  std::array<uint16_t, TEXT_CELLS> chars{};
  std::array<uint8_t, TEXT_CELLS> attrs{};
};

// The console's text screen: where and in what colour the next character goes.
struct TextScreenState {
  int16_t row = 1;     // 1 to 25
  int16_t column = 1;  // 1 to 80
  uint8_t attribute = TEXT_ATTR_NORMAL;
  bool cursorVisible = true;
};

struct DisplayState {
  GraphicsPlane graphics;
  TextPlane text;
  TextScreenState screen;
};
