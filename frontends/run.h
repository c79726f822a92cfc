// Starts a program's main flow on the frontend that the platform setting RPK_DISPLAY chooses
// (terminal or window; with no setting the terminal when standard input and output are one,
// else the window when a display can be opened). Returns the exit status.
#pragma once

#include "machine/frontend.h"
#include "machine/machine.h"

using MainFlow = void (*)();

int runProgram(const char* programName, MainFlow mainFlow);

// Runs a main flow on the given frontend and machine; used by runProgram and by the tests.
int runOnFrontend(Frontend& frontend, Machine& machine, MainFlow mainFlow);
