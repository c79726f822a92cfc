// A frontend is where the replaced PC-9801 meets the user: it shows the display state and hands
// over key events. Exactly one runs per program; nothing outside frontends/ knows which.
#pragma once

#include <cstdint>

#include "machine/display_state.h"

// The physical key that produced an event. Character covers every key that types bytes, Ctrl
// with a letter included (its control byte is in bytes).
enum class PhysicalKey : uint8_t {
  Character,
  Return,
  Escape,
  Backspace,
  Tab,
  Up,
  Down,
  Left,
  Right,
  RollUp,
  RollDown,
  Insert,
  Delete,
  HomeClr,
  Help,
  Xfer,
  Function,  // F1 to F10: the programs give them no meaning
};

// Shift-key state as the keyboard BIOS reports it.
constexpr uint8_t SHIFT_STATE_SHIFT = 0x01;
constexpr uint8_t SHIFT_STATE_GRPH = 0x08;
constexpr uint8_t SHIFT_STATE_CTRL = 0x10;

struct KeyEvent {
  PhysicalKey key = PhysicalKey::Character;
  // For Character: the Shift_JIS bytes typed (one, or two for a double-byte character).
  uint8_t bytes[2] = {0, 0};
  uint8_t length = 0;
  uint8_t shiftState = 0;  // SHIFT_STATE_* held when the key was pressed
  uint8_t function = 0;    // 1 to 10 for PhysicalKey::Function
};

enum class InputWait { Block, Poll };
enum class InputStatus { Key, Empty, Ended };

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Shows the display as it is now. The console calls it before every blocking wait, always
  // with the machine's own display. A frontend may keep the display's address and read it again
  // until the next present (to draw it anew after a resize, or once the keys that wait have been
  // taken), and then finds it as the program has left it since: the caller keeps it alive and in
  // place for as long as the frontend lives.
  virtual void present(const DisplayState& display) = 0;
  // Takes the next key event. Block waits for one; Poll returns Empty at once when none is
  // waiting. Ended means that no input will ever come again (a closed terminal or window).
  virtual InputStatus nextKey(InputWait wait, KeyEvent& event) = 0;
};

// Helpers for building events.
inline KeyEvent keyEvent(PhysicalKey key, uint8_t shiftState = 0) {
  KeyEvent event;
  event.key = key;
  event.shiftState = shiftState;
  return event;
}

inline KeyEvent characterEvent(uint8_t first, uint8_t second = 0, uint8_t shiftState = 0) {
  KeyEvent event;
  event.bytes[0] = first;
  event.bytes[1] = second;
  event.length = second ? 2 : 1;
  event.shiftState = shiftState;
  return event;
}
