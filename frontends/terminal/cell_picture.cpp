#include "frontends/terminal/cell_picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "charset/pc98_characters.h"
#include "charset/sjis.h"

namespace {

// The geta mark, Japanese print's sign for a character that cannot be set; every terminal
// draws it two columns wide.
constexpr uint32_t GETA_MARK = 0x3013;

Rgb graphicsColour(const GraphicsPlane& graphics, uint8_t number) {
  return paletteColour(graphics.palette[number & 0x0F]);
}

// The character of a double-width cell word: NEC's rows 9 to 12 by the PC-9801's own table,
// every other code by CP932 (so that NEC's row 13 comes through). A code outside JIS X 0208, one
// without a character, and the user-defined characters (which no terminal font holds) show as
// the geta mark.
uint32_t doubleByteCodepoint(uint16_t word) {
  const int row = (word & 0xFF) + 0x20;
  const int cell = (word >> 8) & 0x7F;
  if (row > 0x7E) return GETA_MARK;
  const uint16_t jis = static_cast<uint16_t>((row << 8) | cell);
  if (isNecRowCode(jis)) {
    const uint32_t shown = shownNecRowCharacter(jis);
    return shown != 0 ? shown : GETA_MARK;
  }
  const uint32_t converted = jisCharacter(jis);
  const bool unusable = converted < 0xA0 || (converted >= 0xE000 && converted <= 0xF8FF);
  return unusable ? GETA_MARK : converted;
}

// How the character of a double-width cell word sits in its two columns: a half-width one
// (the PC-9801's rows 9 to 11 hold them) in the first, the second left blank.
CellShape doubleByteShape(uint32_t codepoint) {
  if (isWideCodepoint(codepoint)) return CellShape::WideLeft;
  const bool narrow = codepoint < 0x7F || codepoint == YEN_SIGN || codepoint == 0x2012 ||
                      (codepoint >= 0xFF61 && codepoint <= 0xFFDC) ||
                      (codepoint >= 0xFFE8 && codepoint <= 0xFFEE);
  return narrow ? CellShape::Single : CellShape::AmbiguousLeft;
}

// A one-byte cell word: ASCII with the PC-9801's yen sign and overline, and half-width
// katakana. Its graphic symbols in the other codes have no agreed Unicode form and show as
// blanks.
uint32_t singleByteCodepoint(uint8_t byte) {
  const uint32_t shown = shownSingleByte(byte);
  return shown != 0 ? shown : ' ';
}

// The colour number most of the pixels of the given cells have.
uint8_t majorityColour(const GraphicsPlane& graphics, int cell, int cellCount) {
  int counts[16] = {};
  const int x0 = (cell % TEXT_COLUMNS) * CELL_WIDTH;
  const int y0 = (cell / TEXT_COLUMNS) * CELL_HEIGHT;
  const uint8_t* origin = graphics.pixels().data() + y0 * SCREEN_WIDTH + x0;
  // Text mostly stands on a plain fill.
  const int single = singleColourOfCell(origin);
  if (single >= 0 && (cellCount == 1 || singleColourOfCell(origin + CELL_WIDTH) == single)) {
    return static_cast<uint8_t>(single);
  }
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    const uint8_t* pixel = origin + y * SCREEN_WIDTH;
    for (int x = 0; x < CELL_WIDTH * cellCount; ++x) ++counts[pixel[x] & 0x0F];
  }
  int best = 0;
  for (int n = 1; n < 16; ++n) {
    if (counts[n] > counts[best]) best = n;
  }
  return static_cast<uint8_t>(best);
}

TerminalCell blankCell(Rgb background) {
  TerminalCell cell;
  cell.foreground = background;
  cell.background = background;
  return cell;
}

const uint8_t* cellOrigin(const GraphicsPlane& graphics, int cell) {
  const int x0 = (cell % TEXT_COLUMNS) * CELL_WIDTH;
  const int y0 = (cell / TEXT_COLUMNS) * CELL_HEIGHT;
  return graphics.pixels().data() + y0 * SCREEN_WIDTH + x0;
}

