// PNG files of composed pictures, for the tools that publish or compare them; the editors
// themselves never write a picture.
#pragma once

#include <cstdint>

#include "machine/display_state.h"

// Writes an RGB image as a PNG file. Returns false when the file cannot be written.
bool writePng(const char* path, const uint8_t* rgb, int width, int height);

// composeDisplay (phase On) and writePng in one step.
bool writeDisplayPng(const DisplayState& display, const char* path);
