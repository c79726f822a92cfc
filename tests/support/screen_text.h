// Reading the text plane back as a person sees it, for tests.
#pragma once

#include <string>

#include "machine/display_state.h"

// The Shift_JIS bytes shown in 1-based row, columns first to last (a blank cell reads as a
// blank, a double-width character as its two bytes, from the cell that holds its left half).
std::string sjisCells(const DisplayState& display, int row, int first = 1, int last = TEXT_COLUMNS);

// The same as UTF-8, trailing blanks removed.
std::string rowText(const DisplayState& display, int row, int first = 1, int last = TEXT_COLUMNS);

// The attribute of the cell at 1-based row and column.
uint8_t attributeAt(const DisplayState& display, int row, int column);

// The graphics colour number of pixel (x, y).
uint8_t pixelAt(const DisplayState& display, int x, int y);
