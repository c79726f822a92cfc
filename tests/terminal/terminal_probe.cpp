// A small program for the terminal tests: it draws boxes, frames and a line of text with ● and
// … , then reads keys, showing each key's code on the screen and adding it to keys.log in the
// current folder. Some keys end it in each of the ways a program can end; p keeps it busy with a
// change not yet shown until r comes.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/graphics.h"
#include "console/keyboard.h"
#include "formdef/form_definition.h"
#include "frontends/run.h"
#include "machine/program_end.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"
#include "tests/support/key_log.h"

namespace {

void drawScreen() {
  fillBox(0, 0, 639, 15, GCOLOR_BLUE);
  fillBox(16, 48, 623, 383, GCOLOR_WHITE);
  drawFrame(24, 56, 615, 375, GCOLOR_BLACK);
  drawFrame(28, 60, 611, 371, GCOLOR_RED);
  fillBox(40, 96, 599, 111, GCOLOR_CYAN);
  setTextColor(TCOLOR_WHITE);
  setTextPosition(1, 3);
  consolePrintf("terminal probe");
  setTextColor(TCOLOR_BLACK);
  setTextPosition(5, 6);
  consolePrintf("●項目…ABC●●…漢字①ｱｲｳ|");
  setTextColor(TCOLOR_RED);
  setTextPosition(7, 6);
  consolePrintf("red on cyan");
  setTextColor(TCOLOR_BLUE + 8);
  setTextPosition(9, 6);
  consolePrintf("reversed");
}

void probeMain() {
  installEditingKeys();
  enterGraphicsMode();
  clearScreen();
  drawScreen();
  setCursorVisible(1);
  for (;;) {
    setTextPosition(20, 10);
    const KeyCode code = readKey();
    appendToKeyLog(std::to_string(code));
    setTextColor(TCOLOR_BLACK);
    setTextPosition(12, 6);
    consolePrintf("key %5u", code);
    switch (code) {
      case KEY_ESC:
        endProgram(0);
      case 'q':
        return;
      case 'f':
        stopOnFileError("PROBE.RPK", EACCES);
      case 's':
        std::raise(SIGSEGV);
        break;
      case 'a':
        std::abort();
      case 'p':
        // Busy with a change not yet shown, asking only whether a key waits, until r comes;
        // then the change is taken back exactly and the screen shown as it was.
        fillBox(40, 208, 103, 223, GCOLOR_RED);
        while (pollKey() != 'r') usleep(2000);
        fillBox(40, 208, 103, 223, GCOLOR_WHITE);
        break;
      default:
        break;
    }
  }
}

}  // namespace

int main() {
  return runProgram("terminal_probe", probeMain);
}
