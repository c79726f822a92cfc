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

constexpr int FIRST_MESSAGE_ROW = 7;
constexpr int16_t MARKER_COLUMN = 7;
constexpr int16_t LINE_COLUMN = 9;
constexpr int16_t TEXT_COLUMN = 15;

int16_t messageRowOnScreen(int message) {
  return static_cast<int16_t>(message + FIRST_MESSAGE_ROW);
}

void writeMessageLines() {
  const FormDefinition& definition = formDefinition();
  for (int message = 0; message < MESSAGE_COUNT; ++message) {
    setTextPosition(messageRowOnScreen(message), LINE_COLUMN);
    consolePrintf("No.%2d:%s", message, definition.messageText[message]);
  }
}

void writeScreenTexts() {
  writeCentredFileName(5);
  setTextPosition(18, 26);
  consolePrintf("埋め込みメッセージを製作します。");
  setTextPosition(19, 9);
  consolePrintf("[↑↓]…選択　[RETURN]…訂正　[ESC]…中止　[SHIFT+RETUEN]…決定");
  writeMessageLines();
}

void drawScreen() {
  clearTextPlane();
  clearGraphics();
  fillBox(38, 50, 598, 315, GCOLOR_WHITE);
  drawFrame(269, 63, 371, 81, GCOLOR_CYAN);
  for (int16_t k = 0; k < 8; ++k) {
    drawFrame(static_cast<int16_t>(37 - k), static_cast<int16_t>(49 - k),
              static_cast<int16_t>(599 + k), static_cast<int16_t>(316 + k), GCOLOR_GREEN);
  }
  setTextColor(TCOLOR_BLACK);
  writeScreenTexts();
}

// The message is typed over a black bar of its sixty cells.
void editMessage(int message) {
  editSlotOnBar(messageRowOnScreen(message), TEXT_COLUMN, formDefinition().messageText[message],
                MESSAGE_MAX, writeScreenTexts);
}

void writeMarker(int message, const char* text) {
  setTextPosition(messageRowOnScreen(message), MARKER_COLUMN);
  consolePrintf("%s", text);
}

}  // namespace

void editMessages() {
  int selected = 0;
  KeyCode key = 0;
  drawScreen();
  while (key != KEY_SHIFT_RETURN) {
    setTextColor(TCOLOR_MAGENTA);
    writeMarker(selected, "●");
    setTextColor(TCOLOR_BLACK);
    key = readKey();
    writeMarker(selected, "  ");
    writeMessageLines();
    switch (key) {
      case KEY_UP:
        if (selected > 0) --selected;
        break;
      case KEY_DOWN:
        if (selected < MESSAGE_COUNT - 1) ++selected;
        break;
      case KEY_ESC:
        endProgram(0);
      case KEY_RETURN:
        editMessage(selected);
        break;
      default:
        break;
    }
  }
}
