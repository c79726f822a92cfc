// Composes the display as the PC-9801 showed it: the 80 x 25 text cells of 8 x 16 pixels in
// front of the 640 x 400 graphics plane, blank cells transparent.
#pragma once

#include <cstdint>

#include "platform/display_state.h"

constexpr int RGB_IMAGE_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT * 3;

// Blinking cells and the blinking cursor alternate between the two phases.
enum class BlinkPhase { On, Off };

// Writes 640 x 400 pixels of 8-bit red, green and blue, row by row, into rgb.
void composeDisplay(const DisplayState& display, BlinkPhase phase, uint8_t* rgb);

// Writes an RGB image as a PNG file. Returns false when the file cannot be written.
bool writePng(const char* path, const uint8_t* rgb, int width, int height);

// composeDisplay (phase On) and writePng in one step.
bool writeDisplayPng(const DisplayState& display, const char* path);
