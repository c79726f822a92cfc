// The composed display in the terminal's own pixels, for terminals that show pictures: each
// 8 x 16 cell of the 640 x 400 screen mapped onto one terminal cell, and the changes from one
// picture to the next as a few rectangles of cells. Pure: pictures in, pictures and bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/display_state.h"

// The size of a terminal cell in pixels.
struct PixelCellSize {
  int width = CELL_WIDTH;
  int height = CELL_HEIGHT;
  bool operator==(const PixelCellSize&) const = default;
};

// A rectangle of text cells (0-based).
struct CellRect {
  int row = 0;
  int column = 0;
  int rows = 0;
  int columns = 0;
  bool operator==(const CellRect&) const = default;
};

// The cells in which two composed 640 x 400 pictures differ, as rectangles that cover every
// changed cell and no cell twice: runs of a row, joined with the run of the row above when
// both span the same columns.
std::vector<CellRect> changedRectangles(const uint8_t* before, const uint8_t* after);

// The cells of rect of the composed picture in terminal pixels, row by row, 8-bit RGB: each
// source cell fills one terminal cell, each pixel taken from the nearest source pixel, so that a
// cell of 16 x 32 pixels doubles the picture exactly.
void scaleCells(const uint8_t* composed, const CellRect& rect, PixelCellSize cell,
                std::vector<uint8_t>& rgb);

// The kitty graphics protocol, image number id, quiet (no answers), the pixels compressed with
// zlib (o=z). The whole picture, sent and shown at the cursor without moving it:
void appendKittyImage(int id, const std::vector<uint8_t>& rgb, int width, int height,
                      std::string& out);
// A part of the image shown, replaced in place at pixel x, y:
void appendKittyEdit(int id, const std::vector<uint8_t>& rgb, int x, int y, int width, int height,
                     std::string& out);
// Takes every image away.
constexpr char KITTY_DELETE_ALL[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

// A sixel picture (DCS q) of rgb, width x height pixels, drawn with its top left corner at the
// cursor's cell, every pixel given (P2 = 1 all the same: nothing of it is the background). Each
// colour is defined anew in a register of its own: exact where each component is fully on or
// off, as the text and the eight colours are, otherwise the nearest percent.
void appendSixel(const std::vector<uint8_t>& rgb, int width, int height, std::string& out);
