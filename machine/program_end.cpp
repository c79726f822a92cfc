#include "machine/program_end.h"

void endProgram(int status) {
  throw ProgramEnd{status};
}
