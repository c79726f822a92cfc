#include "frontends/terminal/pixel_painter.h"

#include "render/render.h"

void PixelPainter::send(const CellRect& rect, const uint8_t* composed, std::string& out) {
  scaleCells(composed, rect, cell_, scaled_);
  const int width = rect.columns * cell_.width;
  const int height = rect.rows * cell_.height;
  if (protocol_ == PixelProtocol::Sixel) {
    // Each rectangle is a picture of its own at its top left cell. Not one from the terminal's
    // corner in sixel display mode: mlterm (3.9) keeps a picture as the cells it covers and
    // shows the parts of it that no sixel was given as its background, so such a picture of a
    // few cells wiped the screen above and left of them.
    out += "\x1b[";
    out += std::to_string(row_ + rect.row);
    out += ';';
    out += std::to_string(column_ + rect.column);
    out += 'H';
    appendSixel(scaled_, width, height, out);
    return;
  }
  if (rect.rows == TEXT_ROWS && rect.columns == TEXT_COLUMNS && !shownValid_) {
    appendKittyImage(PIXEL_IMAGE_ID, scaled_, width, height, out);
    return;
  }
  std::string edit;
  appendKittyEdit(PIXEL_IMAGE_ID, scaled_, rect.column * cell_.width, rect.row * cell_.height,
                  width, height, edit);
  // kitty (0.26) loses an edit that comes in more than one chunk: a larger one goes in halves.
  const bool chunked = edit.find("\x1b_G", 1) != std::string::npos;
  if (chunked && (rect.rows > 1 || rect.columns > 1)) {
    CellRect first = rect;
    CellRect second = rect;
    if (rect.rows > 1) {
      first.rows = rect.rows / 2;
      second.row += first.rows;
      second.rows -= first.rows;
    } else {
      first.columns = rect.columns / 2;
      second.column += first.columns;
      second.columns -= first.columns;
    }
    send(first, composed, out);
    send(second, composed, out);
    return;
  }
  out += edit;
}

bool PixelPainter::paint(const uint8_t* composed, int row, int column, std::string& out) {
  std::vector<CellRect> rects;
  if (shownValid_ && row == row_ && column == column_) {
    rects = changedRectangles(shown_.data(), composed);
    // kitty takes a new whole picture faster than the many one-chunk edits of a new screen.
    int area = 0;
    for (const CellRect& rect : rects) area += rect.rows * rect.columns;
    if (protocol_ == PixelProtocol::Kitty && area * 2 > TEXT_CELLS) shownValid_ = false;
  }
  const bool whole = !(shownValid_ && row == row_ && column == column_);
  if (!whole) {
    for (const CellRect& rect : rects) send(rect, composed, out);
  } else {
    // The old image goes (the terminal frees its memory), the screen is cleared to the
    // terminal's own background, the cursor hidden (the picture holds the console's own), and
    // the whole picture is placed at the screen's corner.
    if (protocol_ == PixelProtocol::Kitty) out += KITTY_DELETE_ALL;
    out += "\x1b[0m\x1b[2J\x1b[?25l\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
    row_ = row;
    column_ = column;
    send(CellRect{0, 0, TEXT_ROWS, TEXT_COLUMNS}, composed, out);
    shownValid_ = true;
  }
  shown_.assign(composed, composed + RGB_IMAGE_BYTES);
  return whole;
}
