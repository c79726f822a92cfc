#include "machine/program_end.h"

#include <utility>

#include "machine/machine.h"

void endProgram(int status) {
  throw ProgramEnd{status};
}

void sayAfterScreen(std::string line) {
  machine().afterScreen.push_back(std::move(line));
}
