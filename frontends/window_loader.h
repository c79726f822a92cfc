// Opens the window frontend from its module, which is loaded only now: a terminal run never
// maps SDL or the display libraries. The module is looked for beside the program (the build
// folder keeps it there), then in the library folder of the installed tree the program is in,
// then in the one the build was configured to install into.
#pragma once

#include <memory>
#include <string>

#include "machine/frontend.h"

// Returns nullptr with a one-line reason in error when the module or SDL is not there, or no
// display can be opened.
std::unique_ptr<Frontend> openWindowFrontend(const char* title, std::string& error);
