// Composes the display as the PC-9801 showed it: the 80 x 25 text cells of 8 x 16 pixels in
// front of the 640 x 400 graphics plane, blank cells transparent.
#pragma once

#include <cstdint>

#include "machine/display_state.h"

constexpr int RGB_IMAGE_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT * 3;

// Blinking cells and the blinking cursor alternate between the two phases.
enum class BlinkPhase { On, Off };

// Writes 640 x 400 pixels of 8-bit red, green and blue, row by row, into rgb.
void composeDisplay(const DisplayState& display, BlinkPhase phase, uint8_t* rgb);
