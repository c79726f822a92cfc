#include "frontends/window/window_keys.h"

#include <string>

#include "charset/sjis.h"

uint8_t shiftStateOf(uint16_t sdlModifiers) {
  uint8_t state = 0;
  if (sdlModifiers & KMOD_SHIFT) state |= SHIFT_STATE_SHIFT;
  if (sdlModifiers & KMOD_ALT) state |= SHIFT_STATE_GRPH;
  if (sdlModifiers & KMOD_CTRL) state |= SHIFT_STATE_CTRL;
  return state;
}

namespace {

struct KeyRow {
  SDL_Keycode sdl;
  PhysicalKey key;
};

// The keys of a desktop keyboard that stand for the PC-9801's non-character keys. There is no
// HELP key on most keyboards; End, its neighbour on the editing block, takes its place.
constexpr KeyRow KEY_TABLE[] = {
    {SDLK_UP, PhysicalKey::Up},           {SDLK_DOWN, PhysicalKey::Down},
    {SDLK_LEFT, PhysicalKey::Left},       {SDLK_RIGHT, PhysicalKey::Right},
    {SDLK_PAGEUP, PhysicalKey::RollUp},   {SDLK_PAGEDOWN, PhysicalKey::RollDown},
    {SDLK_INSERT, PhysicalKey::Insert},   {SDLK_DELETE, PhysicalKey::Delete},
    {SDLK_HOME, PhysicalKey::HomeClr},    {SDLK_END, PhysicalKey::Help},
    {SDLK_HELP, PhysicalKey::Help},       {SDLK_BACKSPACE, PhysicalKey::Backspace},
    {SDLK_RETURN, PhysicalKey::Return},   {SDLK_RETURN2, PhysicalKey::Return},
    {SDLK_KP_ENTER, PhysicalKey::Return}, {SDLK_ESCAPE, PhysicalKey::Escape},
    {SDLK_TAB, PhysicalKey::Tab},
};

// CTRL with these keys types a control byte. SDL sends no text for it (the byte is not
// printable), so the press itself becomes the character.
bool controlByteOf(SDL_Keycode sym, uint8_t& byte) {
  if (sym >= SDLK_a && sym <= SDLK_z) {
    byte = static_cast<uint8_t>(sym - SDLK_a + 1);
    return true;
  }
  switch (sym) {
    case SDLK_AT:
    case SDLK_LEFTBRACKET:
    case SDLK_BACKSLASH:
    case SDLK_RIGHTBRACKET:
    case SDLK_CARET:
    case SDLK_UNDERSCORE:
      byte = static_cast<uint8_t>(sym & 0x1F);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool keyDownEvent(const SDL_Keysym& key, KeyEvent& event) {
  uint8_t state = shiftStateOf(key.mod);
  for (const KeyRow& row : KEY_TABLE) {
    if (row.sdl != key.sym) continue;
    event = keyEvent(row.key, state);
    return true;
  }
  if (key.sym >= SDLK_F1 && key.sym <= SDLK_F10) {
    event = keyEvent(PhysicalKey::Function, state);
    event.function = static_cast<uint8_t>(key.sym - SDLK_F1 + 1);
    return true;
  }
  // The conversion key of a Japanese keyboard sits where XFER sat.
  if (key.scancode == SDL_SCANCODE_INTERNATIONAL4) {
    event = keyEvent(PhysicalKey::Xfer, state);
    return true;
  }
  uint8_t byte = 0;
  if ((state & SHIFT_STATE_CTRL) && controlByteOf(key.sym, byte)) {
    event = characterEvent(byte, 0, state);
    return true;
  }
  return false;
}

std::vector<KeyEvent> textInputEvents(std::string_view utf8, uint8_t shiftState) {
  std::string sjis = utf8ToSjis(utf8);
  std::vector<KeyEvent> events;
  for (size_t i = 0; i < sjis.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(sjis[i]);
    if (isSjisLeadByte(byte) && i + 1 < sjis.size()) {
      events.push_back(characterEvent(byte, static_cast<uint8_t>(sjis[i + 1]), shiftState));
      ++i;
    } else {
      events.push_back(characterEvent(byte, 0, shiftState));
    }
  }
  return events;
}
