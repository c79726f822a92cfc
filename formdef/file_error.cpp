#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "formdef/form_definition.h"
#include "machine/program_end.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

void stopOnFileError() {
  clearTextPlane();
  clearGraphics();
  setTextColor(TCOLOR_WHITE);
  setCursorVisible(1);
  setTextPosition(1, 1);
  consolePrintf("FILE ERROR\n");
  consolePrintf("HIT ANY KEY\n");
  readKey();
  endProgram(0);
}
