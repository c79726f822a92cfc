#include <cstring>

#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "defedit/defedit.h"
#include "defedit/editor_texts.h"
#include "defedit/line_edit.h"
#include "formdef/form_definition.h"
#include "machine/program_end.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

// The field table stores at most this many bytes of a typed name, though a slot holds more.
constexpr size_t TYPED_NAME_MAX = 10;
constexpr int FIELDS_PER_COLUMN = 14;
constexpr int FIRST_FIELD_ROW = 7;

// Where field i stands: its screen row and the columns of its marker, line and name.
struct FieldPlace {
  int16_t row;
  int16_t markerColumn;
  int16_t lineColumn;
  int16_t nameColumn;
};

FieldPlace fieldPlace(int field) {
  if (field < FIELDS_PER_COLUMN) {
    return {static_cast<int16_t>(field + FIRST_FIELD_ROW), 15, 18, 24};
  }
  return {static_cast<int16_t>(field - FIELDS_PER_COLUMN + FIRST_FIELD_ROW), 44, 47, 53};
}

void writeRemainingBytes() {
  setTextPosition(5, 10);
  consolePrintf("残り %4d バイト", formDefinition().bytesRemaining);
}

void writeFieldLine(int field) {
  const FormDefinition& definition = formDefinition();
  FieldPlace place = fieldPlace(field);
  setTextPosition(place.row, place.lineColumn);
  consolePrintf("No.%2d:%-10s   %2d", field, definition.fieldName[field],
                definition.fieldSize[field]);
}

void writeAllFieldLines() {
  for (int field = 0; field < FIELD_COUNT; ++field) writeFieldLine(field);
}

void writeFieldTableTexts() {
  writeRemainingBytes();
  writeAllFieldLines();
  writeEditorScreenTexts();
}

// The name is typed over a black bar of its ten cells.
void editFieldName(int field) {
  FieldPlace place = fieldPlace(field);
  editSlotOnBar(place.row, place.nameColumn, formDefinition().fieldName[field], TYPED_NAME_MAX,
                writeFieldTableTexts);
}

void writeMarker(const FieldPlace& place, const char* text) {
  setTextPosition(place.row, place.markerColumn);
  consolePrintf("%s", text);
}

}  // namespace

void editFieldTable() {
  FormDefinition& definition = formDefinition();
  int selected = 0;
  KeyCode key = 0;
  setCursorVisible(0);
  setTextColor(TCOLOR_BLACK);
  writeAllFieldLines();
  while (key != KEY_SHIFT_RETURN) {
    setTextColor(TCOLOR_BLACK);
    writeRemainingBytes();
    writeFieldLine(selected);
    setTextColor(TCOLOR_MAGENTA);
    writeMarker(fieldPlace(selected), "●");
    key = readKey();
    if (key == KEY_ESC) endProgram(0);
    setTextColor(TCOLOR_GREEN);
    writeMarker(fieldPlace(selected), "  ");
    int16_t& size = definition.fieldSize[selected];
    switch (key) {
      case KEY_RIGHT:
        if (size < FIELD_SIZE_MAX && definition.bytesRemaining > 0) {
          ++size;
          --definition.bytesRemaining;
        }
        break;
      case KEY_LEFT:
        if (size > 0) {
          --size;
          ++definition.bytesRemaining;
        }
        break;
      case KEY_UP:
        if (selected > 0) --selected;
        break;
      case KEY_DOWN:
        if (selected < FIELD_COUNT - 1) ++selected;
        break;
      case KEY_RETURN:
        editFieldName(selected);
        break;
      default:
        break;
    }
  }
  setCursorVisible(0);
}
