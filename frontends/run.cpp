#include "frontends/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "frontends/terminal/terminal_frontend.h"
#include "frontends/window/window_frontend.h"
#include "machine/program_end.h"

int runOnFrontend(Frontend& frontend, Machine& machine, MainFlow mainFlow) {
  machine.frontend = &frontend;
  MachineScope scope(machine);
  int status = 0;
  try {
    mainFlow();
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  frontend.present(machine.display);
  machine.frontend = nullptr;
  return status;
}

namespace {

std::unique_ptr<Frontend> chooseFrontend(const char* programName, std::string& error) {
  const char* setting = std::getenv("RPK_DISPLAY");
  if (setting && *setting) {
    if (std::strcmp(setting, "window") == 0) return openWindowFrontend(programName, error);
    if (std::strcmp(setting, "terminal") == 0) return openTerminalFrontend(error);
    error = std::string("RPK_DISPLAY must be \"terminal\" or \"window\", not \"") + setting + "\"";
    return nullptr;
  }
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return openTerminalFrontend(error);
  std::string windowError;
  auto window = openWindowFrontend(programName, windowError);
  if (window) return window;
  error =
      "no terminal on standard input and output, and no display for a window (" + windowError + ")";
  return nullptr;
}

}  // namespace

int runProgram(const char* programName, MainFlow mainFlow) {
  std::string error;
  std::unique_ptr<Frontend> frontend = chooseFrontend(programName, error);
  if (!frontend) {
    std::fprintf(stderr, "%s: %s\n", programName, error.c_str());
    return 1;
  }
  static Machine programMachine;
  int status;
  try {
    status = runOnFrontend(*frontend, programMachine, mainFlow);
  } catch (const std::exception& failure) {
    frontend.reset();
    std::fprintf(stderr, "%s: %s\n", programName, failure.what());
    return 1;
  }
  frontend.reset();
  return status;
}
