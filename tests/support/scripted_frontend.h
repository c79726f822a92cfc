// A frontend driven by a script of key events, for tests: keys and typed text go in, and the
// display state comes out through the Machine. When the script runs out, input has ended.
#pragma once

#include <deque>
#include <string_view>

#include "machine/frontend.h"

class ScriptedFrontend : public Frontend {
 public:
  // Appends a press of a non-character key, with the SHIFT_STATE_* bits held.
  ScriptedFrontend& press(PhysicalKey key, uint8_t shiftState = 0);
  ScriptedFrontend& press(PhysicalKey key, int times, uint8_t shiftState = 0);
  // Appends UTF-8 text typed on the keyboard, one key event per character (Shift_JIS bytes).
  ScriptedFrontend& type(std::string_view utf8);
  // Appends raw Shift_JIS bytes as typed characters (a lead and trail byte form one event).
  ScriptedFrontend& typeBytes(std::string_view sjis);
  ScriptedFrontend& add(const KeyEvent& event);

  void present(const DisplayState& display) override;
  InputStatus nextKey(InputWait wait, KeyEvent& event) override;

  int presentCount() const { return presents_; }
  size_t pending() const { return script_.size(); }

 private:
  std::deque<KeyEvent> script_;
  int presents_ = 0;
};
