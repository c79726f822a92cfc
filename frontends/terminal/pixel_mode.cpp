/*
 * Keeps the display composed twice, once per blink phase, so turning the phase only changes which
 * buffer paint() hands to the painter.
 */
#include "frontends/terminal/pixel_mode.h"

#include <algorithm>

namespace {

// As in the window.
constexpr int BLINK_PHASE_MS = 250;

}  // namespace

PixelMode::PixelMode(PixelProtocol protocol, PixelCellSize cell)
    : painter_(protocol, cell), on_(RGB_IMAGE_BYTES), off_(RGB_IMAGE_BYTES) {}

void PixelMode::setCellSize(PixelCellSize cell) {
  if (cell == painter_.cellSize()) return;
  // A new painter has no valid shown picture, which forces the whole paint; on_ and off_ stay,
  // being composed before scaling.
  painter_ = PixelPainter(painter_.protocol(), cell);
}

bool PixelMode::fits(int rows) const {
  return painter_.protocol() != PixelProtocol::Sixel || rows > TEXT_ROWS;
}

void PixelMode::update(const DisplayState& display, const CellSet* changed, int64_t nowMs) {
  if (!changed) {
    composeDisplay(display, BlinkPhase::On, on_.data());
    composeDisplay(display, BlinkPhase::Off, off_.data());
  } else if (changed->any()) {
    composeCells(display, BlinkPhase::On, *changed, on_.data());
    composeCells(display, BlinkPhase::Off, *changed, off_.data());
  }
  blinking_ = blinkingCells(display).any();
  // Reached even when changed holds no cells, so each call restarts the blink.
  showingOn_ = true;
  phaseSinceMs_ = nowMs;
}

int PixelMode::blinkWait(int64_t nowMs) const {
  if (!blinking_) return -1;
  // A phase begun at 1000 gives 150 at 1100, and 0 rather than -50 at 1300.
  return static_cast<int>(std::max<int64_t>(0, phaseSinceMs_ + BLINK_PHASE_MS - nowMs));
}

void PixelMode::turnPhase(int64_t nowMs) {
  showingOn_ = !showingOn_;
  phaseSinceMs_ = nowMs;
}
