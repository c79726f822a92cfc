// The window's keyboard mapping on its own, without a desktop: SDL's key and text events as the
// console's physical key events.
#include "frontends/window/window_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pc98_character_table.h"

namespace {

SDL_Keysym keysym(SDL_Keycode sym, uint16_t mod = KMOD_NONE,
                  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Keysym key{};
  key.sym = sym;
  key.mod = mod;
  key.scancode = scancode;
  return key;
}

TEST(WindowKeys, KeyPressesBecomeTheConsolesKeys) {
  const struct {
    const char* what;
    SDL_Keysym key;
    bool taken;  // false: the key types text, which comes as a text event
    PhysicalKey physical;
    uint8_t shiftState;
    uint8_t byte;      // the control byte of a Character
    uint8_t function;  // 1 to 10 of a Function
  } cases[] = {
      {"up", keysym(SDLK_UP), true, PhysicalKey::Up, 0, 0, 0},
      {"shift+up", keysym(SDLK_UP, KMOD_LSHIFT), true, PhysicalKey::Up, SHIFT_STATE_SHIFT, 0, 0},
      {"alt+left is GRPH", keysym(SDLK_LEFT, KMOD_RALT), true, PhysicalKey::Left, SHIFT_STATE_GRPH,
       0, 0},
      {"down", keysym(SDLK_DOWN), true, PhysicalKey::Down, 0, 0, 0},
      {"right", keysym(SDLK_RIGHT), true, PhysicalKey::Right, 0, 0, 0},
      {"page up is ROLL UP", keysym(SDLK_PAGEUP), true, PhysicalKey::RollUp, 0, 0, 0},
      {"page down is ROLL DOWN", keysym(SDLK_PAGEDOWN), true, PhysicalKey::RollDown, 0, 0, 0},
      {"insert", keysym(SDLK_INSERT), true, PhysicalKey::Insert, 0, 0, 0},
      {"delete", keysym(SDLK_DELETE), true, PhysicalKey::Delete, 0, 0, 0},
      {"home is HOME/CLR", keysym(SDLK_HOME), true, PhysicalKey::HomeClr, 0, 0, 0},
      {"end is HELP", keysym(SDLK_END), true, PhysicalKey::Help, 0, 0, 0},
      {"help", keysym(SDLK_HELP), true, PhysicalKey::Help, 0, 0, 0},
      {"backspace", keysym(SDLK_BACKSPACE), true, PhysicalKey::Backspace, 0, 0, 0},
      {"return", keysym(SDLK_RETURN), true, PhysicalKey::Return, 0, 0, 0},
      {"shift+return", keysym(SDLK_RETURN, KMOD_RSHIFT), true, PhysicalKey::Return,
       SHIFT_STATE_SHIFT, 0, 0},
      {"the keypad's enter", keysym(SDLK_KP_ENTER), true, PhysicalKey::Return, 0, 0, 0},
      {"return 2", keysym(SDLK_RETURN2), true, PhysicalKey::Return, 0, 0, 0},
      {"escape", keysym(SDLK_ESCAPE), true, PhysicalKey::Escape, 0, 0, 0},
      {"tab", keysym(SDLK_TAB), true, PhysicalKey::Tab, 0, 0, 0},
      {"F1", keysym(SDLK_F1), true, PhysicalKey::Function, 0, 0, 1},
      {"F10", keysym(SDLK_F10), true, PhysicalKey::Function, 0, 0, 10},
      {"F11 is no key of the console", keysym(SDLK_F11), false, PhysicalKey::Character, 0, 0, 0},
      {"the conversion key is XFER", keysym(SDLK_UNKNOWN, KMOD_NONE, SDL_SCANCODE_INTERNATIONAL4),
       true, PhysicalKey::Xfer, 0, 0, 0},
      {"ctrl+a", keysym(SDLK_a, KMOD_LCTRL), true, PhysicalKey::Character, SHIFT_STATE_CTRL, 1, 0},
      {"ctrl+z", keysym(SDLK_z, KMOD_RCTRL), true, PhysicalKey::Character, SHIFT_STATE_CTRL, 26, 0},
      {"ctrl+@", keysym(SDLK_AT, KMOD_LCTRL), true, PhysicalKey::Character, SHIFT_STATE_CTRL, 0, 0},
      {"ctrl+[", keysym(SDLK_LEFTBRACKET, KMOD_LCTRL), true, PhysicalKey::Character,
       SHIFT_STATE_CTRL, 0x1B, 0},
      {"ctrl+\\", keysym(SDLK_BACKSLASH, KMOD_LCTRL), true, PhysicalKey::Character,
       SHIFT_STATE_CTRL, 0x1C, 0},
      {"ctrl+]", keysym(SDLK_RIGHTBRACKET, KMOD_LCTRL), true, PhysicalKey::Character,
       SHIFT_STATE_CTRL, 0x1D, 0},
      {"ctrl+^", keysym(SDLK_CARET, KMOD_LCTRL), true, PhysicalKey::Character, SHIFT_STATE_CTRL,
       0x1E, 0},
      {"ctrl+_", keysym(SDLK_UNDERSCORE, KMOD_LCTRL), true, PhysicalKey::Character,
       SHIFT_STATE_CTRL, 0x1F, 0},
      {"ctrl+shift+a keeps both", keysym(SDLK_a, KMOD_LCTRL | KMOD_LSHIFT), true,
       PhysicalKey::Character, SHIFT_STATE_CTRL | SHIFT_STATE_SHIFT, 1, 0},
      {"a letter types text", keysym(SDLK_a), false, PhysicalKey::Character, 0, 0, 0},
      {"alt+a types text", keysym(SDLK_a, KMOD_LALT), false, PhysicalKey::Character, 0, 0, 0},
      {"ctrl+1 has no control byte", keysym(SDLK_1, KMOD_LCTRL), false, PhysicalKey::Character, 0,
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyEvent event;
    ASSERT_EQ(keyDownEvent(c.key, event), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(event.key, c.physical);
    EXPECT_EQ(event.shiftState, c.shiftState);
    if (c.physical == PhysicalKey::Character) {
      EXPECT_EQ(event.length, 1);
      EXPECT_EQ(event.bytes[0], c.byte);
    }
    if (c.physical == PhysicalKey::Function) {
      EXPECT_EQ(event.function, c.function);
    }
  }
}

TEST(WindowKeys, OnlyShiftCtrlAndAltCountAsShiftKeys) {
  EXPECT_EQ(shiftStateOf(KMOD_NONE), 0);
  EXPECT_EQ(shiftStateOf(KMOD_LSHIFT | KMOD_RSHIFT), SHIFT_STATE_SHIFT);
  EXPECT_EQ(shiftStateOf(KMOD_LALT | KMOD_RCTRL), SHIFT_STATE_GRPH | SHIFT_STATE_CTRL);
  EXPECT_EQ(shiftStateOf(KMOD_NUM | KMOD_CAPS | KMOD_GUI | KMOD_MODE), 0);
}

TEST(WindowKeys, TypedTextArrivesAsShiftJisCharacters) {
  const std::vector<KeyEvent> events = textInputEvents("aあｱé漢", SHIFT_STATE_SHIFT);
  // é has no Shift_JIS form and is left out; あ and 漢 come as one event of two bytes each.
  ASSERT_EQ(events.size(), 4u);
  const uint8_t expected[4][3] = {{1, 'a', 0}, {2, 0x82, 0xA0}, {1, 0xB1, 0}, {2, 0x8A, 0xBF}};
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].key, PhysicalKey::Character);
    EXPECT_EQ(events[i].length, expected[i][0]);
    EXPECT_EQ(events[i].bytes[0], expected[i][1]);
    EXPECT_EQ(events[i].bytes[1], expected[i][2]);
    EXPECT_EQ(events[i].shiftState, SHIFT_STATE_SHIFT);
  }
  EXPECT_TRUE(textInputEvents("é", 0).empty());
}

// ¥ and ‾, which the PC-9801 shows for 5Ch and 7Eh, type those bytes, as \ and ~ do.
TEST(WindowKeys, TypedCharactersGiveTheBytesThePc98Shows) {
  for (const TypedCharacter& c : pc98TypedCharacters()) {
    const std::vector<KeyEvent> events = textInputEvents(c.utf8, 0);
    ASSERT_EQ(events.size(), 1u) << c.utf8;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(events[0].bytes), events[0].length), c.sjis)
        << c.utf8;
  }
}

}  // namespace
