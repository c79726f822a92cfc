#include "defedit/defedit.h"

#include <cstring>

#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "defedit/editor_texts.h"
#include "formdef/form_definition.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

// Names, sizes and messages start empty; the lock flag, the remaining bytes and the places keep
// the values they had at program start, and a loaded file replaces them all.
void emptyDefinition() {
  FormState& state = formState();
  FormDefinition& definition = state.definition;
  std::memset(definition.fieldName, 0, sizeof definition.fieldName);
  std::memset(definition.fieldSize, 0, sizeof definition.fieldSize);
  std::memset(definition.messageText, 0, sizeof definition.messageText);
  std::memset(state.blankRecord, 0, sizeof state.blankRecord);
  std::memset(state.definitionFileName, 0, sizeof state.definitionFileName);
}

void upperCaseFileName() {
  for (char* c = definitionFileName(); *c; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
}

void drawEditorScreen() {
  clearGraphics();
  clearScreen();
  fillBox(10, 15, 630, 32, GCOLOR_CYAN);
  fillBox(10, 33, 630, 384, GCOLOR_WHITE);
  for (int16_t k = 0; k <= 4; ++k) {
    drawFrame(static_cast<int16_t>(9 - k), static_cast<int16_t>(14 - k),
              static_cast<int16_t>(631 + k), static_cast<int16_t>(385 + k), GCOLOR_GREEN);
  }
  drawFrame(270, 48, 370, 64, GCOLOR_BLUE);
  setTextColor(TCOLOR_BLACK);
  writeEditorScreenTexts();
}

// Said over the last screen before a save that keeps the old records whole first: what would
// happen to them and where the old file is. RETURN saves; ESC ends with nothing saved.
bool askAboutKeptRecords(const RecordsKeptNotice& notice) {
  for (int16_t k = 0; k <= 5; ++k) {
    drawFrame(static_cast<int16_t>(69 - k), static_cast<int16_t>(135 - k),
              static_cast<int16_t>(571 + k), static_cast<int16_t>(237 + k), GCOLOR_CYAN);
  }
  fillBox(70, 136, 570, 236, GCOLOR_WHITE);
  setTextColor(TCOLOR_BLACK);
  for (int16_t row = 10; row <= 15; ++row) {
    setTextPosition(row, 10);
    consolePrintf("%61s", "");
  }
  setTextPosition(11, 12);
  if (notice.notWholeRecords) {
    consolePrintf("記録ファイルの長さが記録の長さの倍数ではありません。");
  } else {
    consolePrintf("サイズを縮めた項目の文字が記録から切れます。");
  }
  setTextPosition(12, 12);
  if (notice.keptIn == notice.dataFile + "~") {
    consolePrintf("元の記録は %s に残しました。", notice.keptIn.c_str());
  } else {
    consolePrintf("元の記録は回復用のフォルダに残しました。");
  }
  setTextPosition(14, 25);
  consolePrintf("[RETURN]…保存  [ESC]…中止");
  for (;;) {
    const KeyCode key = readKey();
    if (key == KEY_RETURN) return true;
    if (key == KEY_ESC) return false;
  }
}

}  // namespace

void defeditMain() {
  emptyDefinition();
  installEditingKeys();
  enterGraphicsMode();
  setTextColor(TCOLOR_BLACK);
  setCursorVisible(1);
  promptDefinitionFile();
  upperCaseFileName();
  drawEditorScreen();
  editFieldTable();
  editMessages();
  saveDefinitionAndDataFile(askAboutKeptRecords);
  clearGraphics();
  clearTextPlane();
  setTextColor(TCOLOR_WHITE);
}
