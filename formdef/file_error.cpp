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
  sayAfterScreen(reason);
  // Input gone for good (the terminal closed) ends the wait for the key, not the failure.
  try {
    readKey();
  } catch (const ProgramEnd&) {
  }
  endProgram(EXIT_STATUS_FAILED);
}

void stopOnFileError(const std::string& fileName, int error) {
  stopOnFileError(fileName + ": " +
                  (error != 0 ? std::strerror(error) : "cannot be read or written"));
}
