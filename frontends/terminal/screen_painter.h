// Keeps a model of what the terminal shows and writes only the difference to a new picture:
// the cells that changed, reached with the shortest cursor moves, with only the colour and
// style changes they need. Pure: pictures in, bytes out.
#pragma once

#include <array>
#include <string>

#include "frontends/terminal/cell_picture.h"
#include "frontends/terminal/legacy_encoding.h"

// How colours are written. Truecolor gives the palette exactly; the 256-colour cube holds the
// eight full-intensity colours exactly too; the 16 ANSI colours come as near as the terminal's
// own theme lets them.
enum class ColourDepth { TrueColour, Palette256, Ansi16 };

// The colours the terminal shows, as COLORTERM, TERM and XTERM_VERSION tell them.
ColourDepth colourDepthOfEnvironment();

// How wide this terminal draws East Asian ambiguous characters such as ● and …, as it answered
// at start-up; Unknown when it did not.
enum class AmbiguousWidth { Unknown, One, Two };

class ScreenPainter {
 public:
  ScreenPainter(ColourDepth depth, AmbiguousWidth ambiguous)
      : depth_(depth), ambiguous_(ambiguous) {}

  // Forgets what the terminal shows, so that the next paint clears it and draws every cell and
  // sets the cursor's visibility anew (a notice in between may have hidden it).
  void invalidate() {
    shownValid_ = false;
    cursorShown_ = -1;
  }
  // Where the screen stands in a terminal of the given size (0-based row and column of its
  // corner). A terminal larger than the screen keeps its own default background in the margin
  // around it; a new place draws everything anew (and says so).
  bool placeAt(int top, int left, int terminalRows, int terminalColumns);
  // Paints in the lines from the cursor down instead of at a place on the screen, for a picture
  // that stays among the terminal's lines (its scrollback): the cursor stands at the start of a
  // line, nothing is cleared and no row is addressed, each row ends with the pen put back and a
  // new line (the terminal scrolls where it must), and the paint ends at the start of the line
  // after the picture, the cursor's visibility left alone. Every paint is whole.
  void placeInLines(int terminalColumns);
  int top() const { return top_; }
  int left() const { return left_; }
  // Appends the bytes that turn what the terminal shows into the picture.
  void paint(const TerminalPicture& picture, std::string& out);

  AmbiguousWidth ambiguousWidth() const { return ambiguous_; }
  // A terminal in a Japanese code of its own: the characters go out in it (null: UTF-8). The
  // encoding outlives the painter.
  void setLegacyEncoding(const LegacyEncoding* encoding) { legacy_ = encoding; }

 private:
  struct Pen {
    Rgb foreground;
    Rgb background;
    Rgb line;
    uint8_t style = 0;
    bool lineColoured = false;  // an SGR 58 colour is set for underline and overline
    bool reversed = false;      // reverse video: the colours set show the other way round
    bool known = false;  // false until the first SGR after a reset: style and colours unknown
    bool foregroundKnown = false;
    bool backgroundKnown = false;
  };
  void moveTo(int row, int column, const TerminalPicture& picture, std::string& out);
  // Sets the pen for the cell, in reverse video too where mayReverse; returns the cell to write,
  // which may be the complement symbol in the colours the other way round.
  TerminalCell setPen(const TerminalCell& cell, std::string& out, bool mayReverse);
  std::string penParameters(const TerminalCell& cell, bool reversed, Pen& pen) const;
  // The block element whose pixels are exactly the others of the cell's, or 0.
  uint32_t complementSymbol(uint32_t codepoint) const;
  void appendColour(bool background, const Rgb& colour, std::string& out) const;
  void appendLineColour(const Rgb& colour, std::string& out) const;
  void writeCell(const TerminalCell& cell, int column, std::string& out);
  bool canOverwrite(const TerminalCell& cell) const;
  void appendCharacter(uint32_t codepoint, bool wide, std::string& out) const;
  // Erases a run of like blanks from cell n on, where that is shorter than writing them and
  // every terminal erases it as asked; returns how many cells it covered, or 0.
  int eraseRun(int n, const TerminalPicture& picture, std::string& out);
  static TerminalCell commonestBlank(const TerminalPicture& picture);
  static bool isBlank(const TerminalCell& cell);

  ColourDepth depth_;
  AmbiguousWidth ambiguous_;
  const LegacyEncoding* legacy_ = nullptr;
  std::array<TerminalCell, TEXT_CELLS> shown_{};
  bool shownValid_ = false;
  // Where the terminal's cursor stands; -1 when not known.
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  Pen pen_;
  int cursorShown_ = -1;  // 0 hidden, 1 shown, -1 not known
  int top_ = 0;
  int left_ = 0;
  bool margin_ = false;       // the terminal has cells outside the screen
  bool rightMargin_ = false;  // ... to the right of it, which erasing to the line's end would paint
  bool inLines_ = false;      // placeInLines
};

// The SGR parameters of a colour (38;... or 48;...) at the depth.
void appendColourParameters(ColourDepth depth, bool background, const Rgb& colour,
                            std::string& out);

// The bytes of one character, never a control character: anything that would be one is sent as
// a question mark.
void appendShownCharacter(uint32_t codepoint, std::string& out);