TerminalCell cellOfChoice(const GraphicsPlane& graphics, const BlockChoice& choice) {
  if (choice.codepoint == ' ') return blankCell(graphicsColour(graphics, choice.background));
  TerminalCell result;
  result.codepoint = choice.codepoint;
  result.foreground = graphicsColour(graphics, choice.foreground);
  result.background = graphicsColour(graphics, choice.background);
  return result;
}

int lineOnTextBelow(const DisplayState& display, int n, int span, TextLines lines);

// The cell's block element with its bottom pixel row in the given colour.
BlockChoice chooseWithLineAtBottom(const uint8_t* origin, BlockSet blocks, uint8_t colour) {
  thread_local std::array<uint8_t, CELL_HEIGHT * SCREEN_WIDTH> moved{};
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    std::memcpy(moved.data() + y * SCREEN_WIDTH, origin + y * SCREEN_WIDTH, CELL_WIDTH);
  }
  std::memset(moved.data() + (CELL_HEIGHT - 1) * SCREEN_WIDTH, colour, CELL_WIDTH);
  return chooseBlock(moved.data(), blocks);
}

// A cell of graphics. A frame's line through the top of a row of text, which the text cell below
// shows no other way, is drawn at the bottom of this cell, a pixel higher than its place.
TerminalCell graphicsCell(const DisplayState& display, int cell, BlockSet blocks, TextLines lines,
                          uint16_t& lineColours) {
  const GraphicsPlane& graphics = display.graphics;
  lineColours = 0;
  if (!graphics.shown) return blankCell(Rgb{});
  const uint8_t* origin = cellOrigin(graphics, cell);
  const int line = lineOnTextBelow(display, cell, 1, lines);
  if (line >= 0) {
    return cellOfChoice(graphics,
                        chooseWithLineAtBottom(origin, blocks, static_cast<uint8_t>(line)));
  }
  const BlockChoice choice = chooseBlock(origin, blocks);
  lineColours = choice.lineColours;
  return cellOfChoice(graphics, choice);
}

bool isDoubleByteLeft(uint16_t word) {
  return word != 0 && !(word & CHAR_RIGHT_HALF) && (word >> 8);
}

}  // namespace

