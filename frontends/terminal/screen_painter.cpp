#include "frontends/terminal/screen_painter.h"

#include <cstdlib>
#include <cstring>

#include "charset/pc98_characters.h"
#include "charset/utf8.h"

namespace {

void appendNumber(int number, std::string& out) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0 && length < 11);
  while (length > 0) out += digits[--length];
}

// CSI n letter, with n left out when it is 1.
void appendCsi(int count, char letter, std::string& out) {
  out += "\x1b[";
  if (count != 1) appendNumber(count, out);
  out += letter;
}

int cube(uint8_t level) {
  if (level < 48) return 0;
  if (level < 115) return 1;
  return (level - 35) / 40;
}

bool foregroundShows(const TerminalCell& cell) {
  return cell.codepoint != ' ' || (cell.style & (CELL_STYLE_UNDERLINE | CELL_STYLE_OVERLINE));
}

bool lineShows(const TerminalCell& cell) {
  return cell.style & (CELL_STYLE_UNDERLINE | CELL_STYLE_OVERLINE);
}

// A cell that stands for nothing any picture holds, so that it always differs.
TerminalCell staleCell() {
  TerminalCell cell;
  cell.codepoint = 0;
  return cell;
}

}  // namespace

void appendShownCharacter(uint32_t codepoint, std::string& out) {
  const bool control = codepoint < 0x20 || (codepoint >= 0x7F && codepoint < 0xA0);
  if (control || !appendUtf8(codepoint, out)) out += '?';
}

bool ScreenPainter::placeAt(int top, int left, int terminalRows, int terminalColumns) {
  const bool margin = terminalRows > TEXT_ROWS || terminalColumns > TEXT_COLUMNS;
  const bool rightMargin = terminalColumns > left + TEXT_COLUMNS;
  if (top == top_ && left == left_ && margin == margin_ && rightMargin == rightMargin_) {
    return false;
  }
  top_ = top;
  left_ = left;
  margin_ = margin;
  rightMargin_ = rightMargin;
  invalidate();
  return true;
}

void ScreenPainter::placeInLines(int terminalColumns) {
  placeAt(0, 0, TEXT_ROWS, terminalColumns);
  inLines_ = true;
  invalidate();
}

void ScreenPainter::paint(const TerminalPicture& picture, std::string& out) {
  if (inLines_) {
    // The lines hold what the terminal had there, or nothing: every cell is written.
    pen_ = Pen{};
    out += "\x1b[0m";
    pen_.known = true;
    cursorRow_ = 0;
    cursorColumn_ = 0;
    shown_.fill(staleCell());
  } else if (!shownValid_ && margin_) {
    // The margin keeps the terminal's own background: cleared with it, then every cell drawn.
    pen_ = Pen{};
    out += "\x1b[0m\x1b[H\x1b[2J";
    pen_.known = true;
    const bool atCorner = top_ == 0 && left_ == 0;
    cursorRow_ = atCorner ? 0 : -1;
    cursorColumn_ = atCorner ? 0 : -1;
    shown_.fill(staleCell());
  } else if (!shownValid_) {
    // Cleared in the colour most blanks of the picture have: erasing fills with the current
    // background, so those cells need nothing more.
    pen_ = Pen{};
    const TerminalCell blank = commonestBlank(picture);
    setPen(blank, out, false);
    out += "\x1b[H\x1b[2J";
    cursorRow_ = 0;
    cursorColumn_ = 0;
    shown_.fill(blank);
  }
  for (int n = 0; n < TEXT_CELLS; ++n) {
    // A row that the terminal shows as the picture has it needs no look at its cells.
    if (n % TEXT_COLUMNS == 0 &&
        std::memcmp(&shown_[n], &picture.cells[n], TEXT_COLUMNS * sizeof(TerminalCell)) == 0) {
      n += TEXT_COLUMNS - 1;
      continue;
    }
    const TerminalCell& cell = picture.cells[n];
    if (cell.shape == CellShape::RightHalf) continue;
    const bool wide = cell.shape != CellShape::Single;
    if (shown_[n] == cell && (!wide || shown_[n + 1] == picture.cells[n + 1])) continue;
    const int erased = eraseRun(n, picture, out);
    if (erased > 0) {
      n += erased - 1;
      continue;
    }
    // Writing over half of a wide character blanks its other half in the terminal.
    if (!wide && shown_[n].shape != CellShape::Single && n + 1 < TEXT_CELLS) {
      shown_[n + 1] = staleCell();
    }
    moveTo(n / TEXT_COLUMNS, n % TEXT_COLUMNS, picture, out);
    writeCell(setPen(cell, out, true), n % TEXT_COLUMNS, out);
    shown_[n] = cell;
    if (wide) shown_[n + 1] = picture.cells[n + 1];
  }
  if (inLines_) {
    moveTo(TEXT_ROWS, 0, picture, out);
  } else if (picture.cursorVisible) {
    moveTo(picture.cursorRow, picture.cursorColumn, picture, out);
    if (cursorShown_ != 1) out += "\x1b[?25h";
    cursorShown_ = 1;
  } else {
    if (cursorShown_ != 0) out += "\x1b[?25l";
    cursorShown_ = 0;
  }
  shownValid_ = true;
}

