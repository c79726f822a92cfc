#include "screen/text_screen.h"

#include "console/textplane.h"
#include "machine/machine.h"

uint8_t textAttributeOf(int16_t colour) {
  uint8_t attribute = ATTR_SHOWN;
  if (colour & 1) attribute |= ATTR_BLUE;
  if (colour & 2) attribute |= ATTR_GREEN;
  if (colour & 4) attribute |= ATTR_RED;
  if ((colour >= 8 && colour <= 15) || colour >= 24) attribute |= ATTR_REVERSE;
  if (colour >= 16) attribute |= ATTR_BLINK;
  return attribute;
}

void setTextPosition(int16_t row, int16_t column) {
  TextScreenState& screen = machine().display.screen;
  screen.row = row > TEXT_ROWS ? TEXT_ROWS : (row < 1 ? 1 : row);
  screen.column = column > TEXT_COLUMNS ? TEXT_COLUMNS : (column < 1 ? 1 : column);
}

TextPosition textPosition() {
  const TextScreenState& screen = machine().display.screen;
  return {screen.row, screen.column};
}

void setTextColor(int16_t colour) {
  machine().display.screen.attribute = textAttributeOf(colour);
}

void setCursorVisible(int16_t flag) {
  machine().display.screen.cursorVisible = flag != 0;
}

void clearScreen() {
  DisplayState& display = machine().display;
  display.text.chars.fill(0);
  display.text.attrs.fill(TEXT_ATTR_NORMAL);
  display.graphics.pixelsToDraw().fill(0);
  setTextPosition(1, 1);
}
