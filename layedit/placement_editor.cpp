#include "layedit/placement_editor.h"

#include <cstring>

#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "formdef/form_definition.h"
#include "layedit/layout_drawing.h"
#include "machine/display_state.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

const char LIST_MODE_HELP[] = "[↑↓]…レコード移動  [ESC]…中止　[RETURN]…決定  [SHIFT+RETURN]…終了";
// Eleven blanks before and nine after: it covers every cell of the list-mode help.
const char MOVE_MODE_HELP[] = "           [↑↓←→]…レコード移動  [ESC]…消去　[RETURN]…決定         ";

// Sixty blanks, the width of the longest message, clear the name on the title band.
const char ITEM_LINE_BLANKS[] = "                                                            ";
// A whole row of blanks. Seventy-eight of them reach the farthest column that an item within its
// bounds reaches; only a field too wide for the work area reaches further.
const char ROW_BLANKS[] =
    "                                                                                ";
constexpr int ERASED_COLUMNS = 78;

enum class ItemKind { Field, Message };

struct Item {
  ItemKind kind = ItemKind::Field;
  int number = 0;
};

// Where an item may stand in move mode, 1-based text cells.
struct PlaceBounds {
  int startRow, startColumn;
  int lowestRow, highestRow;
  int lowestColumn, highestColumn;
};

// A field's frame needs a row and a column of work area around it; a message needs none.
PlaceBounds boundsOf(ItemKind kind, int width) {
  if (kind == ItemKind::Field) return {4, 4, 4, 22, 4, 78 - width};
  return {3, 3, 3, 23, 3, 79 - width};
}

struct Place {
  int16_t& column;
  int16_t& row;
};

Place placeOf(const Item& item) {
  FormDefinition& form = formDefinition();
  if (item.kind == ItemKind::Field) {
    return {form.fieldColumn[item.number], form.fieldRow[item.number]};
  }
  return {form.messageColumn[item.number], form.messageRow[item.number]};
}

int widthOf(const Item& item) {
  if (item.kind == ItemKind::Field) return static_cast<int>(fieldLayoutText(item.number).size());
  return static_cast<int>(strnlen(formDefinition().messageText[item.number], MESSAGE_MAX));
}

// Holds a place within its bounds. An arrow key moves one cell, so for a place that was within
// them this is the same as sending a step past a bound back to it; a place that was already
// outside (read from a file, or a field whose text has grown since) comes back at once. The
// highest column is applied before the lowest, so a field too wide for the work area keeps the
// lowest column.
void keepWithinBounds(Place place, const PlaceBounds& bounds) {
  if (place.row < bounds.lowestRow) place.row = static_cast<int16_t>(bounds.lowestRow);
  if (place.row > bounds.highestRow) place.row = static_cast<int16_t>(bounds.highestRow);
  if (place.column > bounds.highestColumn) {
    place.column = static_cast<int16_t>(bounds.highestColumn);
  }
  if (place.column < bounds.lowestColumn) place.column = static_cast<int16_t>(bounds.lowestColumn);
}

void drawKeyHelpBar(const char* help, int16_t column) {
  fillPixelBox(KEY_HELP_BAR, GCOLOR_CYAN);
  putTextAt(23, column, 1, help);
}

void showCurrentItem(const Item& item) {
  setTextPosition(2, 16);
  consolePrintf("%s", ITEM_LINE_BLANKS);
  setTextColor(TCOLOR_BLACK);
  setTextPosition(2, 6);
  const FormDefinition& form = formDefinition();
  if (item.kind == ItemKind::Field) {
    consolePrintf("REC No.%2d:%.*s", item.number, FIELD_NAME_MAX, form.fieldName[item.number]);
  } else {
    consolePrintf("MES No.%2d:%.*s", item.number, MESSAGE_MAX, form.messageText[item.number]);
  }
  setTextColor(TCOLOR_WHITE);
}

