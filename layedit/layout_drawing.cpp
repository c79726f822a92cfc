#include "layedit/layout_drawing.h"

#include <cstdio>
#include <cstring>

#include "charset/sjis.h"
#include "console/graphics.h"
#include "console/textplane.h"
#include "machine/display_state.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

char layoutTexts[FIELD_COUNT][FIELD_LAYOUT_TEXT_SIZE];

bool isPlaced(int16_t column, int16_t row) {
  return column != 0 && row != 0;
}

// A place that a file gives outside the screen is not shown; the placement editor brings it
// back within its bounds when the item is moved.
bool isOnScreen(int16_t column, int16_t row) {
  return row >= 1 && row <= TEXT_ROWS && column >= 1 && column <= TEXT_COLUMNS;
}

// Writes an item's text at its place. Text runs on into the next row, as the console writes it,
// but stops before the screen's last cell: writing that cell would scroll the whole layout up.
// Only a place on the two bottom rows, which no item can be moved to, comes that far.
void writeItemText(int16_t row, int16_t column, const char* text) {
  setTextPosition(row, column);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int cell = (row - 1) * TEXT_COLUMNS + (column - 1);
  size_t length = 0;
  while (bytes[length] != 0) {
    size_t size = isSjisLeadByte(bytes[length]) && bytes[length + 1] != 0 ? 2 : 1;
    int cells = static_cast<int>(size);
    // A double-width character never splits over two rows: it skips the row's last cell.
    if (size == 2 && cell % TEXT_COLUMNS == TEXT_COLUMNS - 1) ++cells;
    if (cell + cells >= TEXT_CELLS) break;
    cell += cells;
    length += size;
  }
  consoleWrite(text, length);
}

}  // namespace

PixelBox fieldFrameBox(int row, int column, int width) {
  return {static_cast<int16_t>(CELL_WIDTH * (column - 1)),
          static_cast<int16_t>(CELL_HEIGHT * (row - 1)),
          static_cast<int16_t>(CELL_WIDTH * (column - 1 + width)),
          static_cast<int16_t>(CELL_HEIGHT * row)};
}

void drawLayoutScreen() {
  clearTextPlane();
  for (int i = 0; i < 5; ++i) {
    int16_t x = static_cast<int16_t>(624 + 3 * i);
    int16_t y = static_cast<int16_t>(385 + 3 * i);
    drawLine(x, static_cast<int16_t>(16 + 5 * i), x, static_cast<int16_t>(384 + 3 * i),
             GCOLOR_BLUE);
    drawLine(static_cast<int16_t>(16 + 5 * i), y, x, y, GCOLOR_BLUE);
  }
  fillBox(16, 16, 623, 32, GCOLOR_GREEN);
  fillBox(16, 33, 623, 384, GCOLOR_WHITE);
  // The bar stops one pixel short of the work area's right edge, as it always has.
  fillBox(16, 367, 622, 384, GCOLOR_CYAN);
}

void clearWorkArea() {
  clearTextPlane();
  fillBox(16, 33, 623, 384, GCOLOR_WHITE);
}

void buildFieldLayoutTexts() {
  const FormDefinition& form = formDefinition();
  for (int i = 0; i < FIELD_COUNT; ++i) {
    // Sizes outside 0 to 60 come only from files that neither program wrote; they show as the
    // nearest size the record can hold, so the text always fits its slot.
    int marks = form.fieldSize[i];
    if (marks < 0) marks = 0;
    if (marks > FIELD_SIZE_MAX) marks = FIELD_SIZE_MAX;
    size_t nameLength = strnlen(form.fieldName[i], FIELD_NAME_MAX);
    char* text = layoutTexts[i];
    std::memcpy(text, form.fieldName[i], nameLength);
    text[nameLength] = ':';
    std::memset(text + nameLength + 1, '?', static_cast<size_t>(marks));
    text[nameLength + 1 + marks] = '\0';
  }
}

const char* fieldLayoutText(int field) {
  return layoutTexts[field];
}

void drawPlacedItems() {
  const FormDefinition& form = formDefinition();
  setTextColor(TCOLOR_BLACK);
  for (int i = 0; i < FIELD_COUNT; ++i) {
    if (!isPlaced(form.fieldColumn[i], form.fieldRow[i])) continue;
    if (!isOnScreen(form.fieldColumn[i], form.fieldRow[i])) continue;
    setTextColor(TCOLOR_BLACK);
    writeItemText(form.fieldRow[i], form.fieldColumn[i], layoutTexts[i]);
    PixelBox frame = fieldFrameBox(form.fieldRow[i], form.fieldColumn[i],
                                   static_cast<int>(std::strlen(layoutTexts[i])));
    drawFrame(frame.x1, frame.y1, frame.x2, frame.y2, GCOLOR_BLACK);
  }
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    if (!isPlaced(form.messageColumn[i], form.messageRow[i])) continue;
    if (!isOnScreen(form.messageColumn[i], form.messageRow[i])) continue;
    char text[MESSAGE_MAX + 1];
    std::snprintf(text, sizeof text, "%.*s", MESSAGE_MAX, form.messageText[i]);
    writeItemText(form.messageRow[i], form.messageColumn[i], text);
  }
}
