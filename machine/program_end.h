// Ending a program "at once" (ESC, the file error stop, input gone for good). The end unwinds
// to runProgram, so that the frontend puts its device back and a test can run the flow again.
#pragma once

struct ProgramEnd {
  int status;
};

[[noreturn]] void endProgram(int status);
