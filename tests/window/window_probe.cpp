#include "tests/window/window_probe.h"

#include <cstdio>
#include <string>

#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "machine/program_end.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"
#include "tests/support/key_log.h"

namespace {

void drawScreen() {
  for (int16_t colour = 0; colour < 8; ++colour) {
    fillBox(static_cast<int16_t>(40 + colour * 70), 32, static_cast<int16_t>(100 + colour * 70), 95,
            colour);
  }
  fillBox(8, 112, 631, 383, GCOLOR_WHITE);
  for (int16_t k = 0; k < 5; ++k) drawFrame(7 - k, 111 - k, 632 + k, 384 + k, GCOLOR_GREEN);
  drawLine(20, 360, 620, 370, GCOLOR_RED);
  drawLine(600, 130, 610, 350, GCOLOR_BLUE);
  fillCellBox(2, 176, 40, 191, GCOLOR_CYAN);

  setTextColor(TCOLOR_WHITE);
  setTextPosition(1, 2);
  consolePrintf("window probe  0123456789 ABCxyz");
  setTextColor(TCOLOR_BLACK);
  setTextPosition(8, 3);
  consolePrintf("ファイル名を入力してください。 ｱｲｳｴｵ");
  setTextColor(TCOLOR_RED);
  setTextPosition(9, 3);
  consolePrintf("red");
  setTextColor(TCOLOR_BLUE + 8);
  consolePrintf(" reversed ");
  setTextColor(TCOLOR_MAGENTA + 16);
  consolePrintf(" blinking ");
  putTextAt(9, 40, 5, "putTextAt");
  setTextColor(TCOLOR_BLACK);
}

}  // namespace

void windowProbeMain() {
  installEditingKeys();
  enterGraphicsMode();
  clearScreen();
  drawScreen();
  setCursorVisible(1);
  setTextPosition(20, 10);
  for (;;) {
    KeyCode code = readKey();
    if (code == KEY_ESC) endProgram(0);
    if (code == KEY_TAB) {
      setTextPosition(16, 3);
      char line[LINE_INPUT_MAX + 1];
      // A line cut off by the end of input is not the user's: it is not logged.
      if (!readInputLine(line)) continue;
      std::string logged = "line";
      for (const char* p = line; *p; ++p) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<uint8_t>(*p));
        logged += hex;
      }
      appendToKeyLog(logged);
    } else {
      appendToKeyLog(std::to_string(code));
    }
    setTextPosition(12, 3);
    consolePrintf("key %5u (%04X)", code, code);
    setTextPosition(20, 10);
  }
}
