#include <cstring>
#include <string>

#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "formdef/form_definition.h"
#include "machine/program_end.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

void stopOnFileError(const std::string& reason) {
  clearTextPlane();
  clearGraphics();
  setTextColor(TCOLOR_WHITE);
  setCursorVisible(1);
  setTextPosition(1, 1);
  consolePrintf("FILE ERROR\n");
  consolePrintf("HIT ANY KEY\n");
  // Said before the key, so that input gone for good (which ends the program there) still says it.
  sayAfterScreen(reason);
  readKey();
  endProgram(EXIT_STATUS_FAILED);
}

void stopOnFileError(const std::string& fileName, int error) {
  stopOnFileError(fileName + ": " +
                  (error != 0 ? std::strerror(error) : "cannot be read or written"));
}