TerminalCell ScreenPainter::commonestBlank(const TerminalPicture& picture) {
  // Few distinct backgrounds in a picture: a short list counts them.
  Rgb colours[16];
  int counts[16] = {};
  int used = 0;
  for (const TerminalCell& cell : picture.cells) {
    if (!isBlank(cell)) continue;
    int i = 0;
    while (i < used && !(colours[i] == cell.background)) ++i;
    if (i == used) {
      if (used == 16) continue;
      colours[used++] = cell.background;
    }
    ++counts[i];
  }
  int best = 0;
  for (int i = 1; i < used; ++i) {
    if (counts[i] > counts[best]) best = i;
  }
  TerminalCell blank;
  if (used > 0) blank.background = blank.foreground = colours[best];
  return blank;
}

bool ScreenPainter::isBlank(const TerminalCell& cell) {
  return cell.shape == CellShape::Single && cell.codepoint == ' ' && cell.style == 0;
}

int ScreenPainter::eraseRun(int n, const TerminalPicture& picture, std::string& out) {
  const TerminalCell& cell = picture.cells[n];
  if (!isBlank(cell)) return 0;
  const int rowEnd = (n / TEXT_COLUMNS + 1) * TEXT_COLUMNS;
  int length = 0;
  int changed = 0;
  bool overWide = false;
  while (n + length < rowEnd && picture.cells[n + length] == cell) {
    if (!(shown_[n + length] == cell)) ++changed;
    overWide = overWide || shown_[n + length].shape != CellShape::Single;
    ++length;
  }
  // Erasing to the line's end would paint a right margin too.
  const bool toRowEnd = n + length == rowEnd && !rightMargin_;
  // mlterm keeps a row as its characters and erases fewer columns than asked (ECH) over wide
  // ones: such a run is written as blanks unless it reaches the line's end.
  if (overWide && !toRowEnd) return 0;
  // Erasing costs a sequence and a move afterwards; written blanks cost a byte each.
  if (changed < (toRowEnd ? 4 : 9)) return 0;
  moveTo(n / TEXT_COLUMNS, n % TEXT_COLUMNS, picture, out);
  // Erasing fills with the background colour set, whatever reverse video says.
  setPen(cell, out, false);
  if (toRowEnd) {
    out += "\x1b[K";
  } else {
    appendCsi(length, 'X', out);
  }
  for (int m = n; m < n + length; ++m) shown_[m] = cell;
  // A wide character whose left half was erased loses its right half as well.
  if (!toRowEnd && shown_[n + length].shape == CellShape::RightHalf) {
    shown_[n + length] = staleCell();
  }
  return length;
}

