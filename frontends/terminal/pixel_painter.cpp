#include "frontends/terminal/pixel_painter.h"

#include <cstring>

#include "render/render.h"

void PixelPainter::paint(const uint8_t* composed, int row, int column, std::string& out) {
  if (shownValid_ && row == row_ && column == column_) {
    for (const CellRect& rect : changedCells(shown_.data(), composed)) {
      scaleCells(composed, rect, cell_, scaled_);
      appendKittyEdit(PIXEL_IMAGE_ID, scaled_, rect.column * cell_.width, rect.row * cell_.height,
                      rect.columns * cell_.width, rect.rows * cell_.height, out);
    }
  } else {
    // The old image goes (the terminal frees its memory), the screen is cleared to the
    // terminal's own background, the cursor hidden (the picture holds the console's own), and
    // the whole picture is placed at the screen's corner.
    out += KITTY_DELETE_ALL;
    out += "\x1b[0m\x1b[2J\x1b[?25l\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
    scaleCells(composed, CellRect{0, 0, TEXT_ROWS, TEXT_COLUMNS}, cell_, scaled_);
    appendKittyImage(PIXEL_IMAGE_ID, scaled_, TEXT_COLUMNS * cell_.width, TEXT_ROWS * cell_.height,
                     out);
    row_ = row;
    column_ = column;
    shownValid_ = true;
  }
  shown_.assign(composed, composed + RGB_IMAGE_BYTES);
}
