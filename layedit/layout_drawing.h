// How a layout looks: the fixed layout screen, the blank work area, and every placed field (its
// name, a colon and one "?" per byte, in a thin black frame) and message at its text cell.
#pragma once

#include "formdef/form_definition.h"

// A field's layout text fits its slot whatever the definition holds: at most 16 bytes of name,
// the colon and at most 60 marks.
constexpr int FIELD_LAYOUT_TEXT_SIZE = 80;

// The layout screen: drop shadow, title band, work area and key-help bar on a black plane.
void drawLayoutScreen();

// Blanks the text plane and paints the work area white, key-help bar included.
void clearWorkArea();

// Builds the 28 layout texts from the field names and sizes.
void buildFieldLayoutTexts();

// Writes every placed field in its frame and every placed message. Blanks nothing first.
void drawPlacedItems();

// The layout text of field 0 to 27, as buildFieldLayoutTexts last built it.
const char* fieldLayoutText(int field);

// The pixel rectangle that a field's frame takes at 1-based row and column, on the screen,
// around a text of width bytes; the move-mode eraser blanks the same rectangle.
struct PixelBox {
  int16_t x1, y1, x2, y2;
};
PixelBox fieldFrameBox(int row, int column, int width);
