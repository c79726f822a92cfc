// A small program for the window tests: a screen with every graphics colour, frames, lines,
// coloured, reversed, blinking and double-width text and the cursor, and a key loop that shows
// each key code on the screen and appends it to keys.log in the current folder. TAB reads a line
// of typed text instead and logs its bytes. ESC ends it.
#pragma once

constexpr const char* WINDOW_PROBE_TITLE = "windowprobe";

void windowProbeMain();