bool isWideCodepoint(uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

namespace {

// The right half of a double-width character takes the look of its left half; false when the
// cell is no such right half.
bool takeRightHalf(const TextPlane& text, int n, TerminalPicture& picture) {
  const uint16_t word = text.chars[n];
  if (!(word & CHAR_RIGHT_HALF) || n % TEXT_COLUMNS == 0) return false;
  const bool ofLeft = text.chars[n - 1] == (word & ~CHAR_RIGHT_HALF) &&
                      isDoubleByteLeft(text.chars[n - 1]) &&
                      picture.cells[n - 1].shape != CellShape::Single;
  if (!ofLeft) return false;
  picture.cells[n] = picture.cells[n - 1];
  picture.cells[n].shape = CellShape::RightHalf;
  return true;
}

// Where the graphics pixels of the cells (span of them from cell) hold a line of one colour other
// than behind, full width, one or two pixels thick, within the given pixel rows of the cell: its
// colour number, or -1.
int lineAcross(const GraphicsPlane& graphics, int cell, int span, uint8_t behind, int firstRow,
               int lastRow) {
  const int x0 = (cell % TEXT_COLUMNS) * CELL_WIDTH;
  const int y0 = (cell / TEXT_COLUMNS) * CELL_HEIGHT;
  int colour = -1;
  int thickness = 0;
  for (int y = firstRow; y <= lastRow; ++y) {
    const uint8_t* pixel = graphics.pixels().data() + (y0 + y) * SCREEN_WIDTH + x0;
    const uint8_t first = pixel[0] & 0x0F;
    bool full = first != behind;
    for (int x = 1; full && x < CELL_WIDTH * span; ++x) full = (pixel[x] & 0x0F) == first;
    if (!full) continue;
    if (colour >= 0 && colour != first) return -1;
    colour = first;
    ++thickness;
  }
  return thickness <= 2 ? colour : -1;
}

// How far into a cell from its top or bottom a frame's line is taken as its edge, in pixel rows.
constexpr int EDGE_ROWS = 4;

bool showsGraphics(uint16_t word, uint8_t attribute);

// The colour number of a frame's line across the top pixel rows of the text cell below cell n
// (span of them), which that cell shows no other way (it has no overline, and reversed text hides
// the graphics), or -1.
int lineOnTextBelow(const DisplayState& display, int n, int span, TextLines lines) {
  const int below = n + TEXT_COLUMNS;
  if (lines.overline || below >= TEXT_CELLS || !display.graphics.shown) return -1;
  const uint8_t attribute = display.text.attrs[below];
  if (showsGraphics(display.text.chars[below], attribute) || (attribute & ATTR_REVERSE)) return -1;
  const uint8_t behind = majorityColour(display.graphics, below, span);
  return lineAcross(display.graphics, below, span, behind, 0, EDGE_ROWS - 1);
}

// Gives a text cell the frame line that runs through its top or bottom pixel rows, as an
// overline or underline, where the terminal draws it in the line's colour (or the line has the
// text's own colour). A line through the top of the text cell below, which that cell cannot
// show, becomes this cell's underline too.
void addFrameLine(const DisplayState& display, int n, int span, uint8_t behind, TextLines lines,
                  TerminalCell& cell) {
  const GraphicsPlane& graphics = display.graphics;
  const auto usable = [&](int number) {
    if (number < 0) return false;
    return lines.colour ||
           graphicsColour(graphics, static_cast<uint8_t>(number)) == cell.foreground;
  };
  int number = -1;
  if (lines.overline) {
    number = lineAcross(graphics, n, span, behind, 0, EDGE_ROWS - 1);
    if (usable(number)) {
      cell.style |= CELL_STYLE_OVERLINE;
    } else {
      number = -1;
    }
  }
  if (number < 0 && lines.underline && !(cell.style & CELL_STYLE_UNDERLINE)) {
    number = lineAcross(graphics, n, span, behind, CELL_HEIGHT - EDGE_ROWS, CELL_HEIGHT - 1);
    if (!usable(number)) number = lineOnTextBelow(display, n, span, lines);
    if (usable(number)) {
      cell.style |= CELL_STYLE_UNDERLINE;
    } else {
      number = -1;
    }
  }
  if (number < 0) return;
  const Rgb colour = graphicsColour(graphics, static_cast<uint8_t>(number));
  if (lines.colour && colour != cell.foreground) {
    cell.style |= CELL_STYLE_LINE_COLOUR;
    cell.line = colour;
  }
}

// A cell that shows its text character over the colour the graphics behind it mostly have.
TerminalCell textCell(const DisplayState& display, int n, TextLines lines) {
  const GraphicsPlane& graphics = display.graphics;
  const TextPlane& text = display.text;
  const uint16_t word = text.chars[n];
  const uint8_t attribute = text.attrs[n];
  const int column = n % TEXT_COLUMNS;
  // A double-width character needs its right half in the next cell of the same row; one
  // without it (cut off at the row's end or overwritten) shows as a blank.
  uint32_t codepoint = ' ';
  CellShape shape = CellShape::Single;
  if (isDoubleByteLeft(word)) {
    if (column + 1 < TEXT_COLUMNS && text.chars[n + 1] == (word | CHAR_RIGHT_HALF)) {
      codepoint = doubleByteCodepoint(word);
      shape = doubleByteShape(codepoint);
    }
  } else if (!(word & CHAR_RIGHT_HALF)) {
    codepoint = singleByteCodepoint(static_cast<uint8_t>(word));
  }
  const int span = shape == CellShape::Single ? 1 : 2;
  const uint8_t behindNumber = graphics.shown ? majorityColour(graphics, n, span) : 0;
  const Rgb behind = graphics.shown ? graphicsColour(graphics, behindNumber) : Rgb{};
  const Rgb ink = textColour(attribute);
  const bool reverse = attribute & ATTR_REVERSE;
  TerminalCell cell;
  cell.codepoint = codepoint;
  cell.shape = shape;
  cell.foreground = reverse ? behind : ink;
  cell.background = reverse ? ink : behind;
  cell.style = 0;
  if (attribute & ATTR_UNDERLINE) cell.style |= CELL_STYLE_UNDERLINE;
  if ((attribute & ATTR_BLINK) && codepoint != ' ') cell.style |= CELL_STYLE_BLINK;
  if (graphics.shown && !reverse && (lines.underline || lines.overline)) {
    addFrameLine(display, n, span, behindNumber, lines, cell);
  }
  constexpr uint8_t LINES = CELL_STYLE_UNDERLINE | CELL_STYLE_OVERLINE;
  if (codepoint == ' ' && !(cell.style & LINES)) cell.foreground = cell.background;
  return cell;
}

// Whether the cell shows the graphics plane rather than a character. A blank, written (20h, as move
// mode erases a row) or never written, shows the graphics behind it, as on the console's screen,
// unless reversed or underlined.
bool showsGraphics(uint16_t word, uint8_t attribute) {
  constexpr uint8_t DECORATIONS = ATTR_REVERSE | ATTR_UNDERLINE;
  const bool blank = word == 0 || word == ' ';
  return !(attribute & ATTR_SHOWN) || (blank && !(attribute & DECORATIONS));
}

// A cell's pixels on their own, rows SCREEN_WIDTH apart as chooseBlock reads them.
using CellPixelRows = std::array<uint8_t, CELL_HEIGHT * SCREEN_WIDTH>;

// The cell's pixels with those of the given colours taken as into.
void recolourCell(const uint8_t* origin, uint16_t colours, uint8_t into,
                  CellPixelRows& recoloured) {
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    for (int x = 0; x < CELL_WIDTH; ++x) {
      const uint8_t pixel = origin[y * SCREEN_WIDTH + x];
      recoloured[y * SCREEN_WIDTH + x] = colours & (1 << (pixel & 0x0F)) ? into : pixel;
    }
  }
}

// The cell's neighbours to the left, right, above and below.
template <typename Visit>
void forEachNeighbour(int n, Visit visit) {
  const int column = n % TEXT_COLUMNS;
  if (column > 0) visit(n - 1);
  if (column + 1 < TEXT_COLUMNS) visit(n + 1);
  if (n >= TEXT_COLUMNS) visit(n - TEXT_COLUMNS);
  if (n + TEXT_COLUMNS < TEXT_CELLS) visit(n + TEXT_COLUMNS);
}

// A cell of graphics that holds one-pixel lines of two colours or more.
bool holdsNestedLines(const TerminalPicture& picture, int n) {
  const uint16_t lines = picture.lineColours[n];
  return (lines & (lines - 1)) != 0;
}

// The run of nested lines from start: the cells that hold two or more lines, joined side by
// side, then their neighbours that hold lines of the run's colours only. Its cells are marked
// as members and listed in run; gives the colour the run has most pixels of.
int gatherNestedLineRun(const GraphicsPlane& graphics, const TerminalPicture& picture, int start,
                        std::array<bool, TEXT_CELLS>& member, std::vector<int>& run) {
  const std::array<uint16_t, TEXT_CELLS>& lines = picture.lineColours;
  run.assign(1, start);
  member[start] = true;
  uint16_t colours = 0;
  int totals[16] = {};
  for (size_t i = 0; i < run.size(); ++i) {
    const int n = run[i];
    colours |= lines[n];
    uint16_t counts[16];
    lineColoursOfCell(cellOrigin(graphics, n), counts);
    for (int colour = 0; colour < 16; ++colour) {
      if (lines[n] & (1 << colour)) totals[colour] += counts[colour];
    }
    forEachNeighbour(n, [&](int next) {
      if (!member[next] && holdsNestedLines(picture, next)) {
        member[next] = true;
        run.push_back(next);
      }
    });
  }
  const size_t core = run.size();
  for (size_t i = 0; i < core; ++i) {
    forEachNeighbour(run[i], [&](int next) {
      if (!member[next] && lines[next] && !(lines[next] & ~colours)) {
        member[next] = true;
        run.push_back(next);
      }
    });
  }
  int best = 0;
  for (int colour = 1; colour < 16; ++colour) {
    if (totals[colour] > totals[best]) best = colour;
  }
  return best;
}

bool sameChoice(const BlockChoice& a, const BlockChoice& b) {
  return a.codepoint == b.codepoint && a.foreground == b.foreground && a.background == b.background;
}

// For each row (or column), the choice that most of the run's cells in it have, or null where
// none has it twice.
void commonestByLine(const std::vector<int>& run, const std::vector<BlockChoice>& choices,
                     bool rows, std::vector<const BlockChoice*>& commonest) {
  const auto line = [&](size_t i) { return rows ? run[i] / TEXT_COLUMNS : run[i] % TEXT_COLUMNS; };
  commonest.assign(rows ? TEXT_ROWS : TEXT_COLUMNS, nullptr);
  std::vector<size_t> order(run.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return line(a) < line(b); });
  for (size_t first = 0; first < order.size();) {
    size_t last = first;
    while (last < order.size() && line(order[last]) == line(order[first])) ++last;
    int most = 1;
    for (size_t j = first; j < last; ++j) {
      int count = 0;
      for (size_t k = first; k < last; ++k) {
        count += sameChoice(choices[order[k]], choices[order[j]]);
      }
      if (count > most) {
        most = count;
        commonest[line(order[first])] = &choices[order[j]];
      }
    }
    first = last;
  }
}