void ScreenPainter::writeCell(const TerminalCell& cell, int column, std::string& out) {
  switch (cell.shape) {
    case CellShape::Single:
    case CellShape::RightHalf:
      // The overline that the PC-9801 shows for 7Eh is East Asian ambiguous: where the
      // terminal may draw it two columns wide, its one cell shows the tilde of the same code.
      if (cell.codepoint == OVERLINE && ambiguous_ != AmbiguousWidth::One) {
        out += '~';
      } else {
        appendCharacter(cell.codepoint, false, out);
      }
      cursorColumn_ = column + 1;
      break;
    case CellShape::WideLeft:
      appendCharacter(cell.codepoint, true, out);
      cursorColumn_ = column + 2;
      break;
    case CellShape::AmbiguousLeft:
      if (ambiguous_ == AmbiguousWidth::Unknown) {
        // Blank both columns first, then draw the character from the left: whether the
        // terminal makes it one or two columns wide, it covers exactly these two. Where the
        // cursor ends up is then not known.
        out += "  ";
        // At the row's end the cursor stays on the last column after the blanks, so one
        // backspace fewer would do; a column address is right in both places.
        if (column + 2 >= TEXT_COLUMNS) {
          appendCsi(left_ + column + 1, 'G', out);
        } else {
          out += "\b\b";
        }
        appendCharacter(cell.codepoint, true, out);
        cursorColumn_ = -1;
        return;
      }
      appendCharacter(cell.codepoint, true, out);
      if (ambiguous_ == AmbiguousWidth::One) out += ' ';
      cursorColumn_ = column + 2;
      break;
  }
  // At the last column the terminal holds the cursor back; where it stands is not to be trusted.
  if (cursorColumn_ >= TEXT_COLUMNS) cursorColumn_ = -1;
}

void ScreenPainter::appendCharacter(uint32_t codepoint, bool wide, std::string& out) const {
  if (legacy_) {
    legacy_->appendCharacter(codepoint, wide, out);
  } else {
    appendShownCharacter(codepoint, out);
  }
}

bool ScreenPainter::canOverwrite(const TerminalCell& cell) const {
  if (!pen_.known || pen_.reversed || cell.shape != CellShape::Single) return false;
  if (cell.codepoint < 0x20 || cell.codepoint > 0x7E) return false;
  if (!pen_.backgroundKnown || cell.background != pen_.background) return false;
  if (cell.style != pen_.style) return false;
  if ((cell.style & CELL_STYLE_LINE_COLOUR) && !(pen_.lineColoured && pen_.line == cell.line))
    return false;
  return !foregroundShows(cell) || (pen_.foregroundKnown && cell.foreground == pen_.foreground);
}

void ScreenPainter::moveTo(int row, int column, const TerminalPicture& picture, std::string& out) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  std::string best;
  if (inLines_) {
    // Down a line at a time, the pen put back first so that a line scrolled in takes the
    // terminal's own background right of the picture; across, to the column of the line.
    for (; cursorRow_ < row; ++cursorRow_) {
      out += "\x1b[0m\r\n";
      pen_ = Pen{};
      pen_.known = true;
      cursorColumn_ = 0;
    }
    if (column == cursorColumn_) return;
    appendCsi(column + 1, 'G', best);
  } else if (top_ + row == 0 && left_ + column == 0) {
    best = "\x1b[H";
  } else {
    best = "\x1b[";
    appendNumber(top_ + row + 1, best);
    if (left_ + column > 0) {
      best += ';';
      appendNumber(left_ + column + 1, best);
    }
    best += 'H';
  }
  if (cursorRow_ >= 0 && cursorColumn_ >= 0) {
    // Down with line feeds (raw output: no carriage return with them, and the cursor never
    // stands on the terminal's last row when the picture needs it lower), up with CUU.
    std::string move;
    const int down = row - cursorRow_;
    if (down > 0 && down <= 3) {
      move.append(static_cast<size_t>(down), '\n');
    } else if (down > 0) {
      appendCsi(down, 'B', move);
    } else if (down < 0) {
      appendCsi(-down, 'A', move);
    }
    const int right = column - cursorColumn_;
    if (column == 0 && right != 0 && left_ == 0) {
      move += '\r';
    } else if (right > 0) {
      // Writing the cells passed over again is cheaper than a move when they are few plain
      // characters in the current colours; they are unchanged, so the model stays right.
      std::string over;
      const int first = row * TEXT_COLUMNS + cursorColumn_;
      bool overwrite = right <= 4;
      for (int n = first; overwrite && n < first + right; ++n) {
        overwrite = shown_[n] == picture.cells[n] && canOverwrite(picture.cells[n]);
        if (overwrite) over += static_cast<char>(picture.cells[n].codepoint);
      }
      std::string forward;
      appendCsi(right, 'C', forward);
      move += overwrite && over.size() < forward.size() ? over : forward;
    } else if (right < 0) {
      if (-right <= 3) {
        move.append(static_cast<size_t>(-right), '\b');
      } else {
        std::string back, absolute;
        appendCsi(-right, 'D', back);
        appendCsi(left_ + column + 1, 'G', absolute);
        move += back.size() <= absolute.size() ? back : absolute;
      }
    }
    if (move.size() < best.size()) best = move;
  }
  out += best;
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenPainter::appendColour(bool background, const Rgb& colour, std::string& out) const {
  appendColourParameters(depth_, background, colour, out);
}

