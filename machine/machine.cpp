#include "machine/machine.h"

#include <cstdio>
#include <cstdlib>

namespace {
// The machine of the innermost MachineScope; none outside every scope.
Machine* current = nullptr;
}  // namespace

Machine& machine() {
  if (current == nullptr) {
    std::fputs("machine() was called with no machine installed (MachineScope)\n", stderr);
    std::abort();
  }
  return *current;
}

void markGraphicsWritten(GraphicsPlane& graphics, int firstY, int lastY) {
  static uint64_t writes = 0;
  const uint64_t stamp = ++writes;
  for (int band = firstY / CELL_HEIGHT; band <= lastY / CELL_HEIGHT; ++band) {
    graphics.bandStamps[band] = stamp;
  }
}

MachineScope::MachineScope(Machine& machine) : previous_(current) {
  current = &machine;
}

MachineScope::~MachineScope() {
  current = previous_;
}
