// The window frontend is a module of its own (rpk-window.so), opened only when a window is
// chosen, so that a terminal run never loads the display and sound libraries under it. This is
// the one symbol the module exports; its name carries the interface's version, so that a module
// from another build is refused instead of misread.
#pragma once

#include <string>

#include "machine/frontend.h"

#define RPK_WINDOW_MODULE_ENTRY "rpkOpenWindowFrontend1"

// Opens a window titled with the program's name, or returns nullptr with a one-line reason in
// error when no display can be opened. The caller owns the frontend. The module may be linked
// with a C++ runtime of its own: nothing is thrown across, the frontend is freed by its own
// destructor inside the module, and the error text, which the program frees, is allocated from
// the C library's heap that both runtimes share.
using OpenWindowFrontendFunction = Frontend* (*)(const char* title, std::string* error) noexcept;
