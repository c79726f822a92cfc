// The frontend that runs a program full-screen in the terminal on standard input and output.
#pragma once

#include <memory>
#include <string>

#include "machine/frontend.h"

// Takes over the terminal (alternate screen, raw mode); the frontend's destructor puts it back.
// Returns nullptr with a one-line reason in error when standard input and output are no terminal.
std::unique_ptr<Frontend> openTerminalFrontend(std::string& error);
