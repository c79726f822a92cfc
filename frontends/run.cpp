#include "frontends/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "charset/utf8.h"
#include "frontends/terminal/terminal_frontend.h"
#include "frontends/window_loader.h"
#include "machine/program_end.h"

int runOnFrontend(Frontend& frontend, Machine& machine, MainFlow mainFlow) {
  machine.frontend = &frontend;
  machine.afterScreen.clear();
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

Machine programMachine;

// Why the terminal of standard input and output cannot hold a full screen, or empty when it can.
std::string terminalUnfit() {
  const char* term = std::getenv("TERM");
  if (!term || !*term) return "TERM is not set, so the terminal's kind is unknown";
  if (std::strcmp(term, "dumb") == 0) return "the terminal (TERM=dumb) cannot show a full screen";
  return {};
}

const char* const LINUX_CONSOLE_NOTE =
    "the Linux console has no Japanese glyphs: Japanese text needs a terminal emulator or "
    "RPK_DISPLAY=window";

// The terminal; where it cannot show every character, that is said before it is taken and kept
// in note to be said again once it is put back.
std::unique_ptr<Frontend> openTerminal(const char* programName, std::string& error,
                                       std::string& note) {
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "linux") == 0) {
    std::fprintf(stderr, "%s: %s\n", programName, LINUX_CONSOLE_NOTE);
    note = LINUX_CONSOLE_NOTE;
  }
  return openTerminalFrontend(error);
}

// The window's title: the program and the folder it works in (the home folder as ~), since a
// window started from a desktop's menu works wherever the desktop started it.
std::string windowTitle(const char* programName) {
  std::unique_ptr<char, void (*)(void*)> folder(getcwd(nullptr, 0), std::free);
  if (!folder) return programName;
  std::string shown = folder.get();
  const char* home = std::getenv("HOME");
  const size_t length = home ? std::strlen(home) : 0;
  if (length > 1 && shown.compare(0, length, home) == 0 &&
      (shown.size() == length || shown[length] == '/')) {
    shown = "~" + shown.substr(length);
  }
  return std::string(programName) + " - " + shown;
}

std::unique_ptr<Frontend> chooseFrontend(const char* programName, std::string& error,
                                         std::string& note) {
  const char* setting = std::getenv("RPK_DISPLAY");
  if (setting && *setting) {
    if (std::strcmp(setting, "window") == 0) {
      return openWindowFrontend(windowTitle(programName).c_str(), error);
    }
    if (std::strcmp(setting, "terminal") == 0) {
      error = terminalUnfit();
      return error.empty() ? openTerminal(programName, error, note) : nullptr;
    }
    error = "RPK_DISPLAY must be \"terminal\" or \"window\", not \"" + escapedForTerminal(setting) +
            "\"";
    return nullptr;
  }
  std::string terminalError = "no terminal on standard input and output";
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    terminalError = terminalUnfit();
    if (terminalError.empty()) return openTerminal(programName, error, note);
  }
  std::string windowError;
  auto window = openWindowFrontend(windowTitle(programName).c_str(), windowError);
  if (window) return window;
  error = terminalError + ", and no display for a window (" + windowError + ")";
  return nullptr;
}

// Says on standard error what the run kept for after its screen, and the frontend's note. The
// lines name files, whose names anyone who can write a folder chooses: a byte in them that the
// terminal would act on is shown, not sent.
void sayKeptLines(const char* programName, const std::string& note) {
  for (const std::string& line : programMachine.afterScreen) {
    std::fprintf(stderr, "%s: %s\n", programName, escapedForTerminal(line).c_str());
  }
  programMachine.afterScreen.clear();
  if (!note.empty())
    std::fprintf(stderr, "%s: %s\n", programName, escapedForTerminal(note).c_str());
}

}  // namespace

int runProgram(const char* programName, MainFlow mainFlow) {
  std::string error;
  std::string note;
  std::unique_ptr<Frontend> frontend = chooseFrontend(programName, error, note);
  if (!frontend) {
    std::fprintf(stderr, "%s: %s\n", programName, error.c_str());
    return EXIT_STATUS_FAILED;
  }
  int status;
  try {
    status = runOnFrontend(*frontend, programMachine, mainFlow);
  } catch (const std::exception& failure) {
    frontend.reset();
    sayKeptLines(programName, note);
    std::fprintf(stderr, "%s: %s\n", programName, failure.what());
    return EXIT_STATUS_FAILED;
  }
  frontend.reset();
  sayKeptLines(programName, note);
  endByTheSignalThatEndedTheTerminalRun();
  return status;
}
