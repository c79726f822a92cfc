#include "console/graphics.h"

#include <cstdlib>

#include "machine/machine.h"

const PaletteEntry graphicsPalette[16] = {
    {0, 0, 0},   {0, 0, 15},   {15, 0, 0},  {15, 0, 15},  {0, 15, 0}, {0, 15, 15},
    {15, 15, 0}, {15, 15, 15}, {0, 0, 0},   {0, 0, 15},   {15, 0, 0}, {15, 0, 15},
    {0, 15, 0},  {0, 15, 15},  {15, 15, 0}, {15, 15, 15},
};

namespace {

constexpr int X_MAX = SCREEN_WIDTH - 1;
constexpr int Y_MAX = SCREEN_HEIGHT - 1;

uint8_t* plane() {
  return machine().display.graphics.pixels.data();
}

uint8_t colourNumber(int16_t colour) {
  return static_cast<uint8_t>(colour & 0x0F);
}

// Unclipped: callers must do clipping.
void fillRow(int y, int x1, int x2, uint8_t colour) {
  uint8_t* row = plane() + y * SCREEN_WIDTH;
  for (int x = x1; x <= x2; ++x) row[x] = colour;
}

void putPixel(int x, int y, uint8_t colour) {
  plane()[y * SCREEN_WIDTH + x] = colour;
}

}  // namespace

void enterGraphicsMode() {
  GraphicsPlane& graphics = machine().display.graphics;
  clearGraphics();
  for (int i = 0; i < 16; ++i) graphics.palette[i] = graphicsPalette[i];
  graphics.shown = true;
}

void clearGraphics() {
  machine().display.graphics.pixels.fill(0);
}

void fillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  if (y1 > Y_MAX) return;
  if (y1 < 0) y1 = 0;
  if (y2 < y1) return;
  if (y2 > Y_MAX) y2 = Y_MAX;
  if (x1 > X_MAX) return;
  if (x1 < 0) x1 = 0;
  if (x2 < x1) return;
  if (x2 > X_MAX) x2 = X_MAX;
  uint8_t c = colourNumber(colour);
  for (int y = y1; y <= y2; ++y) fillRow(y, x1, x2, c);
}

void fillCellBox(int16_t col1, int16_t y1, int16_t col2, int16_t y2, int16_t colour) {
  if (y1 < 0) y1 = 0;
  if (y1 > Y_MAX) return;
  if (y2 < y1) return;
  if (y2 > Y_MAX) y2 = Y_MAX;
  if (col1 < 0) col1 = 0;
  if (col1 > TEXT_COLUMNS - 1) return;
  if (col2 < col1) return;
  if (col2 > TEXT_COLUMNS - 1) col2 = TEXT_COLUMNS - 1;
  uint8_t c = colourNumber(colour);
  for (int y = y1; y <= y2; ++y)
    fillRow(y, col1 * CELL_WIDTH, col2 * CELL_WIDTH + CELL_WIDTH - 1, c);
}

void drawFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  bool topOff = false, bottomOff = false, leftOff = false, rightOff = false;
  if (y1 > Y_MAX) return;
  if (y1 < 0) {
    topOff = true;
    y1 = 0;
  }
  if (y2 < 0) return;
  // With the bottom edge off the screen the emptiness test uses 400, and the sides run to 399.
  int bottom = y2;
  if (y2 > Y_MAX) {
    bottomOff = true;
    bottom = SCREEN_HEIGHT;
  }
  if (bottom <= y1) return;
  if (x1 > X_MAX) return;
  if (x1 < 0) {
    leftOff = true;
    x1 = 0;
  }
  if (x2 < 0) return;
  if (x2 > X_MAX) {
    rightOff = true;
    x2 = X_MAX;
  }
  if (x2 < x1) return;
  if (topOff && bottomOff && leftOff && rightOff) return;

  uint8_t c = colourNumber(colour);
  if (!topOff) fillRow(y1, x1, x2, c);
  int sideFirst = topOff ? 0 : y1 + 1;
  int sideLast = bottomOff ? Y_MAX : y2 - 1;
  for (int y = sideFirst; y <= sideLast; ++y) {
    if (!leftOff) putPixel(x1, y, c);
    if (!rightOff) putPixel(x2, y, c);
  }
  if (!bottomOff) fillRow(y2, x1, x2, c);
}

