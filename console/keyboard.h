// Key codes: one 16-bit code per key, the character byte low and the modifier flags high, with
// the ten editing keys given one-byte codes at start-up.
#pragma once

#include <cstdint>

using KeyCode = uint16_t;

constexpr KeyCode KEYMOD_SHIFT = 256;
constexpr KeyCode KEYMOD_GRPH = 2048;
constexpr KeyCode KEYMOD_CTRL = 4096;

constexpr KeyCode KEY_UP = 5;
constexpr KeyCode KEY_DOWN = 24;
constexpr KeyCode KEY_LEFT = 19;
constexpr KeyCode KEY_RIGHT = 4;
constexpr KeyCode KEY_ROLL_UP = 30;
constexpr KeyCode KEY_ROLL_DOWN = 31;
constexpr KeyCode KEY_INS = 22;
constexpr KeyCode KEY_DEL = 127;
constexpr KeyCode KEY_HOME_CLR = 29;
constexpr KeyCode KEY_HELP = 28;
constexpr KeyCode KEY_BS = 15;
constexpr KeyCode KEY_TAB = 9;
constexpr KeyCode KEY_RETURN = 13;
constexpr KeyCode KEY_SHIFT_RETURN = KEY_RETURN + KEYMOD_SHIFT;
constexpr KeyCode KEY_ESC = 27;

// The one-byte codes given to key numbers 21 to 30: ROLL UP, ROLL DOWN, INS, DEL, up, left,
// right, down, HOME/CLR, HELP.
extern const uint8_t editingKeyCodes[10];

// Waits for a key and returns its code. Nothing is echoed. When input has ended for good the
// program ends at once, saving nothing, as on ESC.
KeyCode readKey();

// Returns the next key's code at once, or 0 when no key is waiting.
KeyCode pollKey();

// Gives the editing keys their one-byte codes. The definitions stay in force for the whole run.
void installEditingKeys();

// For the console's line input: the next raw byte of the console input, waiting for it.
// Returns -1 when input has ended for good.
int readConsoleByte();
