// How a layout looks: the fixed layout screen, the blank work area, and every placed field (its
// name, a colon and one "?" per byte, in a thin black frame) and message at its text cell.
#pragma once

#include <cstdint>
#include <string>

#include "formdef/form_definition.h"

// A rectangle of pixels, both corners included.
struct PixelBox {
  int16_t x1, y1, x2, y2;
};

// The fixed regions of the layout screen.
constexpr PixelBox TITLE_BAND = {16, 16, 623, 32};
constexpr PixelBox WORK_AREA = {16, 33, 623, 384};
// The work area above the key-help bar, where the items stand.
constexpr PixelBox ITEM_AREA = {16, 33, 623, 366};
// Over the foot of the work area; it stops one pixel short of its right edge, as it always has.
constexpr PixelBox KEY_HELP_BAR = {16, 367, 622, 384};

void fillPixelBox(const PixelBox& box, int16_t colour);

// The layout screen: drop shadow, title band, work area and key-help bar on a black plane.
void drawLayoutScreen();

// Blanks the text plane and paints the work area white, key-help bar included.
void clearWorkArea();

// The layout text of field 0 to 27 as the definition now gives it: its name, a colon and one
// "?" a byte of its size, at most 77 bytes whatever a foreign file holds.
std::string fieldLayoutText(int field);

// Writes every placed field in its frame and every placed message, each where the text position
// puts its place (a place off the screen on its last row or column). Blanks nothing first. A
// field shows the text that fieldText gives for it (recedit's records show their own text); one
// for which it gives no text is left out.
void drawPlacedItems(std::string (*fieldText)(int field) = fieldLayoutText);

// Writes an item's text at 1-based row and column as drawPlacedItems does.
void writeItemText(int16_t row, int16_t column, std::string_view text);

// The pixel rectangle that a field's frame takes at 1-based row and column, around a text of
// width bytes; the move-mode eraser blanks the same rectangle. A place off the screen gives a
// rectangle off it too.
PixelBox fieldFrameBox(int row, int column, int width);