// Blanks the item's row and the rectangle its frame takes, until the next redraw.
void eraseItem(Place place, int width) {
  setTextPosition(place.row, 1);
  int columns = place.column - 1 + width;
  if (columns < ERASED_COLUMNS) columns = ERASED_COLUMNS;
  if (columns > TEXT_COLUMNS) columns = TEXT_COLUMNS;
  consoleWrite(ROW_BLANKS, static_cast<size_t>(columns));
  fillPixelBox(fieldFrameBox(place.row, place.column, width), GCOLOR_WHITE);
}

void emptyKeyboardBuffer() {
  while (pollKey() != 0) {
  }
}

void moveItem(const Item& item) {
  Place place = placeOf(item);
  const int width = widthOf(item);
  const PlaceBounds bounds = boundsOf(item.kind, width);
  const bool wasDrawn = place.column != 0 && place.row != 0;
  if (place.column == 0) place.column = static_cast<int16_t>(bounds.startColumn);
  if (place.row == 0) place.row = static_cast<int16_t>(bounds.startRow);
  const int16_t row = place.row;
  const int16_t column = place.column;
  keepWithinBounds(place, bounds);
  if (wasDrawn && (place.row != row || place.column != column)) {
    // The item was drawn where it stood, outside the bounds: perhaps over the title band or the
    // key-help bar, on the black beyond the work area, or cut at the screen's edge. The screen
    // is drawn afresh, so that nothing of it stays behind at the old place.
    clearGraphics();
    drawLayoutScreen();
    showCurrentItem(item);
  }

  KeyCode key = 0;
  do {
    // Only a field has a frame that would stay behind on the work area.
    if (item.kind == ItemKind::Field) fillPixelBox(ITEM_AREA, GCOLOR_WHITE);
    drawPlacedItems();
    drawKeyHelpBar(MOVE_MODE_HELP, 2);
    // Keys typed while the screen was redrawn are dropped: only a key pressed after it counts.
    emptyKeyboardBuffer();
    key = readKey();
    eraseItem(place, width);
    if (key == KEY_UP) --place.row;
    if (key == KEY_DOWN) ++place.row;
    if (key == KEY_LEFT) --place.column;
    if (key == KEY_RIGHT) ++place.column;
    keepWithinBounds(place, bounds);
  } while (key != KEY_RETURN && key != KEY_ESC);

  if (key == KEY_ESC) {
    place.column = 0;
    place.row = 0;
  }
  clearWorkArea();
  drawPlacedItems();
}

// The ring runs field 0 to 27, message 0 to 9, and back to field 0.
Item stepThroughRing(Item item, int step) {
  item.number += step;
  if (item.kind == ItemKind::Field && item.number < 0)
    return {ItemKind::Message, MESSAGE_COUNT - 1};
  if (item.kind == ItemKind::Message && item.number < 0) return {ItemKind::Field, FIELD_COUNT - 1};
  if (item.kind == ItemKind::Message && item.number >= MESSAGE_COUNT) return {ItemKind::Field, 0};
  if (item.kind == ItemKind::Field && item.number >= FIELD_COUNT) return {ItemKind::Message, 0};
  return item;
}

}  // namespace

void editPlacements() {
  clearWorkArea();
  drawPlacedItems();
  Item current;
  KeyCode key = 0;
  do {
    drawKeyHelpBar(LIST_MODE_HELP, 4);
    setCursorVisible(0);
    showCurrentItem(current);
    // List mode keeps keys typed ahead.
    key = readKey();
    if (key == KEY_RETURN) moveItem(current);
    if (key == KEY_UP) current = stepThroughRing(current, -1);
    if (key == KEY_DOWN) current = stepThroughRing(current, +1);
  } while (key != KEY_SHIFT_RETURN && key != KEY_ESC);

  if (key == KEY_SHIFT_RETURN) saveFormDefinition(DefinitionMembers::Places);
}
