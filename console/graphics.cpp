#include "console/graphics.h"

#include <algorithm>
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

// The plane to draw on, taken once by each operation (which marks the plane as drawn on).
uint8_t* drawingPlane() {
  return machine().display.graphics.pixelsToDraw().data();
}

uint8_t colourNumber(int16_t colour) {
  return static_cast<uint8_t>(colour & 0x0F);
}

// Unclipped: callers must do clipping.
void fillRow(uint8_t* plane, int y, int x1, int x2, uint8_t colour) {
  std::fill(plane + y * SCREEN_WIDTH + x1, plane + y * SCREEN_WIDTH + x2 + 1, colour);
}

void putPixel(uint8_t* plane, int x, int y, uint8_t colour) {
  plane[y * SCREEN_WIDTH + x] = colour;
}

}  // namespace

void enterGraphicsMode() {
  GraphicsPlane& graphics = machine().display.graphics;
  clearGraphics();
  for (int i = 0; i < 16; ++i) graphics.palette[i] = graphicsPalette[i];
  graphics.shown = true;
}

void clearGraphics() {
  machine().display.graphics.pixelsToDraw().fill(0);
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
  uint8_t* plane = drawingPlane();
  for (int y = y1; y <= y2; ++y) fillRow(plane, y, x1, x2, c);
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
  uint8_t* plane = drawingPlane();
  for (int y = y1; y <= y2; ++y)
    fillRow(plane, y, col1 * CELL_WIDTH, col2 * CELL_WIDTH + CELL_WIDTH - 1, c);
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
  uint8_t* plane = drawingPlane();
  if (!topOff) fillRow(plane, y1, x1, x2, c);
  int sideFirst = topOff ? 0 : y1 + 1;
  int sideLast = bottomOff ? Y_MAX : y2 - 1;
  for (int y = sideFirst; y <= sideLast; ++y) {
    if (!leftOff) putPixel(plane, x1, y, c);
    if (!rightOff) putPixel(plane, x2, y, c);
  }
  if (!bottomOff) fillRow(plane, y2, x1, x2, c);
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

// A line of one row, clipped to the plane and filled whichever end comes first.
void drawRowLine(uint8_t* plane, int y, int x1, int x2, uint8_t colour) {
  int left = x1 < x2 ? x1 : x2;
  int right = x1 < x2 ? x2 : x1;
  if (left > X_MAX || right < 0 || y > Y_MAX || y < 0) return;
  if (left < 0) left = 0;
  if (right > X_MAX) right = X_MAX;
  fillRow(plane, y, left, right, colour);
}

// Clips the line from a to b to the plane, moving each end in turn onto the border it lies
// beyond, four moves at most. Returns whether anything of the line is left to draw.
bool clipLine(EndPoint& a, EndPoint& b) {
  for (int step = 0; step <= 4; ++step) {
    if (a.code == 0 && b.code == 0) return true;
    if ((a.code & b.code) != 0 || step == 4) return false;
    if (step % 2 == 0) {
      clipStep(a, b);
    } else {
      clipStep(b, a);
    }
  }
  return false;
}

// Draws the line from s to e (s.x <= e.x, both on the plane) a pixel for each step along its
// longer axis. The shorter axis moves on by one whenever the 16-bit fraction accumulator, which
// starts at the start row and grows by the slope each step, carries; a diagonal, whose slope is
// 1.0, carries on every step.
void stepLine(uint8_t* plane, const EndPoint& s, const EndPoint& e, uint8_t colour) {
  const int dx = e.x - s.x;
  const int dy = e.y - s.y;
  const int rows = std::abs(dy);
  const int rowStep = dy >= 0 ? 1 : -1;
  const bool steep = rows > dx;
  const int steps = steep ? rows : dx;
  const int across = steep ? dx : rows;
  const uint32_t slope =
      steps == 0 ? 0 : static_cast<uint32_t>((static_cast<uint64_t>(across) << 16) / steps);
  // Each step along the longer axis, and the move of the shorter one on a carry.
  const int alongX = steep ? 0 : 1;
  const int alongY = steep ? rowStep : 0;
  const int carryX = steep ? 1 : 0;
  const int carryY = steep ? 0 : rowStep;
  uint32_t accumulator = static_cast<uint32_t>(s.y) & 0xFFFF;
  int x = s.x;
  int y = s.y;
  putPixel(plane, x, y, colour);
  for (int k = 1; k <= steps; ++k) {
    x += alongX;
    y += alongY;
    accumulator += slope;
    if (accumulator > 0xFFFF) {
      accumulator &= 0xFFFF;
      x += carryX;
      y += carryY;
    }
    putPixel(plane, x, y, colour);
  }
}

}  // namespace

void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  const uint8_t c = colourNumber(colour);
  if (y1 == y2) {
    drawRowLine(drawingPlane(), y1, x1, x2, c);
    return;
  }
  EndPoint a{x1, y1, xCode(x1) | yCode(y1)};
  EndPoint b{x2, y2, xCode(x2) | yCode(y2)};
  if (!clipLine(a, b)) return;
  if (a.x <= b.x) {
    stepLine(drawingPlane(), a, b, c);
  } else {
    stepLine(drawingPlane(), b, a, c);
  }
}
