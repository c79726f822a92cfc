// PNG files of composed pictures, for the tools that publish or compare them; the editors
// themselves never write a picture.
#pragma once

#include <cstdint>
#include <string>

#include "machine/display_state.h"

// Writes an RGB image as a PNG file. Returns false when the file cannot be written.
bool writePng(const char* path, const uint8_t* rgb, int width, int height);

// Encodes an RGB image as the bytes of a PNG file into png. Returns false when it cannot.
bool encodePng(const uint8_t* rgb, int width, int height, std::string& png);

// composeDisplay (phase On) and writePng in one step.
bool writeDisplayPng(const DisplayState& display, const char* path);
