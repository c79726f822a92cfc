// Composes the display as the PC-9801 showed it: the 80 x 25 text cells of 8 x 16 pixels in
// front of the 640 x 400 graphics plane, blank cells transparent.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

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

// What a frontend keeps to learn what changed on the screen, the one way both frontends do: a
// copy of the display it showed last (a shadow copy, as tmux keeps the grid it last drew),
// compared with the next. The graphics plane's pixels are compared only when its version moved
// on since the copy was taken (a program that types into a table over still frames leaves them
// alone); nothing that writes to a display has to say so. The copy keeps what the cells show, its
// pixels in half the plane's bytes; the frontend draws from the display it was given.
class ShownDisplay {
 public:
  ShownDisplay();
  ~ShownDisplay();
  // Whether no display was taken yet.
  bool empty() const { return empty_; }
  // Takes display as the one shown now: gives the cells that may look different from the one
  // taken before (every cell the first time), and keeps a copy of it.
  CellSet take(const DisplayState& display);

 private:
  struct Copy;
  std::unique_ptr<Copy> copy_;
  bool empty_ = true;
};

// Composes only the given cells of the display into rgb, which holds the rest of the picture:
// after composing a display whole, composing changedCells(it, next) of next gives the picture
// composeDisplay gives for next.
void composeCells(const DisplayState& display, BlinkPhase phase, const CellSet& cells,
                  uint8_t* rgb);

// The cells that look different in the two blink phases: blinking characters and the cursor.
CellSet blinkingCells(const DisplayState& display);
