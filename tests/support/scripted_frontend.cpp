#include "tests/support/scripted_frontend.h"

#include <string>

#include "charset/sjis.h"

ScriptedFrontend& ScriptedFrontend::press(PhysicalKey key, uint8_t shiftState) {
  return add(keyEvent(key, shiftState));
}

ScriptedFrontend& ScriptedFrontend::press(PhysicalKey key, int times, uint8_t shiftState) {
  for (int i = 0; i < times; ++i) add(keyEvent(key, shiftState));
  return *this;
}

ScriptedFrontend& ScriptedFrontend::type(std::string_view utf8) {
  return typeBytes(utf8ToSjis(utf8));
}

ScriptedFrontend& ScriptedFrontend::typeBytes(std::string_view sjis) {
  for (size_t i = 0; i < sjis.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(sjis[i]);
    if (isSjisLeadByte(byte) && i + 1 < sjis.size()) {
      add(characterEvent(byte, static_cast<uint8_t>(sjis[i + 1])));
      ++i;
    } else {
      add(characterEvent(byte));
    }
  }
  return *this;
}

ScriptedFrontend& ScriptedFrontend::add(const KeyEvent& event) {
  script_.push_back(event);
  return *this;
}

void ScriptedFrontend::present(const DisplayState&) {
  ++presents_;
}

InputStatus ScriptedFrontend::nextKey(InputWait wait, KeyEvent& event) {
  if (script_.empty()) return wait == InputWait::Block ? InputStatus::Ended : InputStatus::Empty;
  // A poll sees only what was typed ahead; the scripted user types the next key only once the
  // program waits for it, so the program's own emptying of the buffer never eats the script.
  if (wait == InputWait::Poll) return InputStatus::Empty;
  event = script_.front();
  script_.pop_front();
  return InputStatus::Key;
}
