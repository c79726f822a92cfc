#include "defedit/line_edit.h"

#include "console/graphics.h"
#include "console/textplane.h"
#include "defedit/editor_texts.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

void fillBar(int16_t row, int16_t column, size_t cells, int16_t colour) {
  const int16_t firstColumn = static_cast<int16_t>(column - 1);
  const int16_t top = static_cast<int16_t>((row - 1) * CELL_HEIGHT);
  fillCellBox(firstColumn, top, static_cast<int16_t>(firstColumn + cells - 1),
              static_cast<int16_t>(top + CELL_HEIGHT), colour);
}

}  // namespace

void editSlotOnBar(int16_t row, int16_t column, char* slot, size_t capacity,
                   void (*rewriteTexts)()) {
  setTextColor(TCOLOR_WHITE);
  setCursorVisible(1);
  fillBar(row, column, capacity, GCOLOR_BLACK);
  setTextPosition(row, column);
  char line[LINE_INPUT_MAX + 1];
  if (readInputLine(line)) storeTypedText(line, slot, capacity);
  setTextColor(TCOLOR_BLACK);
  fillBar(row, column, capacity, GCOLOR_WHITE);
  setCursorVisible(0);
  clearTextPlane();
  rewriteTexts();
}
