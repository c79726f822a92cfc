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

MachineScope::MachineScope(Machine& machine) : previous_(current) {
  current = &machine;
}

MachineScope::~MachineScope() {
  current = previous_;
}
