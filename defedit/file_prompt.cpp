#include <cstring>

#include "charset/sjis.h"
#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "defedit/defedit.h"
#include "formdef/form_definition.h"
#include "machine/program_end.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

constexpr int BASE_NAME_MAX = 8;
constexpr int16_t NAME_ROW = 12;
constexpr int16_t NAME_COLUMN = 37;

void drawPromptScreen() {
  clearGraphics();
  clearTextPlane();
  for (int16_t k = 0; k <= 5; ++k) {
    drawFrame(static_cast<int16_t>(169 - k), static_cast<int16_t>(119 - k),
              static_cast<int16_t>(461 + k), static_cast<int16_t>(221 + k), GCOLOR_CYAN);
  }
  fillBox(170, 120, 460, 220, GCOLOR_WHITE);
  fillBox(287, 175, 352, 192, GCOLOR_BLACK);
  setTextPosition(10, 26);
  consolePrintf("ファイル名を入力してください。");
  setTextColor(TCOLOR_WHITE);
}

bool isNameCharacter(KeyCode key) {
  return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9');
}

void redrawName(const char* name, int position) {
  for (int i = 0; i < BASE_NAME_MAX; ++i) {
    setTextPosition(NAME_ROW, static_cast<int16_t>(NAME_COLUMN + i));
    if (name[i]) {
      consolePrintf("%c", name[i]);
    } else {
      consolePrintf(" ");
    }
  }
  setTextPosition(NAME_ROW, static_cast<int16_t>(NAME_COLUMN + position));
}

// Reads a base name into the first eight bytes of name until RETURN. With eight characters the
// cursor stays on the eighth cell and a further character replaces it.
void readBaseName(char* name) {
  KeyCode key = 0;
  int position = 0;
  bool trailExpected = false;
  setTextPosition(NAME_ROW, NAME_COLUMN);
  while (key != KEY_RETURN) {
    key = readKey();
    if (key == KEY_ESC) endProgram(0);
    // A double-byte character arrives as two key codes. Its second byte may fall on an ASCII
    // letter or digit (ア is 83h 41h), and it must not enter the name as one.
    bool trail = trailExpected && key <= 0xFF && isSjisTrailByte(static_cast<uint8_t>(key));
    trailExpected = !trail && key <= 0xFF && isSjisLeadByte(static_cast<uint8_t>(key));
    if (trail) {
      // The second half of a double-byte character: ignored with its first.
    } else if (isNameCharacter(key)) {
      name[position] = static_cast<char>(key);
      ++position;
    } else if (key == KEY_BS) {
      if (name[BASE_NAME_MAX - 1]) {
        name[BASE_NAME_MAX - 1] = 0;
      } else if (position > 0) {
        --position;
        name[position] = 0;
      }
    }
    if (position > BASE_NAME_MAX - 1) position = BASE_NAME_MAX - 1;
    redrawName(name, position);
  }
}

}  // namespace

void promptDefinitionFile() {
  char* name = definitionFileName();
  drawPromptScreen();
  for (;;) {
    readBaseName(name);
    // RETURN on an empty name starts the input over.
    if (name[0] == 0) continue;
    std::strcat(name, ".rpk");
    if (findDefinitionFile()) {
      loadFormDefinition();
      if (formDefinition().lockFlag == 1) {
        // A closed definition is refused without a word. What it loaded is dropped too, so
        // that a new name typed next starts from an empty definition, not from its contents.
        std::memset(name, 0, DEFINITION_FILE_NAME_SIZE);
        formDefinition() = FormDefinition{};
        continue;
      }
    }
    setTextColor(TCOLOR_BLACK);
    return;
  }
}
