// The running program's one virtual PC-9801: display hardware, keyboard buffer and the frontend
// that stands for the screen and the keyboard. Every console operation reaches it through
// machine(). The one machine of a program run is installed by runOnFrontend, and a test installs
// a fresh one with a MachineScope; machine() outside every scope stops the program loudly.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "machine/display_state.h"
#include "machine/frontend.h"

// One byte waiting in the console input, with what the keyboard BIOS knew when it was typed.
struct KeyStroke {
  uint8_t byte = 0;
  uint8_t shiftState = 0;       // SHIFT_STATE_* bits
  bool editingKeyHeld = false;  // an editing key or XFER produced it
  bool backspaceKeyHeld = false;
};

constexpr int EDITING_KEY_COUNT = 10;

struct Machine {
  DisplayState display;
  std::deque<KeyStroke> keyBuffer;
  // One-byte codes given to the editing keys (key numbers 21 to 30); 0 while none is defined.
  std::array<uint8_t, EDITING_KEY_COUNT> editingKeyDefinitions{};
  Frontend* frontend = nullptr;
  // What the program has to say on standard error once its screen is gone (sayAfterScreen).
  std::vector<std::string> afterScreen;
};

Machine& machine();

// Installs a machine for the scope's lifetime and puts the previous one back afterwards.
class MachineScope {
 public:
  explicit MachineScope(Machine& machine);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};
