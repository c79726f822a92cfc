#include "layedit/layout_drawing.h"

#include <algorithm>
#include <cstring>

#include "charset/sjis.h"
#include "console/graphics.h"
#include "console/textplane.h"
#include "machine/display_state.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

bool isPlaced(int16_t column, int16_t row) {
  return column != 0 && row != 0;
}

}  // namespace

// Writes an item's text at its place, or where the text position clamps a place off the screen.
// Text runs on into the next row, as the console writes it, but stops before the screen's last
// cell: writing that cell would scroll the whole layout up. Only a place on the two bottom rows,
// which no item can be moved to, or off the screen comes that far.
void writeItemText(int16_t row, int16_t column, std::string_view text) {
  setTextPosition(row, column);
  const TextPosition start = textPosition();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  int cell = (start.row - 1) * TEXT_COLUMNS + (start.column - 1);
  size_t length = 0;
  while (length < text.size()) {
    size_t size = isSjisLeadByte(bytes[length]) && length + 1 < text.size() ? 2 : 1;
    int cells = static_cast<int>(size);
    // A double-width character never splits over two rows: it skips the row's last cell.
    if (size == 2 && cell % TEXT_COLUMNS == TEXT_COLUMNS - 1) ++cells;
    if (cell + cells >= TEXT_CELLS) break;
    cell += cells;
    length += size;
  }
  consoleWrite(text.data(), length);
}

void fillPixelBox(const PixelBox& box, int16_t colour) {
  fillBox(box.x1, box.y1, box.x2, box.y2, colour);
}

PixelBox fieldFrameBox(int row, int column, int width) {
  // Held just outside the screen, so that a far place neither wraps round the 16-bit
  // coordinates nor shows an edge that lies off the screen.
  const auto x = [](int value) {
    return static_cast<int16_t>(std::clamp(value, -1, SCREEN_WIDTH));
  };
  const auto y = [](int value) {
    return static_cast<int16_t>(std::clamp(value, -1, SCREEN_HEIGHT));
  };
  return {x(CELL_WIDTH * (column - 1)), y(CELL_HEIGHT * (row - 1)),
          x(CELL_WIDTH * (column - 1 + width)), y(CELL_HEIGHT * row)};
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
  fillPixelBox(TITLE_BAND, GCOLOR_GREEN);
  fillPixelBox(WORK_AREA, GCOLOR_WHITE);
  fillPixelBox(KEY_HELP_BAR, GCOLOR_CYAN);
}

void clearWorkArea() {
  clearTextPlane();
  fillPixelBox(WORK_AREA, GCOLOR_WHITE);
}

std::string fieldLayoutText(int field) {
  const FormDefinition& form = formDefinition();
  // Sizes outside 0 to 60 come only from files that neither program wrote; they show as the
  // nearest size the record can hold.
  const int marks = std::clamp<int>(form.fieldSize[field], 0, FIELD_SIZE_MAX);
  std::string text(form.fieldName[field], strnlen(form.fieldName[field], FIELD_NAME_MAX));
  text += ':';
  text.append(static_cast<size_t>(marks), '?');
  return text;
}

void drawPlacedItems(std::string (*fieldText)(int field)) {
  const FormDefinition& form = formDefinition();
  setTextColor(TCOLOR_BLACK);
  for (int i = 0; i < FIELD_COUNT; ++i) {
    if (!isPlaced(form.fieldColumn[i], form.fieldRow[i])) continue;
    setTextColor(TCOLOR_BLACK);
    const std::string text = fieldText(i);
    if (text.empty()) continue;  // a field that the text maker leaves out
    writeItemText(form.fieldRow[i], form.fieldColumn[i], text);
    // The frame stands at the place itself: one off the screen lies off it.
    PixelBox frame =
        fieldFrameBox(form.fieldRow[i], form.fieldColumn[i], static_cast<int>(text.size()));
    drawFrame(frame.x1, frame.y1, frame.x2, frame.y2, GCOLOR_BLACK);
  }
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    if (!isPlaced(form.messageColumn[i], form.messageRow[i])) continue;
    const char* text = form.messageText[i];
    writeItemText(form.messageRow[i], form.messageColumn[i],
                  std::string_view(text, strnlen(text, MESSAGE_MAX)));
  }
}
