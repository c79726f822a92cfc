#include "machine/display_state.h"

#include <atomic>

GraphicsPlane::Pixels& GraphicsPlane::pixelsToDraw() {
  // One count for all planes, so that no two planes ever reach the same version by different
  // drawing; a plane kept on a thread of its own draws as safely as the program's own.
  static std::atomic<uint64_t> versions{0};
  version_ = versions.fetch_add(1, std::memory_order_relaxed) + 1;
  return pixels_;
}