// The choice for the run's cell at n, whose pixels with the run's lines in one colour are
// recoloured, its own choice own. Cell by cell, a side of the run breaks off where a cell differs
// from the others of the side in a few pixels, as where a band ends just short of the frames'
// corner or the box inside turns its corner: a notch of the background in the frames. So a cell
// takes the choice that most of the side has, in its row or in its column, where that gets at
// most a pixel row more wrong than its own.
BlockChoice alongTheRun(const CellPixelRows& recoloured, const BlockChoice& own,
                        const BlockChoice* rowCommonest, const BlockChoice* columnCommonest) {
  const int allowed = mismatchedPixelsOf(recoloured.data(), own) + CELL_WIDTH;
  const BlockChoice* taken = nullptr;
  int takenWrong = 0;
  for (const BlockChoice* side : {rowCommonest, columnCommonest}) {
    if (!side || sameChoice(*side, own)) continue;
    const int wrong = mismatchedPixelsOf(recoloured.data(), *side);
    if (wrong <= allowed && (!taken || wrong < takenWrong)) {
      taken = side;
      takenWrong = wrong;
    }
  }
  if (!taken) return own;
  BlockChoice choice = *taken;
  choice.lineColours = own.lineColours;
  return choice;
}

// Nested one-pixel frames of several colours, as around a dialogue box, cross the cell rows and
// columns at other places on each side and at each corner: cell by cell, each side would take the
// colour that stands out in its own cut of the lines. The cells of graphics that hold two or more
// such lines, joined side by side, are one run, and so are their neighbours that hold lines of
// the run's colours only; every line of the run is drawn in the colour the run has most pixels
// of. Worked out over the whole screen each time, so that a picture made from the last one is the
// same as one made from nothing.
void colourNestedLineRuns(const DisplayState& display, BlockSet blocks, TextLines textLines,
                          TerminalPicture& picture) {
  const GraphicsPlane& graphics = display.graphics;
  std::vector<int> starts, before;
  for (int n = 0; n < TEXT_CELLS; ++n) {
    if (holdsNestedLines(picture, n)) starts.push_back(n);
    if (picture.inLineRun[n]) before.push_back(n);
  }
  if (starts.empty() && before.empty()) return;
  std::array<bool, TEXT_CELLS> member{};
  std::vector<int> run;
  std::vector<BlockChoice> choices;
  std::vector<const BlockChoice*> rowCommonest, columnCommonest;
  thread_local CellPixelRows recoloured{};
  for (int start : starts) {
    if (member[start]) continue;
    const uint8_t best =
        static_cast<uint8_t>(gatherNestedLineRun(graphics, picture, start, member, run));
    choices.clear();
    for (int n : run) {
      recolourCell(cellOrigin(graphics, n), picture.lineColours[n], best, recoloured);
      choices.push_back(chooseBlock(recoloured.data(), blocks));
    }
    commonestByLine(run, choices, true, rowCommonest);
    commonestByLine(run, choices, false, columnCommonest);
    for (size_t i = 0; i < run.size(); ++i) {
      const int n = run[i];
      recolourCell(cellOrigin(graphics, n), picture.lineColours[n], best, recoloured);
      const BlockChoice choice = alongTheRun(recoloured, choices[i], rowCommonest[n / TEXT_COLUMNS],
                                             columnCommonest[n % TEXT_COLUMNS]);
      picture.cells[n] = cellOfChoice(graphics, choice);
    }
  }
  // Cells of a run in the last picture that are in none now take their own colours again.
  for (int n : before) {
    if (!member[n] && showsGraphics(display.text.chars[n], display.text.attrs[n])) {
      picture.cells[n] = graphicsCell(display, n, blocks, textLines, picture.lineColours[n]);
    }
  }
  picture.inLineRun = member;
}

}  // namespace