namespace {

enum : int { CODE_LEFT = 1, CODE_RIGHT = 2, CODE_BELOW = 4, CODE_ABOVE = 8 };

int xCode(int x) {
  return (x < 0 ? CODE_LEFT : 0) | (x > X_MAX ? CODE_RIGHT : 0);
}
int yCode(int y) {
  return (y > Y_MAX ? CODE_BELOW : 0) | (y < 0 ? CODE_ABOVE : 0);
}

struct EndPoint {
  int x;
  int y;
  int code;
};

// The product as the reference formed it: in 32 bits, wrapping on overflow.
int32_t product32(int a, int b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Moves p onto the first border it lies beyond, along the line through p and q.
void clipStep(EndPoint& p, const EndPoint& q) {
  if (p.code == 0) return;
  if (p.code & (CODE_ABOVE | CODE_BELOW)) {
    int border = (p.code & CODE_ABOVE) ? 0 : Y_MAX;
    p.x = p.x + product32(border - p.y, q.x - p.x) / (q.y - p.y);
    p.y = border;
    p.code = xCode(p.x);
    return;
  }
  int border = (p.code & CODE_LEFT) ? 0 : X_MAX;
  p.y = p.y + product32(border - p.x, q.y - p.y) / (q.x - p.x);
  p.x = border;
  p.code = yCode(p.y);
}

}  // namespace

void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  uint8_t c = colourNumber(colour);
  if (y1 == y2) {
    int xa = x1 < x2 ? x1 : x2;
    int xb = x1 < x2 ? x2 : x1;
    if (xa > X_MAX || xb < 0 || y1 > Y_MAX || y1 < 0) return;
    if (xa < 0) xa = 0;
    if (xb > X_MAX) xb = X_MAX;
    fillRow(y1, xa, xb, c);
    return;
  }

  EndPoint a{x1, y1, xCode(x1) | yCode(y1)};
  EndPoint b{x2, y2, xCode(x2) | yCode(y2)};
  auto accepted = [&] { return a.code == 0 && b.code == 0; };
  auto rejected = [&] { return (a.code & b.code) != 0; };
  bool visible = false;
  for (int step = 0; step <= 4; ++step) {
    if (accepted()) {
      visible = true;
      break;
    }
    if (rejected() || step == 4) break;
    if (step % 2 == 0) {
      clipStep(a, b);
    } else {
      clipStep(b, a);
    }
  }
  if (!visible) return;

  const EndPoint& s = a.x <= b.x ? a : b;
  const EndPoint& e = a.x <= b.x ? b : a;
  int dx = e.x - s.x;
  int dy = e.y - s.y;
  int m = std::abs(dy);
  int rowStep = dy >= 0 ? 1 : -1;
  // The fraction accumulator starts at the start point's row number, as the reference did.
  uint32_t accumulator = static_cast<uint32_t>(s.y) & 0xFFFF;
  if (m == dx) {
    for (int k = 0; k <= dx; ++k) putPixel(s.x + k, s.y + rowStep * k, c);
  } else if (m < dx) {
    uint32_t slope = static_cast<uint32_t>((static_cast<uint64_t>(m) << 16) / dx);
    int y = s.y;
    for (int k = 0; k <= dx; ++k) {
      if (k > 0) {
        accumulator += slope;
        if (accumulator > 0xFFFF) {
          accumulator &= 0xFFFF;
          y += rowStep;
        }
      }
      putPixel(s.x + k, y, c);
    }
  } else {
    uint32_t slope = static_cast<uint32_t>((static_cast<uint64_t>(dx) << 16) / m);
    int x = s.x;
    for (int k = 0; k <= m; ++k) {
      if (k > 0) {
        accumulator += slope;
        if (accumulator > 0xFFFF) {
          accumulator &= 0xFFFF;
          ++x;
        }
      }
      putPixel(x, s.y + rowStep * k, c);
    }
  }
}
