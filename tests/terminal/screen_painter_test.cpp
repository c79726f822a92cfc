#include "frontends/terminal/screen_painter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "tests/terminal/virtual_terminal.h"

namespace {

const Rgb COLOURS[] = {{0, 0, 0},   {0, 0, 255},   {255, 0, 0},   {255, 0, 255},
                       {0, 255, 0}, {0, 255, 255}, {255, 255, 0}, {255, 255, 255}};

// The characters the pictures are made of: plain, wide, ambiguous (● … ↑), a block element.
// Where ambiguous characters may be drawn wide, the right half block stands in for the upper
// one, which is ambiguous, as in the cell picture for such a terminal.
constexpr uint32_t SINGLE[] = {'a', 'Z', ' ', '~', 0xFF71, 0x2580, 0x2597};
constexpr uint32_t SINGLE_NARROW_EVERYWHERE[] = {'a', 'Z', ' ', '~', 0xFF71, 0x2590, 0x2597};
constexpr uint32_t WIDE[] = {0x3042, 0x6F22, 0xFF21};
constexpr uint32_t AMBIGUOUS[] = {0x25CF, 0x2026, 0x2191, 0x2460};

struct Setting {
  ColourDepth depth;
  AmbiguousWidth ambiguous;
};

TerminalCell randomCell(std::mt19937& random, CellShape shape, const Setting& setting) {
  const uint32_t* singles =
      setting.ambiguous == AmbiguousWidth::One ? SINGLE : SINGLE_NARROW_EVERYWHERE;
  TerminalCell cell;
  cell.shape = shape;
  switch (shape) {
    case CellShape::WideLeft:
      cell.codepoint = WIDE[random() % std::size(WIDE)];
      break;
    case CellShape::AmbiguousLeft:
      cell.codepoint = AMBIGUOUS[random() % std::size(AMBIGUOUS)];
      break;
    default:
      cell.codepoint = singles[random() % std::size(SINGLE)];
      break;
  }
  cell.background = COLOURS[random() % 8];
  cell.foreground = COLOURS[random() % 8];
  cell.style = static_cast<uint8_t>(random() % 8 == 0 ? random() % 4 : 0);
  if (cell.codepoint == ' ' && !(cell.style & CELL_STYLE_UNDERLINE)) {
    cell.foreground = cell.background;
  }
  return cell;
}

// Puts a cell at n, keeping every wide character whole: a wide cell takes its right half with
// it, and a cell put over either half of one turns the other half into a blank.
void putCell(TerminalPicture& picture, int n, const TerminalCell& cell) {
  auto& cells = picture.cells;
  const bool wide = cell.shape == CellShape::WideLeft || cell.shape == CellShape::AmbiguousLeft;
  if (wide && (n % TEXT_COLUMNS) == TEXT_COLUMNS - 1) return;
  auto clear = [&](int m) {
    TerminalCell blank;
    blank.background = cells[m].background;
    blank.foreground = blank.background;
    cells[m] = blank;
  };
  const int last = wide ? n + 1 : n;
  if (cells[n].shape == CellShape::RightHalf) clear(n - 1);
  const bool lastIsLeft =
      cells[last].shape == CellShape::WideLeft || cells[last].shape == CellShape::AmbiguousLeft;
  if (lastIsLeft) clear(last + 1);
  cells[n] = cell;
  if (wide) {
    cells[n + 1] = cell;
    cells[n + 1].shape = CellShape::RightHalf;
  }
}

void mutate(std::mt19937& random, TerminalPicture& picture, int changes,
            const Setting& setting = {ColourDepth::TrueColour, AmbiguousWidth::One}) {
  for (int i = 0; i < changes; ++i) {
    const int n = static_cast<int>(random() % TEXT_CELLS);
    const int kind = static_cast<int>(random() % 10);
    const CellShape shape = kind < 6   ? CellShape::Single
                            : kind < 8 ? CellShape::WideLeft
                                       : CellShape::AmbiguousLeft;
    putCell(picture, n, randomCell(random, shape, setting));
    // Runs of the same look, as screens have, so that the painter's short moves get used.
    if (random() % 3 == 0) {
      for (int k = 1; k < 6 && n + k < TEXT_CELLS; ++k) {
        TerminalCell next = picture.cells[n];
        if (next.shape != CellShape::Single) break;
        next.codepoint = SINGLE[random() % 3];
        if (next.codepoint == ' ') next.foreground = next.background;
        putCell(picture, n + k, next);
      }
    }
  }
  picture.cursorVisible = random() % 2;
  picture.cursorRow = static_cast<int>(random() % TEXT_ROWS);
  picture.cursorColumn = static_cast<int>(random() % TEXT_COLUMNS);
}

std::string utf8(uint32_t codepoint) {
  std::string text;
  appendShownCharacter(codepoint, text);
  return text;
}

// Whether the terminal shows the colour the picture has, as near as the depth can: the 16
// colours only give which of red, green and blue are on.
bool sameColour(const Rgb& shown, const Rgb& wanted, ColourDepth depth) {
  if (depth != ColourDepth::Ansi16) return shown == wanted;
  auto bits = [](const Rgb& c) {
    return (c.red >= 128 ? 1 : 0) | (c.green >= 128 ? 2 : 0) | (c.blue >= 128 ? 4 : 0);
  };
  return bits(shown) == bits(wanted);
}

// Where the screen stands in the terminal: its corner, and the terminal's size.
struct Place {
  int top = 0;
  int left = 0;
  int rows = TEXT_ROWS;
  int columns = TEXT_COLUMNS;
};

// The first cell where the terminal shows something else than the picture (placed as given,
// with the terminal's own background all round it), or "".
std::string firstDifference(const VirtualTerminal& terminal, const TerminalPicture& picture,
                            ColourDepth depth = ColourDepth::TrueColour, const Place& place = {}) {
  auto same = [depth](const Rgb& shown, const Rgb& wanted) {
    return sameColour(shown, wanted, depth);
  };
  for (int row = 0; row < terminal.rows(); ++row) {
    for (int column = 0; column < terminal.columns(); ++column) {
      if (row >= place.top && row < place.top + TEXT_ROWS && column >= place.left &&
          column < place.left + TEXT_COLUMNS) {
        continue;
      }
      const ShownCell shown = terminal.cell(row, column);
      if (!shown.defaultBackground || (shown.text != " " && !shown.text.empty())) {
        return "margin at row " + std::to_string(row) + " column " + std::to_string(column);
      }
    }
  }
  for (int n = 0; n < TEXT_CELLS; ++n) {
    TerminalCell want = picture.cells[n];
    const ShownCell shown =
        terminal.cell(place.top + n / TEXT_COLUMNS, place.left + n % TEXT_COLUMNS);
    // A block element drawn as its complement in the colours the other way round shows the same.
    const uint32_t complement = complementBlock(want.codepoint);
    if (want.style == 0 && complement != 0 && shown.text == utf8(complement)) {
      want.codepoint = complement;
      std::swap(want.foreground, want.background);
    }
    const std::string where =
        "row " + std::to_string(n / TEXT_COLUMNS) + " column " + std::to_string(n % TEXT_COLUMNS);
    if (want.shape == CellShape::RightHalf) {
      // Covered by a wide glyph, or the blank after an ambiguous one drawn narrow.
      if (shown.text.empty()) continue;
      if (shown.text != " ") return where + ": right half shows '" + shown.text + "'";
      if (!same(shown.background, want.background)) return where + ": right half background";
      continue;
    }
    if (shown.text != utf8(want.codepoint)) {
      return where + ": shows '" + shown.text + "', wanted '" + utf8(want.codepoint) + "'";
    }
    if (!same(shown.background, want.background)) return where + ": background";
    const bool ink = want.codepoint != ' ' || (want.style & CELL_STYLE_UNDERLINE);
    if (ink && !same(shown.foreground, want.foreground)) return where + ": foreground";
    if (shown.underline != bool(want.style & CELL_STYLE_UNDERLINE)) return where + ": underline";
    if (ink && shown.blink != bool(want.style & CELL_STYLE_BLINK)) return where + ": blink";
  }
  if (terminal.cursorVisible() != picture.cursorVisible) return "cursor visibility";
  if (picture.cursorVisible && (terminal.cursorRow() != place.top + picture.cursorRow ||
                                terminal.cursorColumn() != place.left + picture.cursorColumn)) {
    return "cursor at " + std::to_string(terminal.cursorRow()) + "," +
           std::to_string(terminal.cursorColumn());
  }
  return "";
}

// A terminal that draws ambiguous characters as wide as the setting says; one that did not
// answer at start-up is tried with both.
AmbiguousDrawing drawingOf(const Setting& setting, bool wideWhenUnknown) {
  if (setting.ambiguous == AmbiguousWidth::Two) return AmbiguousDrawing::Wide;
  if (setting.ambiguous == AmbiguousWidth::Unknown && wideWhenUnknown) {
    return AmbiguousDrawing::Wide;
  }
  return AmbiguousDrawing::Narrow;
}

// A setting's name in the test's name and in its messages, such as TrueColourAmbiguousOne.
std::string settingName(const Setting& setting) {
  const char* depths[] = {"TrueColour", "Palette256", "Ansi16"};
  const char* widths[] = {"Unknown", "One", "Two"};
  return std::string(depths[static_cast<int>(setting.depth)]) + "Ambiguous" +
         widths[static_cast<int>(setting.ambiguous)];
}
void PrintTo(const Setting& setting, std::ostream* out) {
  *out << settingName(setting);
}

class ScreenPainterTest : public ::testing::TestWithParam<Setting> {};

// A run of pictures, each a few changes from the one before, painted one after another as
// updates; after each, the terminal must show the picture, as it does after a full repaint of
// that picture into a fresh terminal. The same in larger terminals, the screen centred in one
// and nearly at the right edge in another, with the margin left as the terminal's own.
TEST_P(ScreenPainterTest, UpdatesShowWhatAFullRepaintShows) {
  const Setting setting = GetParam();
  for (const Place& place : {Place{}, Place{2, 10, 30, 100}, Place{1, 3, 26, 84}}) {
    for (const bool wideWhenUnknown : {false, true}) {
      if (wideWhenUnknown && setting.ambiguous != AmbiguousWidth::Unknown) continue;
      const AmbiguousDrawing drawing = drawingOf(setting, wideWhenUnknown);
      SCOPED_TRACE(drawing == AmbiguousDrawing::Wide ? "ambiguous drawn wide" : "drawn narrow");
      SCOPED_TRACE("screen at " + std::to_string(place.top) + "," + std::to_string(place.left));
      std::mt19937 random(20240601);
      ScreenPainter painter(setting.depth, setting.ambiguous);
      painter.placeAt(place.top, place.left, place.rows, place.columns);
      VirtualTerminal updated(place.rows, place.columns, drawing);
      TerminalPicture picture;
      for (int step = 0; step < 300; ++step) {
        mutate(random, picture, step == 0 ? 600 : static_cast<int>(random() % 40), setting);
        std::string bytes;
        painter.paint(picture, bytes);
        updated.write(bytes);
        const std::string difference = firstDifference(updated, picture, setting.depth, place);
        ASSERT_EQ(difference, "") << "after update " << step;

        if (step % 30 != 0) continue;
        ScreenPainter fresh(setting.depth, setting.ambiguous);
        fresh.placeAt(place.top, place.left, place.rows, place.columns);
        VirtualTerminal repainted(place.rows, place.columns, drawing);
        std::string full;
        fresh.paint(picture, full);
        repainted.write(full);
        ASSERT_EQ(firstDifference(repainted, picture, setting.depth, place), "")
            << "full repaint at " << step;
      }
    }
  }
}

// Painted in lines, as rpk render --terminal paints, with the terminal's output processing
// (a line feed is a new line): the picture stands from the cursor's line down, the terminal
// scrolling where the cursor was on its last row, the cursor shown at the start of the line
// after it, and the columns right of it and the lines below keep the terminal's own background.
TEST_P(ScreenPainterTest, PaintedInLinesThePictureStandsFromTheCursorDown) {
  const Setting setting = GetParam();
  struct Start {
    int rows, columns;
    int blankLines;  // written before the picture
  };
  for (const Start& start : {Start{TEXT_ROWS + 1, 100, TEXT_ROWS}, Start{30, TEXT_COLUMNS, 0}}) {
    for (const bool wideWhenUnknown : {false, true}) {
      if (wideWhenUnknown && setting.ambiguous != AmbiguousWidth::Unknown) continue;
      SCOPED_TRACE(std::to_string(start.rows) + " rows, " + std::to_string(start.blankLines) +
                   " blank lines before");
      std::mt19937 random(20270103);
      TerminalPicture picture;
      mutate(random, picture, 600, setting);
      ScreenPainter painter(setting.depth, setting.ambiguous);
      painter.placeInLines(start.columns);
      std::string bytes(static_cast<size_t>(start.blankLines), '\n');
      painter.paint(picture, bytes);
      std::string processed;
      for (char c : bytes) processed += c == '\n' ? std::string("\r\n") : std::string(1, c);
      VirtualTerminal terminal(start.rows, start.columns, drawingOf(setting, wideWhenUnknown));
      terminal.write(processed);
      const int top = std::min(start.blankLines, start.rows - TEXT_ROWS - 1);
      // Where the cursor is to stand: the start of the line after the picture, shown.
      picture.cursorVisible = true;
      picture.cursorRow = TEXT_ROWS;
      picture.cursorColumn = 0;
      EXPECT_EQ(firstDifference(terminal, picture, setting.depth,
                                Place{top, 0, start.rows, start.columns}),
                "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ScreenPainterTest,
    ::testing::Values(Setting{ColourDepth::TrueColour, AmbiguousWidth::One},
                      Setting{ColourDepth::TrueColour, AmbiguousWidth::Unknown},
                      Setting{ColourDepth::TrueColour, AmbiguousWidth::Two},
                      Setting{ColourDepth::Palette256, AmbiguousWidth::One},
                      Setting{ColourDepth::Ansi16, AmbiguousWidth::One},
                      Setting{ColourDepth::Ansi16, AmbiguousWidth::Two}),
    [](const ::testing::TestParamInfo<Setting>& info) { return settingName(info.param); });

TEST(ScreenPainter, AnUnchangedPictureCostsNothing) {
  std::mt19937 random(7);
  TerminalPicture picture;
  mutate(random, picture, 500);
  ScreenPainter painter(ColourDepth::TrueColour, AmbiguousWidth::One);
  std::string first, second;
  painter.paint(picture, first);
  painter.paint(picture, second);
  EXPECT_EQ(second, "");
}

TEST(ScreenPainter, OneChangedCellIsOneShortWrite) {
  TerminalPicture picture;
  for (auto& cell : picture.cells) cell = TerminalCell{'x', COLOURS[7], COLOURS[1]};
  ScreenPainter painter(ColourDepth::TrueColour, AmbiguousWidth::One);
  std::string bytes;
  painter.paint(picture, bytes);
  picture.cells[5 * TEXT_COLUMNS + 10].codepoint = 'y';
  bytes.clear();
  painter.paint(picture, bytes);
  EXPECT_EQ(bytes, "\x1b[6;11Hy");
  // The next change on the same row, a little to the right: the cells between are written
  // again instead of a cursor move.
  picture.cells[5 * TEXT_COLUMNS + 13].codepoint = 'z';
  bytes.clear();
  painter.paint(picture, bytes);
  EXPECT_EQ(bytes, "xxz");
}

TEST(ScreenPainter, ColoursInEachDepth) {
  TerminalPicture picture;
  for (auto& cell : picture.cells) cell = TerminalCell{'x', COLOURS[7], COLOURS[1]};
  // The screen is cleared in the commonest blank's colour (none here: black), then the cells.
  struct Row {
    ColourDepth depth;
    const char* clear;
    const char* pen;
  } rows[] = {
      {ColourDepth::TrueColour, "\x1b[0;48;2;0;0;0m", "\x1b[38;2;255;255;255;48;2;0;0;255mx"},
      {ColourDepth::Palette256, "\x1b[0;48;5;16m", "\x1b[38;5;231;48;5;21mx"},
      {ColourDepth::Ansi16, "\x1b[0;40m", "\x1b[97;104mx"},
  };
  for (const Row& row : rows) {
    ScreenPainter painter(row.depth, AmbiguousWidth::One);
    std::string bytes;
    painter.paint(picture, bytes);
    const std::string expected = std::string(row.clear) + "\x1b[H\x1b[2J" + row.pen;
    EXPECT_EQ(bytes.substr(0, expected.size()), expected)
        << ::testing::PrintToString(bytes.substr(0, 40));
  }
}

TEST(ScreenPainter, RunsOfBlanksAreErased) {
  TerminalPicture picture;
  for (auto& cell : picture.cells) cell = TerminalCell{'x', COLOURS[7], COLOURS[1]};
  ScreenPainter painter(ColourDepth::TrueColour, AmbiguousWidth::One);
  std::string bytes;
  painter.paint(picture, bytes);
  // Row 3 from column 20 to its end turns into white blanks, row 4 has twenty in its middle.
  for (int n = 3 * TEXT_COLUMNS + 20; n < 4 * TEXT_COLUMNS; ++n) {
    picture.cells[n] = TerminalCell{' ', COLOURS[7], COLOURS[7]};
  }
  for (int n = 4 * TEXT_COLUMNS + 30; n < 4 * TEXT_COLUMNS + 50; ++n) {
    picture.cells[n] = TerminalCell{' ', COLOURS[7], COLOURS[7]};
  }
  bytes.clear();
  painter.paint(picture, bytes);
  EXPECT_EQ(bytes, "\x1b[4;21H\x1b[48;2;255;255;255m\x1b[K\n\x1b[10C\x1b[20X");
  VirtualTerminal terminal;
  ScreenPainter fresh(ColourDepth::TrueColour, AmbiguousWidth::One);
  std::string full;
  fresh.paint(picture, full);
  terminal.write(full);
  EXPECT_EQ(terminal.cell(3, 79).background, COLOURS[7]);
  EXPECT_EQ(terminal.cell(4, 49).background, COLOURS[7]);
  EXPECT_EQ(terminal.cell(4, 50).text, "x");
}

// mlterm keeps a row as its characters and erases fewer columns than asked over wide ones (ECH):
// a run of blanks over cells that show a wide character is written as blanks, unless it reaches
// the line's end (EL); a run over narrow ones is erased.
TEST(ScreenPainter, RunsOfBlanksOverWideCharactersAreWritten) {
  struct Row {
    const char* what;
    uint32_t shown;  // in row 3, columns 20 to 29, before they are blanked
    bool stopAt40;   // a character at column 40 ends the run of blanks there
    const char* bytes;
  } rows[] = {
      {"narrow, mid-row", 'x', true, "\x1b[4;21H\x1b[20X\x1b[H"},
      {"wide, mid-row", 0x3042, true, "\x1b[4;21H          \x1b[H"},
      {"narrow, to the row's end", 'x', false, "\x1b[4;21H\x1b[K\x1b[H"},
      {"wide, to the row's end", 0x3042, false, "\x1b[4;21H\x1b[K\x1b[H"},
  };
  const TerminalCell blank{' ', COLOURS[7], COLOURS[7]};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TerminalPicture picture;
    picture.cells.fill(blank);
    // The cursor at the corner, so that the changes start from a place known.
    picture.cursorVisible = true;
    for (int n = 3 * TEXT_COLUMNS + 20; n < 3 * TEXT_COLUMNS + 30; ++n) {
      TerminalCell& cell = picture.cells[n];
      cell = TerminalCell{row.shown, COLOURS[0], COLOURS[7]};
      if (row.shown != 'x') cell.shape = n % 2 == 0 ? CellShape::WideLeft : CellShape::RightHalf;
    }
    if (row.stopAt40) picture.cells[3 * TEXT_COLUMNS + 40].codepoint = 'y';
    ScreenPainter painter(ColourDepth::TrueColour, AmbiguousWidth::One);
    std::string bytes;
    painter.paint(picture, bytes);
    for (int n = 3 * TEXT_COLUMNS + 20; n < 3 * TEXT_COLUMNS + 30; ++n) picture.cells[n] = blank;
    bytes.clear();
    painter.paint(picture, bytes);
    EXPECT_EQ(bytes, row.bytes);
  }
}

TEST(ScreenPainter, NeverSendsAControlCharacterOfItsOwnPicture) {
  std::string bytes;
  appendShownCharacter(0x1B, bytes);
  appendShownCharacter(0x07, bytes);
  appendShownCharacter(0x9B, bytes);  // the 8-bit CSI
  appendShownCharacter(0x7F, bytes);
  EXPECT_EQ(bytes, "????");
}

// Overlines and underlines in a colour of their own go out with the cells that have them and are
// switched off, and back to the text's colour, for the cells after them.
TEST(ScreenPainter, LinesOverTextGoOutAndAreSwitchedOff) {
  const Rgb white = COLOURS[7], black = COLOURS[0], blue = COLOURS[1], red = COLOURS[2];
  TerminalPicture picture;
  for (auto& cell : picture.cells) cell = TerminalCell{' ', black, black};
  picture.cells[0] = TerminalCell{'A', white, black, CELL_STYLE_OVERLINE | CELL_STYLE_LINE_COLOUR};
  picture.cells[0].line = blue;
  picture.cells[1] = TerminalCell{'B', white, black, CELL_STYLE_UNDERLINE | CELL_STYLE_LINE_COLOUR};
  picture.cells[1].line = red;
  picture.cells[2] = TerminalCell{'C', white, black};
  picture.cells[3] = TerminalCell{'D', white, black, CELL_STYLE_UNDERLINE};
  struct Depth {
    ColourDepth depth;
    const char* expected;
  } depths[] = {
      {ColourDepth::TrueColour,
       "\x1b[0;48;2;0;0;0m\x1b[H\x1b[2J\x1b[53;58:2::0:0:255;38;2;255;255;255mA"
       "\x1b[4;55;58:2::255:0:0mB\x1b[24mC\x1b[4;59mD\x1b[?25l"},
      {ColourDepth::Palette256,
       "\x1b[0;48;5;16m\x1b[H\x1b[2J\x1b[53;58:5:21;38;5;231mA\x1b[4;55;58:5:196mB\x1b[24mC"
       "\x1b[4;59mD\x1b[?25l"},
  };
  for (const Depth& d : depths) {
    ScreenPainter painter(d.depth, AmbiguousWidth::One);
    std::string bytes;
    painter.paint(picture, bytes);
    EXPECT_EQ(bytes, d.expected);
    // Through a terminal: the underlines where they belong, none after them.
    VirtualTerminal terminal;
    terminal.write(bytes);
    EXPECT_FALSE(terminal.cell(0, 0).underline);
    EXPECT_TRUE(terminal.cell(0, 1).underline);
    EXPECT_FALSE(terminal.cell(0, 2).underline);
    EXPECT_TRUE(terminal.cell(0, 3).underline);
    EXPECT_FALSE(terminal.cell(0, 4).underline);
    EXPECT_EQ(terminal.rowText(0).substr(0, 4), "ABCD");
    // The next paint of a changed cell starts from what the terminal holds.
    picture.cells[5] = picture.cells[0];
    bytes.clear();
    painter.paint(picture, bytes);
    terminal.write(bytes);
    EXPECT_EQ(terminal.rowText(0).substr(0, 6), "ABCD A");
    EXPECT_FALSE(terminal.cell(0, 5).underline);
    picture.cells[5] = TerminalCell{' ', black, black};
  }
}

}  // namespace