void ScreenPainter::appendLineColour(const Rgb& colour, std::string& out) const {
  if (depth_ == ColourDepth::TrueColour) {
    out += "58:2::";
    appendNumber(colour.red, out);
    out += ':';
    appendNumber(colour.green, out);
    out += ':';
    appendNumber(colour.blue, out);
    return;
  }
  // With colons, so that a terminal that does not know 58 skips it whole rather than taking
  // the 5 for blink.
  out += "58:5:";
  appendNumber(16 + 36 * cube(colour.red) + 6 * cube(colour.green) + cube(colour.blue), out);
}

std::string ScreenPainter::penParameters(const TerminalCell& cell, bool reversed, Pen& pen) const {
  std::string parameters;
  auto add = [&](const char* code) {
    if (!parameters.empty()) parameters += ';';
    parameters += code;
  };
  if (!pen.known) {
    add("0");
    pen = Pen{};
    pen.known = true;
  }
  if (pen.reversed != reversed) add(reversed ? "7" : "27");
  pen.reversed = reversed;
  const uint8_t changed = cell.style ^ pen.style;
  if (changed & CELL_STYLE_BLINK) add(cell.style & CELL_STYLE_BLINK ? "5" : "25");
  if (changed & CELL_STYLE_UNDERLINE) add(cell.style & CELL_STYLE_UNDERLINE ? "4" : "24");
  if (changed & CELL_STYLE_OVERLINE) add(cell.style & CELL_STYLE_OVERLINE ? "53" : "55");
  pen.style = cell.style;
  if (cell.style & CELL_STYLE_LINE_COLOUR) {
    if (!pen.lineColoured || pen.line != cell.line) {
      if (!parameters.empty()) parameters += ';';
      appendLineColour(cell.line, parameters);
      pen.line = cell.line;
      pen.lineColoured = true;
    }
  } else if (pen.lineColoured && lineShows(cell)) {
    add("59");
    pen.lineColoured = false;
  }
  // In reverse video the colour set as the foreground fills the cell, and the background's draws
  // the symbol.
  const bool foregroundNeeded = foregroundShows(cell);
  const bool setsForeground = reversed || foregroundNeeded;
  const bool setsBackground = !reversed || foregroundNeeded;
  const Rgb& foreground = reversed ? cell.background : cell.foreground;
  const Rgb& background = reversed ? cell.foreground : cell.background;
  if (setsForeground && (!pen.foregroundKnown || pen.foreground != foreground)) {
    if (!parameters.empty()) parameters += ';';
    appendColour(false, foreground, parameters);
    pen.foreground = foreground;
    pen.foregroundKnown = true;
  }
  if (setsBackground && (!pen.backgroundKnown || pen.background != background)) {
    if (!parameters.empty()) parameters += ';';
    appendColour(true, background, parameters);
    pen.background = background;
    pen.backgroundKnown = true;
  }
  return parameters;
}

