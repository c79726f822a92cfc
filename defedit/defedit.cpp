#include "defedit/defedit.h"

#include <cstring>
#include <optional>

#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "defedit/editor_texts.h"
#include "files/directory.h"
#include "formdef/form_definition.h"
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

}  // namespace

void defeditMain() {
  // The folder is read while the name is typed, so that neither RETURN nor the save waits for
  // it, however many files it holds.
  std::optional<FolderNamesKept> formFiles(std::in_place, mayBeFormFileName);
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
  // The folder's names are let go of once both files are looked up: the writes give the system
  // the time it takes to end the watch.
  saveDefinitionAndDataFile([&] { formFiles.reset(); });
  clearGraphics();
  clearTextPlane();
  setTextColor(TCOLOR_WHITE);
}
