#include "machine/machine.h"

namespace {
Machine programMachine;
Machine* current = &programMachine;
}  // namespace

Machine& machine() {
  return *current;
}

MachineScope::MachineScope(Machine& machine) : previous_(current) {
  current = &machine;
}

MachineScope::~MachineScope() {
  current = previous_;
}
