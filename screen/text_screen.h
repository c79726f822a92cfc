// The text screen services: where and in what colour the console writes, the text cursor, and
// clearing the whole screen. Rows and columns are 1-based.
#pragma once

#include <cstdint>

// Text colours (not the graphics colour numbers): 8 to 15 reversed, 16 and above blinking.
constexpr int16_t TCOLOR_BLACK = 0;
constexpr int16_t TCOLOR_BLUE = 1;
constexpr int16_t TCOLOR_GREEN = 2;
constexpr int16_t TCOLOR_CYAN = 3;
constexpr int16_t TCOLOR_RED = 4;
constexpr int16_t TCOLOR_MAGENTA = 5;
constexpr int16_t TCOLOR_YELLOW = 6;
constexpr int16_t TCOLOR_WHITE = 7;

void setTextPosition(int16_t row, int16_t column);

// The cell the next character written goes to, where setTextPosition put it within the screen.
struct TextPosition {
  int16_t row, column;
};
TextPosition textPosition();
void setTextColor(int16_t colour);
void setCursorVisible(int16_t flag);
void clearScreen();

// The text attribute that a text colour number gives.
uint8_t textAttributeOf(int16_t colour);
