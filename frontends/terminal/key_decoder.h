// Turns the bytes a terminal sends into the console's physical key events. A pure object: bytes
// go in with feed(), the time with timeIs() (or the end of a quiet time with quietTimeElapsed()),
// and events come out of next(). Nothing here touches a file descriptor or a clock, so the
// whole mapping, timing included, is tested as a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "machine/frontend.h"

// A lone ESC is only known to be the ESC key when no more bytes follow it for this long.
constexpr int ESCAPE_QUIET_MS = 50;

// What the terminal reports about itself rather than about a key: the answer to a cursor
// position request (row and column, 1-based).
struct CursorReport {
  int row = 0;
  int column = 0;
};

class TerminalKeyDecoder {
 public:
  void feed(const uint8_t* bytes, size_t count);
  void feed(uint8_t byte);
  // Bytes that arrived at nowMs (any steady clock in milliseconds).
  void feed(const uint8_t* bytes, size_t count, int64_t nowMs);
  // The time is nowMs: once ESCAPE_QUIET_MS have passed since the last byte fed with a time,
  // the quiet time has elapsed.
  void timeIs(int64_t nowMs);
  // Input has been quiet for ESCAPE_QUIET_MS: an ESC on its own is the ESC key, and a sequence
  // left unfinished is dropped.
  void quietTimeElapsed();
  // True while bytes wait for more to decide what they are; the caller then waits at most
  // ESCAPE_QUIET_MS before calling quietTimeElapsed().
  bool waitingForMore() const { return state_ != State::Ground; }
  // How many milliseconds from nowMs the bytes waiting for more may still wait; -1 when none
  // wait.
  int quietTimeLeft(int64_t nowMs) const;

  bool next(KeyEvent& event);
  // Whether a key is decoded and waiting for next().
  bool hasKey() const { return !events_.empty(); }
  bool nextReport(CursorReport& report);
  // The next answer of the terminal to a question that came too late for the start-up (an
  // application program command string, a CSI sequence with a private marker, a window report
  // CSI 6 ; height ; width t), as it came: never a key.
  bool nextAnswer(std::string& answer);
  // Ctrl+L asks for the whole screen to be drawn again; it is taken here and not passed on.
  bool takeRepaintRequest();

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8, Apc, ApcEscape };
  // A key's sequence is never longer than KEY_SEQUENCE_MAX; an answer (with a private marker)
  // may be as long as a device attributes answer.
  static constexpr int KEY_SEQUENCE_MAX = 32;
  static constexpr int SEQUENCE_MAX = 64;
  // The longest application program command string kept as an answer.
  static constexpr size_t APC_MAX = 64;
  static constexpr int PARAMETER_MAX = 4;

  void ground(uint8_t byte);
  void escape(uint8_t byte);
  void csi(uint8_t byte);
  void ss3(uint8_t byte);
  void utf8(uint8_t byte);
  void apc(uint8_t byte);
  // The parameters of a CSI sequence: up to PARAMETER_MAX numbers, 0 where left out.
  struct CsiParameters {
    int values[PARAMETER_MAX] = {};
    int count = 0;
    int at(int index, int fallback) const {
      return index < count && values[index] > 0 ? values[index] : fallback;
    }
  };
  // One reader for each form of CSI sequence; each returns false when the sequence is not of
  // its form.
  void finishCsi(uint8_t final);
  bool readCsiParameters(CsiParameters& parameters) const;
  bool cursorReport(uint8_t final, const CsiParameters& parameters);
  bool letterKeyForm(uint8_t final, const CsiParameters& parameters);
  bool kittyKeyForm(uint8_t final, const CsiParameters& parameters);
  bool modifyOtherKeysForm(uint8_t final, const CsiParameters& parameters);
  bool tildeKeyForm(uint8_t final, const CsiParameters& parameters);
  void emit(const KeyEvent& event) { events_.push_back(event); }
  void emitKey(PhysicalKey key, uint8_t shiftState) { emit(keyEvent(key, shiftState)); }
  void emitFunction(int number, uint8_t shiftState);
  void emitCodepoint(uint32_t codepoint, uint8_t shiftState);
  void restartSequence();

  State state_ = State::Ground;
  // The bytes of the sequence being read, after ESC [ or ESC O.
  uint8_t sequence_[SEQUENCE_MAX] = {};
  int sequenceLength_ = 0;
  bool sequenceOverlong_ = false;
  // A UTF-8 character being collected.
  uint8_t utf8_[4] = {};
  int utf8Length_ = 0;
  std::string_view collectedUtf8() const {
    return std::string_view(reinterpret_cast<const char*>(utf8_), utf8Length_);
  }
  bool repaintRequested_ = false;
  int64_t lastByteMs_ = 0;
  std::deque<KeyEvent> events_;
  std::deque<CursorReport> reports_;
  std::deque<std::string> answers_;
  // The application program command string being read, after ESC _.
  std::string apc_;
};
