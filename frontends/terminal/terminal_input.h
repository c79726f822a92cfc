// Reads what the terminal sends: the keys the user types, as the console's physical key events,
// and the terminal's answers to the questions the program asks it at start-up, from the one
// stream of bytes. A pure object: bytes go in with feed(), the time with timeIs() (or the end of
// a quiet time with quietTimeElapsed()); keys come out of next() and answers are gathered in
// answers(). Nothing here touches a file descriptor or a clock, so the whole mapping, timing
// included, is tested as a table.
//
// Every round of questions ends with a primary device attributes request, which every terminal
// answers and answers last: once that answer is in, every other answer of the round is in too,
// and a question left unanswered will stay so. Only a terminal that answers nothing makes the
// caller wait for its time bound; an answer that comes after it is still read as an answer, and
// the round is taken when its device attributes come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "machine/frontend.h"

// A lone ESC is only known to be the ESC key when no more bytes follow it for this long.
constexpr int ESCAPE_QUIET_MS = 50;
// How long a terminal that answers none of the start-up questions (a cursor report proves
// little: terminals that know no other question answer it) keeps the first screen waiting.
constexpr int SILENT_TERMINAL_MS = 250;
// How long a terminal that has begun to answer (one just started, still loading its fonts) may
// take for the rest of its answers.
constexpr int ANSWERING_TERMINAL_MS = 1000;

// What the terminal said about itself.
struct TerminalAnswers {
  // The primary device attributes came back (the terminal answers at all); their parameters.
  bool deviceAttributes = false;
  std::vector<int> attributes;
  // How many columns the cursor moved for each probe character: ● and … (East Asian
  // ambiguous) and ¢ (narrow: one column in UTF-8 even where the ambiguous characters, é among
  // them, are wide; two in any single- or double-byte set); 0 when the terminal did not say.
  int bulletColumns = 0;
  int ellipsisColumns = 0;
  int centColumns = 0;
  // The kitty graphics protocol answered the query image with OK.
  bool kittyGraphics = false;
  // The kitty keyboard protocol answered its flags query.
  bool kittyKeyboard = false;
  // xterm's modifyOtherKeys answered its query.
  bool modifyOtherKeys = false;
  // The cell size in pixels (CSI 16 t); 0 when not answered.
  int cellWidth = 0;
  int cellHeight = 0;
  // The largest sixel picture the terminal draws now, in pixels; 0 when not answered.
  int sixelWidth = 0;
  int sixelHeight = 0;

  // Primary device attributes parameter 4: sixel graphics.
  bool sixel() const;
  // False only when a probe character proved that the terminal does not decode UTF-8.
  bool decodesUtf8() const;
  // The lines over text this terminal is known to draw. kitty, which answers both its graphics
  // and its keyboard query, draws the underline (SGR 4) in a colour of its own (SGR 58) but no
  // overline (SGR 53 it ignores). xterm, known by its modifyOtherKeys answer, draws the underline
  // in the text's colour, but with a bitmap font (the one its cells are true to) it goes on to
  // draw it past the text, across cells not written since the screen was cleared: no frame line
  // is drawn as its underline. No terminal is known by its answers to draw the overline.
  bool drawsUnderline() const { return kittyGraphics && kittyKeyboard; }
  bool drawsOverline() const { return false; }
  bool drawsLineColour() const { return kittyGraphics && kittyKeyboard; }
  bool operator==(const TerminalAnswers&) const = default;
};

// How the start-up questions are asked of this terminal.
struct StartupSetting {
  // The terminal has room for the probe characters (rows 2 to 4, four columns).
  bool probeWidths = false;
  // tmux or screen stands in between: it passes on no string query, and tmux takes an
  // application program command for the pane's title.
  bool multiplexer = false;
  // The probes of the East Asian ambiguous width, ● and …, in the code the terminal is thought
  // to speak: UTF-8, or in a locale of a Japanese code that code, so that they measure what the
  // screen's characters will take there (luit, for one, draws them one column wide). ¢ goes in
  // UTF-8 in every case: one narrow character there, and two columns of text in either
  // Japanese code, it tells the two apart.
  std::string bullet = "\xe2\x97\x8f";
  std::string ellipsis = "\xe2\x80\xa6";
};

