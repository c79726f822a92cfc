// Composes the display as the PC-9801 showed it: the 80 x 25 text cells of 8 x 16 pixels in
// front of the 640 x 400 graphics plane, blank cells transparent.
#pragma once

#include <array>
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

// changedCells, without reading the graphics pixels of a band of rows where the two planes carry
// the same stamp for it, which vouches that they are alike there (GraphicsPlane::bandStamps).
CellSet changedCellsTrustingStamps(const DisplayState& before, const DisplayState& after);

// What a frontend keeps of a display it has shown, so that the next display can be compared with
// it without a copy of the graphics plane: the text plane, the screen state, the palette and
// whether the plane shows, as they were, and each cell's 8 x 16 graphics pixels in 64 bits:
// exactly where its pixel rows are all alike (plainCells), else as a print (recordDisplay).
// About 22 KB against the 262 KB of a whole display.
struct DisplayRecord {
  TextPlane text;
  TextScreenState screen;
  std::array<PaletteEntry, 16> palette;
  bool graphicsShown;
  CellSet plainCells;
  std::array<uint64_t, TEXT_CELLS> graphicsCells;
};

// Records display in record, every field of it. The prints are made with the processor's
// carry-less multiply where it has one; Portable makes the same prints without it, as on
// processors that have none.
enum class PrintWay { Fastest, Portable };
void recordDisplay(const DisplayState& display, DisplayRecord& record,
                   PrintWay way = PrintWay::Fastest);

// changedCells of the two displays that were recorded. The records of two cells' pixels differ
// whenever the pixels do, but for a chance below 1 in 10^18 where both cells' rows are unlike
// and the pixels differ in more than one row, not by the same pattern in a run of rows.
CellSet changedCells(const DisplayRecord& before, const DisplayRecord& after);

// Brings kept up to display where changed = changedCells(kept, display) says they differ:
// the cells' graphics pixels, and the text plane, the palette, the plane's stamps and the screen
// state whole. After it, changedCells(kept, display) is changedCells(display, display) (the
// cursor's cell); only pixels that no cell compares (those of a hidden graphics plane, which
// counts as changed everywhere once shown again) may stay behind.
void takeChangedCells(DisplayState& kept, const DisplayState& display, const CellSet& changed);

// Composes only the given cells of the display into rgb, which holds the rest of the picture:
// after composing a display whole, composing changedCells(it, next) of next gives the picture
// composeDisplay gives for next.
void composeCells(const DisplayState& display, BlinkPhase phase, const CellSet& cells,
                  uint8_t* rgb);

// The cells that look different in the two blink phases: blinking characters and the cursor.
CellSet blinkingCells(const DisplayState& display);
