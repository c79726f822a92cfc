// The questions asked of the terminal at start-up and the reading of its answers. A pure object:
// it says what to write, takes what the terminal sent back, and keeps apart what answers a
// question from what the user typed meanwhile, which is passed on unchanged to the key decoder.
//
// Every round of questions ends with a primary device attributes request, which every terminal
// answers and answers last: once that answer is in, every other answer of the round is in too,
// and a question left unanswered will stay so. Only a terminal that answers nothing at all makes
// the caller wait for its time bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/terminal/key_decoder.h"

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
};

class StartupQuestions {
 public:
  // probeWidths: the terminal has room for the probe characters (rows 2 to 4, four columns).
  explicit StartupQuestions(bool probeWidths) : probeWidths_(probeWidths) {}

  // The bytes of the next round of questions, or empty when nothing is left to ask. The second
  // round goes only to a terminal that answered the first, and asks only what the first left
  // open (so that kitty, whose keyboard protocol answered, never sees the modifyOtherKeys
  // query, which it reports as an error).
  std::string nextRound();
  // Takes bytes from the terminal. Bytes that answer no question are appended to passOn.
  void feed(const uint8_t* bytes, size_t count, std::string& passOn);
  void feed(const std::string& bytes, std::string& passOn) {
    feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), passOn);
  }
  // The device attributes of the round last asked have come back.
  bool roundAnswered() const { return roundAnswered_; }
  // Any answer at all has come (the terminal is there, perhaps slow).
  bool heardAnything() const { return heard_; }
  // The start-up waits no longer: a sequence left unfinished is passed on as it came (to the key
  // decoder, which reads the rest of an answer as an answer, never as keys).
  void finish(std::string& passOn);
  // Takes the answers that came after the start-up, which the key decoder has kept apart from
  // the keys. True when the round last asked is answered now.
  bool takeLateAnswers(TerminalKeyDecoder& decoder);

  const TerminalAnswers& answers() const { return answers_; }

 private:
  enum class State { Ground, Escape, Csi, String, StringEscape };
  // The byte after an ESC: a CSI or a string starts, or the ESC and the byte are passed on.
  void afterEscape(uint8_t byte, std::string& passOn);
  void finishCsi(uint8_t final, std::string& passOn);
  void finishString();

  bool probeWidths_;
  int round_ = 0;
  bool roundAnswered_ = false;
  bool heard_ = false;
  State state_ = State::Ground;
  // The bytes of the sequence being read, from its ESC on.
  std::string sequence_;
  TerminalAnswers answers_;
};