class TerminalInput {
 public:
  explicit TerminalInput(const StartupSetting& setting = {}) : setting_(setting) {}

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
  // Ctrl+L asks for the whole screen to be drawn again; it is taken here and not passed on.
  bool takeRepaintRequest();

  // The bytes of the next round of start-up questions, or empty when nothing is left to ask or
  // the round asked last is not answered yet. The second round goes only to a terminal that
  // answered the first, and asks only what the first left open (so that kitty, whose keyboard
  // protocol answered, never sees the modifyOtherKeys query, which it reports as an error).
  std::string nextRound();
  // True once when the device attributes of the round asked last have come back, however late.
  bool takeRoundAnswered();
  // How long after the first round was sent the start-up may wait for its answers.
  int startupBoundMs() const { return heard_ ? ANSWERING_TERMINAL_MS : SILENT_TERMINAL_MS; }
  const TerminalAnswers& answers() const { return answers_; }

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8, String, StringEscape };
  // A key's sequence is never longer than KEY_SEQUENCE_MAX; an answer (with a private marker)
  // may be as long as a device attributes answer.
  static constexpr int KEY_SEQUENCE_MAX = 32;
  static constexpr int SEQUENCE_MAX = 64;
  // The longest string (an application program command, an operating system command) kept.
  static constexpr size_t STRING_MAX = 64;
  static constexpr int PARAMETER_MAX = 16;

  // The parameters of a CSI sequence: its private marker (< = > ?) or 0, and up to
  // PARAMETER_MAX numbers, 0 where left out.
  struct CsiParameters {
    uint8_t marker = 0;
    int values[PARAMETER_MAX] = {};
    int count = 0;
    int at(int index, int fallback) const {
      return index < count && values[index] > 0 ? values[index] : fallback;
    }
  };
  // An answer the program asks for: a CSI sequence of this marker and final byte, read by a
  // function that returns false when the sequence is not of its form. An answer is read whole,
  // and only then written into the answers.
  struct AnswerForm {
    uint8_t marker;
    uint8_t final;
    bool (TerminalInput::*read)(const CsiParameters& parameters);
  };
  static const AnswerForm ANSWER_FORMS[];

  void ground(uint8_t byte);
  void escape(uint8_t byte);
  void csi(uint8_t byte);
  void ss3(uint8_t byte);
  void utf8(uint8_t byte);
  void string(uint8_t byte);
  void finishCsi(uint8_t final);
  void finishString();
  bool readCsiParameters(CsiParameters& parameters) const;
  // The answers, one reader for each.
  bool cursorReport(uint8_t final, const CsiParameters& parameters);
  bool deviceAttributes(const CsiParameters& parameters);
  bool kittyKeyboard(const CsiParameters& parameters);
  bool modifyOtherKeys(const CsiParameters& parameters);
  bool cellSize(const CsiParameters& parameters);
  bool sixelGeometry(const CsiParameters& parameters);
  // The keys, one reader for each form of CSI sequence.
  bool letterKeyForm(uint8_t final, const CsiParameters& parameters);
  bool kittyKeyForm(uint8_t final, const CsiParameters& parameters);
  bool modifyOtherKeysForm(uint8_t final, const CsiParameters& parameters);
  bool tildeKeyForm(uint8_t final, const CsiParameters& parameters);
  void emit(const KeyEvent& event) { events_.push_back(event); }
  void emitKey(PhysicalKey key, uint8_t shiftState) { emit(keyEvent(key, shiftState)); }
  void emitFunction(int number, uint8_t shiftState);
  void emitCodepoint(uint32_t codepoint, uint8_t shiftState);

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
  // The string being read: the byte after its ESC (_ P ] ^ X), then what it holds.
  std::string string_;
  bool repaintRequested_ = false;
  int64_t lastByteMs_ = 0;
  std::deque<KeyEvent> events_;

  StartupSetting setting_;
  int rounds_ = 0;
  // The round asked last waits for its device attributes; they have come and are not taken.
  bool roundOpen_ = false;
  bool roundAnswered_ = false;
  // An answer other than a cursor report has come: the terminal is there, perhaps slow.
  bool heard_ = false;
  TerminalAnswers answers_;
};
