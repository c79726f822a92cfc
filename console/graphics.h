// The 640 x 400, 16-colour graphics plane behind the text: boxes, frames and lines, each clipped
// to the screen. Coordinates are signed 16-bit pixels, both corners included.
#pragma once

#include <cstdint>

#include "machine/display_state.h"

constexpr int16_t GCOLOR_BLACK = 0;
constexpr int16_t GCOLOR_BLUE = 1;
constexpr int16_t GCOLOR_RED = 2;
constexpr int16_t GCOLOR_MAGENTA = 3;
constexpr int16_t GCOLOR_GREEN = 4;
constexpr int16_t GCOLOR_CYAN = 5;
constexpr int16_t GCOLOR_YELLOW = 6;
constexpr int16_t GCOLOR_WHITE = 7;

// Levels 0 to 15 of red, green and blue for colours 0 to 15.
extern const PaletteEntry graphicsPalette[16];

void enterGraphicsMode();
void clearGraphics();
void fillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void fillCellBox(int16_t col1, int16_t y1, int16_t col2, int16_t y2, int16_t colour);
void drawFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
