// How the desktop's keyboard becomes the PC-9801's: SDL key and text events turned into the
// console's physical key events. Pure functions, so that the mapping reads as one table.
#pragma once

#include <SDL.h>

#include <string_view>
#include <vector>

#include "machine/frontend.h"

// The SHIFT_STATE_* bits of SDL's modifier state: SHIFT, CTRL, and ALT standing in for GRPH.
uint8_t shiftStateOf(uint16_t sdlModifiers);

// The event for a key press that types no text: an editing key, RETURN, ESC, BS, TAB, a function
// key, or CTRL with a letter or one of @ [ \ ] ^ _ (its control byte). False for every other key,
// whose character, if any, arrives as text input.
bool keyDownEvent(const SDL_Keysym& key, KeyEvent& event);

// The character events of text typed or committed by an input method, as Shift_JIS: one event
// per character, a double-byte character as one event of two bytes. Characters that Shift_JIS
// lacks are left out.
std::vector<KeyEvent> textInputEvents(std::string_view utf8, uint8_t shiftState);