TerminalCell ScreenPainter::setPen(const TerminalCell& cell, std::string& out, bool mayReverse) {
  // The same look four ways: the symbol or its complement in the colours the other way round,
  // each with the colours set as they are or in reverse video; the fewest bytes from the pen
  // there is win. Underlined, overlined or blinking cells are drawn as they are.
  TerminalCell ways[2] = {cell, cell};
  int wayCount = 1;
  const bool plain = cell.style == 0;
  if (plain && cell.shape == CellShape::Single) {
    const uint32_t complement = complementSymbol(cell.codepoint);
    if (complement != 0) {
      ways[1].codepoint = complement;
      ways[1].foreground = cell.background;
      ways[1].background = cell.foreground;
      wayCount = 2;
    }
  }
  std::string best;
  Pen bestPen;
  TerminalCell drawn = cell;
  bool first = true;
  // A pen that needs no change, as along a run of text, cannot be bettered.
  for (int way = 0; way < wayCount && (first || !best.empty()); ++way) {
    for (bool reversed : {false, true}) {
      if (reversed && !(mayReverse && plain)) continue;
      if (!first && best.empty()) break;
      Pen pen = pen_;
      std::string parameters = penParameters(ways[way], reversed, pen);
      if (first || parameters.size() < best.size()) {
        best = std::move(parameters);
        bestPen = pen;
        drawn = ways[way];
        first = false;
      }
    }
  }
  pen_ = bestPen;
  if (!best.empty()) {
    out += "\x1b[";
    out += best;
    out += 'm';
  }
  return drawn;
}

uint32_t ScreenPainter::complementSymbol(uint32_t codepoint) const {
  // The quadrants are narrow in every terminal; the other pairs are ambiguous characters, used
  // only where those are one column wide.
  const uint32_t complement = complementBlock(codepoint);
  const bool quadrants = codepoint >= 0x2596 && codepoint <= 0x259F;
  return quadrants || ambiguous_ == AmbiguousWidth::One ? complement : 0;
}

void appendColourParameters(ColourDepth depth, bool background, const Rgb& colour,
                            std::string& out) {
  switch (depth) {
    case ColourDepth::TrueColour:
      out += background ? "48;2;" : "38;2;";
      appendNumber(colour.red, out);
      out += ';';
      appendNumber(colour.green, out);
      out += ';';
      appendNumber(colour.blue, out);
      return;
    case ColourDepth::Palette256:
      out += background ? "48;5;" : "38;5;";
      appendNumber(16 + 36 * cube(colour.red) + 6 * cube(colour.green) + cube(colour.blue), out);
      return;
    case ColourDepth::Ansi16: {
      const int bits = (colour.red >= 128 ? 1 : 0) | (colour.green >= 128 ? 2 : 0) |
                       (colour.blue >= 128 ? 4 : 0);
      // The bright colours come nearer the full-intensity palette in most themes.
      const int code = bits == 0 ? 30 : 90 + bits;
      appendNumber(code + (background ? 10 : 0), out);
      return;
    }
  }
}

ColourDepth colourDepthOfEnvironment() {
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm &&
      (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0)) {
    return ColourDepth::TrueColour;
  }
  const char* term = std::getenv("TERM");
  if (term && std::strstr(term, "256color")) return ColourDepth::Palette256;
  // xterm says TERM=xterm but has the 256 colours, whose cube holds the eight exactly; its
  // bright blue of the 16 is a pale one.
  if (std::getenv("XTERM_VERSION")) return ColourDepth::Palette256;
  if (term && (std::strstr(term, "direct") || std::strstr(term, "truecolor"))) {
    return ColourDepth::TrueColour;
  }
  return ColourDepth::Ansi16;
}
