// The terminal frontend's pixel mode: the display composed in both blink phases, the phase shown
// and since when, and the painter that sends the pictures to a terminal that shows images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/terminal/pixel_painter.h"
#include "render/render.h"

class PixelMode {
 public:
  PixelMode(PixelProtocol protocol, PixelCellSize cell);

  PixelProtocol protocol() const { return painter_.protocol(); }
  PixelCellSize cellSize() const { return painter_.cellSize(); }
  // The terminal's cells took another size (its font changed): the next paint is whole.
  void setCellSize(PixelCellSize cell);

  // Whether a terminal of this many rows has room for the pictures. A sixel picture drawn at the
  // cursor that reaches the terminal's last row scrolls the screen (xterm 379, mlterm 3.9): in a
  // terminal of 25 rows row 25 is out of reach, so sixel needs a row to spare below. The centred
  // screen then always ends above the last row.
  bool fits(int rows) const;

  // Brings both phases to display: the cells given (changedCells since the display they were
  // last brought to), or every cell. A change on the screen starts the blink over with the
  // cursor shown, as the window does.
  void update(const DisplayState& display, const CellSet* changed, int64_t nowMs);

  // Appends what turns the terminal's picture into the phase shown, its top left corner at the
  // cell (row, column), both 1-based. True when the screen was cleared and drawn whole.
  bool paint(int row, int column, std::string& out) {
    return painter_.paint(showingOn_ ? on_.data() : off_.data(), row, column, out);
  }
  // Forgets what the terminal shows: the next paint is whole.
  void invalidate() { painter_.invalidate(); }

  // The text cursor and blinking cells change phase four times a second: the milliseconds until
  // the next change, 0 when it is due, -1 when nothing blinks.
  int blinkWait(int64_t nowMs) const;
  // The other phase is shown from now.
  void turnPhase(int64_t nowMs);

 private:
  PixelPainter painter_;
  std::vector<uint8_t> on_;
  std::vector<uint8_t> off_;
  bool blinking_ = false;
  bool showingOn_ = true;
  int64_t phaseSinceMs_ = 0;
};
