// Ending a program "at once" (ESC, the file error stop, input gone for good), and what it has to
// say once its screen is gone. The end unwinds to runProgram, so that the frontend puts its
// device back and a test can run the flow again.
#pragma once

#include <string>

// The exit statuses of both programs.
constexpr int EXIT_STATUS_DONE = 0;    // a normal end, or ESC (nothing saved, as asked)
constexpr int EXIT_STATUS_FAILED = 1;  // the file error stop, or no terminal or window to run in
constexpr int EXIT_STATUS_USAGE = 2;   // an argument the program does not take

struct ProgramEnd {
  int status;
};

[[noreturn]] void endProgram(int status);

// Keeps a line for standard error ("MEIBO.RPK: Permission denied"), which the program start
// writes, after the program's name and in the order said, once the terminal or the window has
// been put back: while the program runs, the screen is all the user sees.
void sayAfterScreen(std::string line);
