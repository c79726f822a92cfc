// The frontend that runs a program full-screen in the terminal on standard input and output.
#pragma once

#include <memory>
#include <string>

#include "machine/frontend.h"

// Takes over the terminal (alternate screen, raw mode); the frontend's destructor puts it back.
// Returns nullptr with a one-line reason in error when standard input and output are no terminal.
std::unique_ptr<Frontend> openTerminalFrontend(std::string& error);

// When a signal that asks for the end (SIGTERM, SIGHUP, SIGINT, SIGQUIT) ended the last terminal
// run, ends the process by that signal, so that the caller sees it (status 128 + its number);
// returns otherwise. For once the terminal is put back and everything has been said.
void endByTheSignalThatEndedTheTerminalRun();
