// The editors' screens of a form, drawn by the programs themselves: each runs its own main flow
// on a machine of its own, with the keys a user would press to reach the screen, and the
// display it waits on is the picture.
#pragma once

#include <string>

#include "machine/display_state.h"

enum class FormScreen {
  Layout,    // layedit in list mode, the form just opened
  Fields,    // defedit's field table, the form just opened
  Messages,  // defedit's message screen, reached with SHIFT+RETURN on the field table
};

// Draws the screen of the definition file at path into display. The program works in a scratch
// folder that holds only a link to the file, under the file's base name in upper case when it
// is one the editors take (1 to 8 letters and digits), else FORM; defedit's screens then show
// shownName (the file's own name, empty for none) in upper case where they show the name typed.
// Returns false with a reason when the screen cannot be drawn.
bool drawFormScreen(const std::string& path, const std::string& shownName, FormScreen screen,
                    DisplayState& display, std::string& error);

// The 640 x 400 picture in 8-bit RGB, each pixel made scale x scale.
std::string composeScaled(const DisplayState& display, int scale);
