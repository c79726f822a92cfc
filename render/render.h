// Composes the display as the PC-9801 showed it: the 80 x 25 text cells of 8 x 16 pixels in
// front of the 640 x 400 graphics plane, blank cells transparent.
#pragma once

#include <bitset>
#include <cstdint>

#include "machine/display_state.h"

constexpr int RGB_IMAGE_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT * 3;

// Blinking cells and the blinking cursor alternate between the two phases.
enum class BlinkPhase { On, Off };

// Writes 640 x 400 pixels of 8-bit red, green and blue, row by row, into rgb.
void composeDisplay(const DisplayState& display, BlinkPhase phase, uint8_t* rgb);

// Text cells, one bit each, by cell number (row * 80 + column).
using CellSet = std::bitset<TEXT_CELLS>;

// The cells whose pixels may differ between two displays: a changed character or attribute, a
// changed graphics pixel behind the cell, the cursor's cell before and after; all of them when
// the graphics plane was switched or its palette changed.
CellSet changedCells(const DisplayState& before, const DisplayState& after);

// Brings kept up to display where changed = changedCells(kept, display) says they differ:
// the cells' graphics pixels, and the text plane, the palette and the screen state whole. After
// it, changedCells(kept, display) is changedCells(display, display) (the cursor's cell); only
// pixels that no cell compares (those of a hidden graphics plane, which counts as changed
// everywhere once shown again) may stay behind.
void takeChangedCells(DisplayState& kept, const DisplayState& display, const CellSet& changed);

// Composes only the given cells of the display into rgb, which holds the rest of the picture:
// after composing a display whole, composing changedCells(it, next) of next gives the picture
// composeDisplay gives for next.
void composeCells(const DisplayState& display, BlinkPhase phase, const CellSet& cells,
                  uint8_t* rgb);

// The cells that look different in the two blink phases: blinking characters and the cursor.
CellSet blinkingCells(const DisplayState& display);