void pictureDisplay(const DisplayState& display, BlockSet blocks, TerminalPicture& picture,
                    const CellSet* changed, TextLines lines) {
  // A cell's look depends on its neighbours too: the halves of a double-width character, and
  // the background they share; a frame's line through the top of the text below. So a cell is
  // worked out again where it, the cell either side or the two below changed.
  CellSet again;
  if (changed) {
    again = *changed | (*changed << 1) | (*changed >> 1) | (*changed >> TEXT_COLUMNS) |
            (*changed >> (TEXT_COLUMNS + 1));
  } else {
    again.set();
  }
  // The runs of nested lines are made of cells that hold lines: where no cell worked out again
  // held any or holds any now, they are those of the picture as it was.
  bool runsMayDiffer = !changed;
  for (int n = 0; n < TEXT_CELLS; ++n) {
    if (!again[n]) continue;
    runsMayDiffer = runsMayDiffer || picture.lineColours[n] != 0 || picture.inLineRun[n];
    picture.lineColours[n] = 0;
    if (takeRightHalf(display.text, n, picture)) continue;
    if (showsGraphics(display.text.chars[n], display.text.attrs[n])) {
      picture.cells[n] = graphicsCell(display, n, blocks, lines, picture.lineColours[n]);
      runsMayDiffer = runsMayDiffer || picture.lineColours[n] != 0;
    } else {
      picture.cells[n] = textCell(display, n, lines);
    }
  }
  if (runsMayDiffer) colourNestedLineRuns(display, blocks, lines, picture);
  const TextScreenState& screen = display.screen;
  picture.cursorRow = std::clamp<int>(screen.row, 1, TEXT_ROWS) - 1;
  picture.cursorColumn = std::clamp<int>(screen.column, 1, TEXT_COLUMNS) - 1;
  picture.cursorVisible = screen.cursorVisible;
}
