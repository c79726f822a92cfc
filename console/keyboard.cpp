#include "console/keyboard.h"

#include "machine/machine.h"
#include "machine/program_end.h"

const uint8_t editingKeyCodes[10] = {0x1E, 0x1F, 0x16, 0x7F, 0x05, 0x13, 0x04, 0x18, 0x1D, 0x1C};

namespace {

// The bytes that the keys typing a control code leave in the console input.
constexpr uint8_t BYTE_BACKSPACE = 0x08;
constexpr uint8_t BYTE_TAB = 0x09;
constexpr uint8_t BYTE_RETURN = 0x0D;
constexpr uint8_t BYTE_ESC = 0x1B;

// Which modifier flag of a key code each shift state bit held with the key gives. Key codes
// carry no other shift state bits.
struct ModifierFlag {
  uint8_t shiftState;
  KeyCode flag;
};
constexpr ModifierFlag MODIFIER_FLAGS[] = {
    {SHIFT_STATE_SHIFT, KEYMOD_SHIFT},
    {SHIFT_STATE_GRPH, KEYMOD_GRPH},
    {SHIFT_STATE_CTRL, KEYMOD_CTRL},
};

// Index into the editing-key definitions (key number - 21), or -1 for any other key.
int editingKeyIndex(PhysicalKey key) {
  switch (key) {
    case PhysicalKey::RollUp:
      return 0;
    case PhysicalKey::RollDown:
      return 1;
    case PhysicalKey::Insert:
      return 2;
    case PhysicalKey::Delete:
      return 3;
    case PhysicalKey::Up:
      return 4;
    case PhysicalKey::Left:
      return 5;
    case PhysicalKey::Right:
      return 6;
    case PhysicalKey::Down:
      return 7;
    case PhysicalKey::HomeClr:
      return 8;
    case PhysicalKey::Help:
      return 9;
    default:
      return -1;
  }
}

// What the console makes of one key press: the bytes that enter the console input.
void bufferKeyEvent(Machine& m, const KeyEvent& event) {
  KeyStroke stroke;
  stroke.shiftState = event.shiftState;
  auto put = [&](uint8_t byte) {
    stroke.byte = byte;
    m.keyBuffer.push_back(stroke);
  };
  switch (event.key) {
    case PhysicalKey::Character:
      for (int i = 0; i < event.length && i < 2; ++i) put(event.bytes[i]);
      return;
    case PhysicalKey::Return:
      put(BYTE_RETURN);
      return;
    case PhysicalKey::Escape:
      put(BYTE_ESC);
      return;
    case PhysicalKey::Tab:
      put(BYTE_TAB);
      return;
    case PhysicalKey::Backspace:
      stroke.backspaceKeyHeld = true;
      put(BYTE_BACKSPACE);
      return;
    case PhysicalKey::Xfer:
    case PhysicalKey::Function:
      // No definition gives these keys a byte in this system.
      return;
    default:
      break;
  }
  int index = editingKeyIndex(event.key);
  if (index < 0 || m.editingKeyDefinitions[index] == 0) return;
  stroke.editingKeyHeld = true;
  put(m.editingKeyDefinitions[index]);
}

// Fills the console input from the frontend. Returns false when input has ended for good.
bool fillKeyBuffer(Machine& m, InputWait wait) {
  while (m.keyBuffer.empty()) {
    if (wait == InputWait::Block) m.frontend->present(m.display);
    KeyEvent event;
    InputStatus status = m.frontend->nextKey(wait, event);
    if (status == InputStatus::Ended) return false;
    if (status == InputStatus::Empty) return true;
    bufferKeyEvent(m, event);
  }
  return true;
}

KeyCode modifierFlags(const KeyStroke& stroke) {
  KeyCode flags = 0;
  for (const ModifierFlag& modifier : MODIFIER_FLAGS) {
    if (stroke.shiftState & modifier.shiftState) flags |= modifier.flag;
  }
  return flags;
}

KeyCode keyCodeOf(const KeyStroke& stroke) {
  uint8_t c = stroke.byte;
  if (c >= 32) return c;
  if (c == BYTE_BACKSPACE) return stroke.backspaceKeyHeld ? KEY_BS : BYTE_BACKSPACE;
  if (c == BYTE_RETURN) return c + modifierFlags(stroke);
  if (stroke.editingKeyHeld) return c + modifierFlags(stroke);
  return c;
}

KeyStroke takeStroke(Machine& m) {
  KeyStroke stroke = m.keyBuffer.front();
  m.keyBuffer.pop_front();
  return stroke;
}

}  // namespace

KeyCode readKey() {
  Machine& m = machine();
  if (!fillKeyBuffer(m, InputWait::Block)) endProgram(0);
  return keyCodeOf(takeStroke(m));
}

KeyCode pollKey() {
  Machine& m = machine();
  if (!fillKeyBuffer(m, InputWait::Poll) || m.keyBuffer.empty()) return 0;
  KeyStroke stroke = takeStroke(m);
  if (stroke.byte == 0) return 0;
  return keyCodeOf(stroke);
}

void installEditingKeys() {
  Machine& m = machine();
  for (int i = 0; i < EDITING_KEY_COUNT; ++i) m.editingKeyDefinitions[i] = editingKeyCodes[i];
}

int readConsoleByte() {
  Machine& m = machine();
  if (!fillKeyBuffer(m, InputWait::Block)) return -1;
  return takeStroke(m).byte;
}
