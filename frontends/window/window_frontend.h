// The frontend that shows the pixel-exact screen in a desktop window.
#pragma once

#include <memory>
#include <string>

#include "machine/frontend.h"

// Opens a window titled with the program's name. Returns nullptr with a one-line reason in
// error when no display can be opened.
std::unique_ptr<Frontend> openWindowFrontend(const char* title, std::string& error);
