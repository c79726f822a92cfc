#include "frontends/terminal/block_chooser.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "machine/display_state.h"

namespace {

// The 128 pixels of a cell as a bit set: bit row * 8 + column, rows 0 to 7 in top.
struct CellMask {
  uint64_t top = 0;
  uint64_t bottom = 0;
  CellMask operator&(const CellMask& other) const {
    return {top & other.top, bottom & other.bottom};
  }
  CellMask operator|(const CellMask& other) const {
    return {top | other.top, bottom | other.bottom};
  }
  CellMask operator~() const { return {~top, ~bottom}; }
  // The pixels set. Not every x86-64 processor has the population count instruction, and the
  // library's call that stands in for it without one costs more than the rest of a choice: the
  // bits are summed in parallel instead, both words at once (each byte then holds at most 16).
  int count() const {
    const auto bytesOf = [](uint64_t x) {
      x -= (x >> 1) & 0x5555555555555555ull;
      x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
      return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    };
    return static_cast<int>(((bytesOf(top) + bytesOf(bottom)) * 0x0101010101010101ull) >> 56);
  }
};

// The pixels of mask and those next to them across and up and down.
CellMask grown(const CellMask& mask) {
  constexpr uint64_t NOT_FIRST_COLUMN = 0xFEFEFEFEFEFEFEFEull;
  constexpr uint64_t NOT_LAST_COLUMN = 0x7F7F7F7F7F7F7F7Full;
  CellMask result = mask;
  result.top |= ((mask.top << 1) & NOT_FIRST_COLUMN) | ((mask.top >> 1) & NOT_LAST_COLUMN);
  result.bottom |= ((mask.bottom << 1) & NOT_FIRST_COLUMN) | ((mask.bottom >> 1) & NOT_LAST_COLUMN);
  result.top |= (mask.top << 8) | (mask.top >> 8) | (mask.bottom << 56);
  result.bottom |= (mask.bottom << 8) | (mask.bottom >> 8) | (mask.top >> 56);
  return result;
}

template <typename Inside>
CellMask maskOf(Inside inside) {
  CellMask mask;
  for (int row = 0; row < CELL_HEIGHT; ++row) {
    for (int column = 0; column < CELL_WIDTH; ++column) {
      if (!inside(row, column)) continue;
      const int bit = (row % 8) * 8 + column;
      (row < 8 ? mask.top : mask.bottom) |= uint64_t{1} << bit;
    }
  }
  return mask;
}

// How far off its place a line is still drawn by a symbol at a lower cost, in pixels.
constexpr int FAR_STEPS = 3;

// Whether each pixel row of mask is all set or all clear, and the same for each pixel column.
bool rowsAreWhole(const CellMask& mask) {
  for (int shift = 0; shift < 64; shift += 8) {
    for (uint64_t half : {mask.top, mask.bottom}) {
      const uint64_t row = (half >> shift) & 0xFF;
      if (row != 0 && row != 0xFF) return false;
    }
  }
  return true;
}
bool columnsAreWhole(const CellMask& mask) {
  uint64_t any = 0, all = 0xFF;
  for (int shift = 0; shift < 64; shift += 8) {
    for (uint64_t half : {mask.top, mask.bottom}) {
      any |= (half >> shift) & 0xFF;
      all &= (half >> shift) & 0xFF;
    }
  }
  return any == all;
}

// The same for a cell's colour, which may also end a line inside the cell: one pixel row (or
// column) may be a run from a side of the cell to where the line stops, as at the end of one of
// the hatching's lines.
bool isRunFromASide(unsigned bits, unsigned all) {
  const unsigned gaps = ~bits & all;
  return (bits & (bits + 1)) == 0 || (gaps & (gaps + 1)) == 0;
}
bool rowsAreWholeButALineEnd(const CellMask& mask) {
  int ends = 0;
  for (int shift = 0; shift < 64; shift += 8) {
    for (uint64_t half : {mask.top, mask.bottom}) {
      const unsigned row = (half >> shift) & 0xFF;
      if (row == 0 || row == 0xFF) continue;
      if (!isRunFromASide(row, 0xFF) || ++ends > 1) return false;
    }
  }
  return true;
}
bool columnsAreWholeButALineEnd(const CellMask& mask) {
  int ends = 0;
  for (int column = 0; column < CELL_WIDTH; ++column) {
    unsigned bits = 0;
    for (int row = 0; row < CELL_HEIGHT; ++row) {
      const uint64_t half = row < 8 ? mask.top : mask.bottom;
      bits |= static_cast<unsigned>((half >> ((row % 8) * 8 + column)) & 1) << row;
    }
    if (bits == 0 || bits == 0xFFFF) continue;
    if (!isRunFromASide(bits, 0xFFFF) || ++ends > 1) return false;
  }
  return true;
}

// Which way a symbol's or a cell's pattern runs: only across (pixel rows each of one colour,
// not all of them alike), only up and down, or neither.
enum class Direction { Either, Across, UpAndDown };

Direction directionOf(bool rowsWhole, bool columnsWhole) {
  if (rowsWhole && !columnsWhole) return Direction::Across;
  if (columnsWhole && !rowsWhole) return Direction::UpAndDown;
  return Direction::Either;
}

// Which sets a symbol belongs to.
enum SymbolSets : uint8_t { IN_ALL = 1, IN_NARROW = 2, IN_BOTH = IN_ALL | IN_NARROW };

struct BlockSymbol {
  uint32_t codepoint;
  CellMask mask;  // the pixels drawn in the foreground colour
  uint8_t sets;
  Direction direction;
  // The foreground pixels and those up to one, two and three pixels from them; the same for
  // the background pixels.
  CellMask grownInside[FAR_STEPS];
  CellMask grownOutside[FAR_STEPS];
};

std::vector<BlockSymbol> makeBlockSymbols() {
  std::vector<BlockSymbol> symbols;
  auto add = [&](uint32_t codepoint, uint8_t sets, auto inside) {
    const CellMask mask = maskOf(inside);
    BlockSymbol symbol{
        codepoint, mask, sets, directionOf(rowsAreWhole(mask), columnsAreWhole(mask)), {}, {}};
    CellMask in = symbol.mask, out = ~symbol.mask;
    for (int step = 0; step < FAR_STEPS; ++step) {
      symbol.grownInside[step] = in = grown(in);
      symbol.grownOutside[step] = out = grown(out);
    }
    symbols.push_back(symbol);
  };
  auto upper = [](int r, int) { return r < 8; };
  auto left = [](int, int c) { return c < 4; };
  auto ul = [](int r, int c) { return r < 8 && c < 4; };
  auto ur = [](int r, int c) { return r < 8 && c >= 4; };
  auto ll = [](int r, int c) { return r >= 8 && c < 4; };
  auto lr = [](int r, int c) { return r >= 8 && c >= 4; };
  // Halves first, so that where two symbols fit as well the plainer one is taken.
  add(0x2580, IN_ALL, upper);
  add(0x2590, IN_BOTH, [](int, int c) { return c >= 4; });
  add(0x258C, IN_ALL, left);
  // The thin ones before their complements, so that a frame's line is drawn as the glyph.
  add(0x2594, IN_ALL, [](int r, int) { return r < 2; });
  add(0x2595, IN_ALL, [](int, int c) { return c >= 7; });
  for (int eighths = 1; eighths <= 7; ++eighths) {
    if (eighths == 4) continue;
    add(0x2580 + eighths, IN_ALL, [=](int r, int) { return r >= 16 - 2 * eighths; });
    add(0x2590 - eighths, IN_ALL, [=](int, int c) { return c < eighths; });
  }
  // Light box-drawing lines stand for one-pixel lines across the middle of a cell.
  add(0x2500, IN_ALL, [](int r, int) { return r == 7; });
  add(0x2502, IN_ALL, [](int, int c) { return c == 3; });
  add(0x2596, IN_BOTH, ll);
  add(0x2597, IN_BOTH, lr);
  add(0x2598, IN_BOTH, ul);
  add(0x259D, IN_BOTH, ur);
  add(0x259A, IN_BOTH, [=](int r, int c) { return ul(r, c) || lr(r, c); });
  add(0x259E, IN_BOTH, [=](int r, int c) { return ur(r, c) || ll(r, c); });
  add(0x2599, IN_BOTH, [=](int r, int c) { return !ur(r, c); });
  add(0x259B, IN_BOTH, [=](int r, int c) { return !lr(r, c); });
  add(0x259C, IN_BOTH, [=](int r, int c) { return !ll(r, c); });
  add(0x259F, IN_BOTH, [=](int r, int c) { return !ul(r, c); });
  // Where the block elements above but the right half and the quadrants are drawn two columns
  // wide, the scan lines and box lines of the technical symbols, narrow everywhere, draw a
  // one-pixel line: at the top, a quarter down, the middle, three quarters down and the bottom,
  // and at the left, the middle and the right.
  add(0x23BA, IN_NARROW, [](int r, int) { return r == 0; });
  add(0x23BB, IN_NARROW, [](int r, int) { return r == 4; });
  add(0x23AF, IN_NARROW, [](int r, int) { return r == 7; });
  add(0x23BC, IN_NARROW, [](int r, int) { return r == 11; });
  add(0x23BD, IN_NARROW, [](int r, int) { return r == 15; });
  add(0x23B8, IN_NARROW, [](int, int c) { return c == 0; });
  add(0x23D0, IN_NARROW, [](int, int c) { return c == 3; });
  add(0x23B9, IN_NARROW, [](int, int c) { return c == 7; });
  return symbols;
}

const std::vector<BlockSymbol>& blockSymbols() {
  static const std::vector<BlockSymbol> symbols = makeBlockSymbols();
  return symbols;
}

// The cell's colour numbers, two pixel rows to a word: row 2i in the low nibbles of word i, row
// 2i + 1 in its high nibbles. Bits above the colour number play no part.
struct CellPixels {
  uint64_t words[CELL_HEIGHT / 2];
  bool operator==(const CellPixels&) const = default;
};

CellPixels cellPixels(const uint8_t* pixels) {
  constexpr uint64_t LOW_NIBBLES = 0x0F0F0F0F0F0F0F0Full;
  static_assert(CELL_WIDTH == sizeof(uint64_t));
  CellPixels cell;
  for (int i = 0; i < CELL_HEIGHT / 2; ++i) {
    uint64_t upper, lower;
    std::memcpy(&upper, pixels + 2 * i * SCREEN_WIDTH, sizeof upper);
    std::memcpy(&lower, pixels + (2 * i + 1) * SCREEN_WIDTH, sizeof lower);
    cell.words[i] = (upper & LOW_NIBBLES) | ((lower & LOW_NIBBLES) << 4);
  }
  return cell;
}

// The colour number of a cell all of one colour, or -1.
int singleColour(const CellPixels& cell) {
  const uint64_t first = cell.words[0];
  const uint64_t colour = first & 0x0F;
  if (first != colour * 0x1111111111111111ull) return -1;
  for (int i = 1; i < CELL_HEIGHT / 2; ++i) {
    if (cell.words[i] != first) return -1;
  }
  return static_cast<int>(colour);
}

// The choices made so far, by the cell's pixels: the screens are made of few kinds of cells
// (straight frame edges, bars, corners), and working one out costs far more than finding it.
// One entry a slot; a cell whose slot holds another is worked out and takes the slot. The slots
// say where their entries stand, and the entries come one after another as the kinds of cells
// are met, so that a screen's few dozen kinds take a few pages of memory, not a page each.
class BlockChoiceCache {
 public:
  const BlockChoice* find(const CellPixels& cell, BlockSet blocks, size_t& slot) const {
    slot = slotOf(cell, blocks);
    const uint16_t at = slots_[slot];
    if (at == 0) return nullptr;
    const Entry& entry = entries_[at - 1];
    return entry.blocks == blocks && entry.cell == cell ? &entry.choice : nullptr;
  }
  void keep(size_t slot, const CellPixels& cell, BlockSet blocks, const BlockChoice& choice) {
    uint16_t& at = slots_[slot];
    if (at != 0) {
      entries_[at - 1] = {cell, choice, blocks};
      return;
    }
    entries_.push_back({cell, choice, blocks});
    at = static_cast<uint16_t>(entries_.size());
  }

 private:
  static constexpr int SLOT_BITS = 12;
  struct Entry {
    CellPixels cell;
    BlockChoice choice;
    BlockSet blocks;
  };
  static size_t slotOf(const CellPixels& cell, BlockSet blocks) {
    uint64_t hash = blocks == BlockSet::All ? 0 : 0x9E3779B97F4A7C15ull;
    for (uint64_t word : cell.words) {
      hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
      hash ^= hash >> 29;
    }
    return static_cast<size_t>(hash >> (64 - SLOT_BITS));
  }
  // Where each slot's entry stands in entries, from 1; 0 for an empty slot.
  std::unique_ptr<uint16_t[]> slots_{new uint16_t[size_t{1} << SLOT_BITS]()};
  std::vector<Entry> entries_;
};

constexpr int CELL_PIXELS = CELL_WIDTH * CELL_HEIGHT;

// The steps of the choice are inlined into the two entry points below.
#define CHOOSER_STEP [[gnu::always_inline]] inline

// The blank in the colour that has the most pixels, and how many pixels it gets wrong.
CHOOSER_STEP BlockChoice majorityBlank(const CellMask (&colourMasks)[16], uint16_t present) {
  BlockChoice blank;
  int majority = -1;
  for (int colour = 0; colour < 16; ++colour) {
    if (!(present & (1 << colour))) continue;
    const int count = colourMasks[colour].count();
    if (count > majority) {
      majority = count;
      blank.background = blank.foreground = static_cast<uint8_t>(colour);
    }
  }
  blank.mismatchedPixels = CELL_PIXELS - majority;
  return blank;
}

// The colours a cell has, with their pixel counts and their masks grown by one, two and three
// pixels.
struct CellColours {
  int count = 0;
  int colours[16];
  int totals[16];
  CellMask grown[16][FAR_STEPS];
};

CHOOSER_STEP void gatherColours(const CellMask (&colourMasks)[16], uint16_t present,
                                CellColours& set) {
  for (int colour = 0; colour < 16; ++colour) {
    if (!(present & (1 << colour))) continue;
    set.totals[set.count] = colourMasks[colour].count();
    CellMask mask = colourMasks[colour];
    for (int step = 0; step < FAR_STEPS; ++step) set.grown[set.count][step] = mask = grown(mask);
    set.colours[set.count++] = colour;
  }
}

// The best choice so far and what it costs.
struct Candidate {
  BlockChoice choice;
  int cost = 0;
};

// Each symbol is scored by the pixels it gets wrong, and more for each pixel of distance by
// which it misses them: a one-pixel line a pixel or two off the symbol's own is drawn in its
// place, where a symbol that gets as many pixels wrong farther away would turn a frame's side
// into a dash. Takes the symbol in its best pair of colours when that beats the candidate.
CHOOSER_STEP void trySymbol(const BlockSymbol& symbol, const CellMask (&colourMasks)[16],
                            const CellColours& set, Candidate& best) {
  constexpr int FAR_WEIGHT = 2;
  const int insideSize = symbol.mask.count();
  int inside[16];
  // By colour, the pixels summed over the steps that lie beyond each step's reach: the symbol's
  // foreground from this colour, this colour from the foreground; the same for the background.
  // No cost is below the pixels it gets wrong, so a pair that loses on those alone needs none
  // of this.
  int farAsForeground[16];
  int farAsBackground[16];
  for (int i = 0; i < set.count; ++i) {
    inside[i] = (colourMasks[set.colours[i]] & symbol.mask).count();
    farAsForeground[i] = -1;  // worked out only for pairs that may still win
    farAsBackground[i] = -1;
  }
  auto far = [&](int i, bool foreground) {
    int& known = foreground ? farAsForeground[i] : farAsBackground[i];
    if (known >= 0) return known;
    const CellMask& own = colourMasks[set.colours[i]];
    const CellMask drawn = foreground ? symbol.mask : ~symbol.mask;
    const CellMask* reach = foreground ? symbol.grownInside : symbol.grownOutside;
    known = 0;
    for (int step = 0; step < FAR_STEPS; ++step) {
      known += (drawn & ~set.grown[i][step]).count() + (own & ~reach[step]).count();
    }
    return known;
  };
  for (int f = 0; f < set.count; ++f) {
    for (int b = 0; b < set.count; ++b) {
      if (b == f) continue;
      const int outside = set.totals[b] - inside[b];
      const int mismatched = (insideSize - inside[f]) + (CELL_PIXELS - insideSize - outside);
      const bool haveOne = best.choice.codepoint != ' ';
      if (haveOne && mismatched >= best.cost) continue;
      // The pixels of the other colours are lost, as far off as can be.
      const int lost = CELL_PIXELS - set.totals[f] - set.totals[b];
      const int cost = mismatched + FAR_WEIGHT * (far(f, true) + far(b, false) + FAR_STEPS * lost);
      if (haveOne && cost >= best.cost) continue;
      best.choice = {symbol.codepoint, static_cast<uint8_t>(set.colours[f]),
                     static_cast<uint8_t>(set.colours[b]), mismatched};
      best.cost = cost;
    }
  }
}

// The block element and colours closest to a cell given as one pixel mask a colour; present
// has a bit for each colour that has pixels.
BlockChoice chooseFromMasks(const CellMask (&colourMasks)[16], uint16_t present, BlockSet blocks) {
  const BlockChoice blank = majorityBlank(colourMasks, present);
  // A blank in the majority colour does only for specks: as soon as the other colours have a
  // pixel row's or half a pixel column's worth, they are a line of a frame, a shadow or the edge
  // of a bar, and a block element shows them, even a few pixels off their place.
  if (blank.mismatchedPixels < CELL_WIDTH) return blank;
  CellColours set;
  gatherColours(colourMasks, present, set);
  // A pattern that runs only across, as hatching or a frame's top edge does, is drawn only by a
  // symbol that runs across, however near the pixels of another lie, and the same up and down:
  // a quadrant in each cell of a thick edge would turn it into a comb, and a line across the
  // middle of hatching whose last line ends in the cell, a tick.
  bool rowsWhole = true, columnsWhole = true;
  for (int colour = 0; colour < 16; ++colour) {
    if (!(present & (1 << colour))) continue;
    rowsWhole = rowsWhole && rowsAreWholeButALineEnd(colourMasks[colour]);
    columnsWhole = columnsWhole && columnsAreWholeButALineEnd(colourMasks[colour]);
  }
  const Direction cellDirection = directionOf(rowsWhole, columnsWhole);
  const uint8_t wanted = blocks == BlockSet::All ? IN_ALL : IN_NARROW;
  Candidate best;
  for (const BlockSymbol& symbol : blockSymbols()) {
    if (!(symbol.sets & wanted)) continue;
    if (cellDirection != Direction::Either && symbol.direction != cellDirection) continue;
    trySymbol(symbol, colourMasks, set, best);
  }
  return best.choice.codepoint == ' ' ? blank : best.choice;
}

// green brightest, blue darkest.
int lightOf(int colour) {
  return (colour & 4 ? 6 : 0) + (colour & 2 ? 3 : 0) + (colour & 1);
}

const BlockSymbol* symbolOf(uint32_t codepoint) {
  for (const BlockSymbol& symbol : blockSymbols()) {
    if (symbol.codepoint == codepoint) return &symbol;
  }
  return nullptr;
}

// Whether a thin line's symbol runs on past the pixels it stands for over half its length: for
// one that spans the cell's width, the pixel columns in which neither its rows nor those next to
// them hold any colour but the background; for one that spans the height, the pixel rows.
bool runsPastItsEnd(const BlockSymbol& symbol, const CellMask& figure) {
  const CellMask near = grown(symbol.mask) & figure;
  int spanColumns = 0, spanRows = 0, figureColumns = 0, figureRows = 0;
  for (int row = 0; row < CELL_HEIGHT; ++row) {
    const uint64_t half = row < 8 ? symbol.mask.top : symbol.mask.bottom;
    const uint64_t nearHalf = row < 8 ? near.top : near.bottom;
    const int shift = (row % 8) * 8;
    if ((half >> shift) & 0xFF) ++spanRows;
    if ((nearHalf >> shift) & 0xFF) ++figureRows;
  }
  for (int column = 0; column < CELL_WIDTH; ++column) {
    const uint64_t columnBits = 0x0101010101010101ull << column;
    if ((symbol.mask.top | symbol.mask.bottom) & columnBits) ++spanColumns;
    if ((near.top | near.bottom) & columnBits) ++figureColumns;
  }
  if (spanColumns == CELL_WIDTH && spanRows <= CELL_HEIGHT / 4) {
    return 2 * (CELL_WIDTH - figureColumns) >= CELL_WIDTH;
  }
  if (spanRows == CELL_HEIGHT && spanColumns <= CELL_WIDTH / 4) {
    return 2 * (CELL_HEIGHT - figureRows) >= CELL_HEIGHT;
  }
  return false;
}

// One pixel mask for each colour of the cell; returns a bit for each colour that has pixels.
CHOOSER_STEP uint16_t colourMasksOf(const uint8_t* pixels, CellMask (&colourMasks)[16]) {
  uint16_t present = 0;
  for (int row = 0; row < CELL_HEIGHT; ++row) {
    const uint8_t* line = pixels + row * SCREEN_WIDTH;
    for (int column = 0; column < CELL_WIDTH; ++column) {
      const int colour = line[column] & 0x0F;
      const int bit = (row % 8) * 8 + column;
      (row < 8 ? colourMasks[colour].top : colourMasks[colour].bottom) |= uint64_t{1} << bit;
      present |= static_cast<uint16_t>(1 << colour);
    }
  }
  return present;
}

// Nested one-pixel frames put a line of each of their colours in the same cell. Each alone
// weighs less than a bar's edge beside them, and all would be lost together: when the symbol
// shows none of them and the lost lines add up to two pixel rows' worth, they are taken as one
// figure in the colour that stands out most from the background, and the cell is chosen again.
CHOOSER_STEP BlockChoice withNestedLinesMerged(const CellMask (&colourMasks)[16], uint16_t present,
                                               const BlockChoice& choice, BlockSet blocks) {
  constexpr int LINE_PIXELS = CELL_HEIGHT;
  int lostPixels = 0, thinColours = 0, brightest = -1;
  CellMask lines;
  for (int colour = 0; colour < 16; ++colour) {
    if (!(present & (1 << colour)) || colour == choice.background) continue;
    const int count = colourMasks[colour].count();
    if (colour != choice.foreground) lostPixels += count;
    if (count > LINE_PIXELS) continue;
    ++thinColours;
    lines = lines | colourMasks[colour];
    const int contrast = std::abs(lightOf(colour) - lightOf(choice.background));
    if (brightest < 0 || contrast > std::abs(lightOf(brightest) - lightOf(choice.background))) {
      brightest = colour;
    }
  }
  const bool showsALine = colourMasks[choice.foreground].count() <= LINE_PIXELS ||
                          colourMasks[choice.background].count() <= LINE_PIXELS;
  if (showsALine || lostPixels < 2 * CELL_WIDTH || thinColours < 2) return choice;
  CellMask merged[16];
  uint16_t mergedPresent = 0;
  for (int colour = 0; colour < 16; ++colour) {
    if (!(present & (1 << colour))) continue;
    const bool thin = colour != choice.background && colourMasks[colour].count() <= LINE_PIXELS;
    const int into = thin ? brightest : colour;
    merged[into] = thin ? lines : colourMasks[colour];
    mergedPresent |= static_cast<uint16_t>(1 << into);
  }
  return chooseFromMasks(merged, mergedPresent, blocks);
}

// A line that ends inside the cell, as at a frame's corner, is better left out than drawn by a
// symbol that runs on past its end across the empty half of the cell.
CHOOSER_STEP BlockChoice withoutOverrunningLine(const CellMask (&colourMasks)[16],
                                                const BlockChoice& choice) {
  const BlockSymbol* symbol = symbolOf(choice.codepoint);
  const CellMask figure = ~colourMasks[choice.background];
  if (!symbol || figure.count() >= 2 * CELL_WIDTH || !runsPastItsEnd(*symbol, figure)) {
    return choice;
  }
  BlockChoice blank;
  blank.foreground = blank.background = choice.background;
  blank.mismatchedPixels = figure.count();
  return blank;
}

BlockChoice workOutBlock(const uint8_t* pixels, BlockSet blocks) {
  CellMask colourMasks[16];
  const uint16_t present = colourMasksOf(pixels, colourMasks);
  BlockChoice choice = chooseFromMasks(colourMasks, present, blocks);
  if (choice.codepoint == ' ') return choice;
  choice = withNestedLinesMerged(colourMasks, present, choice, blocks);
  if (choice.codepoint == ' ') return choice;
  return withoutOverrunningLine(colourMasks, choice);
}

}  // namespace

BlockChoice chooseBlock(const uint8_t* pixels, BlockSet blocks) {
  const CellPixels cell = cellPixels(pixels);
  const int single = singleColour(cell);
  if (single >= 0) {
    BlockChoice blank;
    blank.foreground = blank.background = static_cast<uint8_t>(single);
    return blank;
  }
  thread_local BlockChoiceCache cache;
  size_t slot;
  if (const BlockChoice* known = cache.find(cell, blocks, slot)) return *known;
  BlockChoice choice = workOutBlock(pixels, blocks);
  uint16_t counts[16];
  choice.lineColours = lineColoursOfCell(pixels, counts);
  cache.keep(slot, cell, blocks, choice);
  return choice;
}

std::vector<uint32_t> blockCodepoints(BlockSet blocks) {
  const uint8_t wanted = blocks == BlockSet::All ? IN_ALL : IN_NARROW;
  std::vector<uint32_t> codepoints;
  for (const BlockSymbol& symbol : blockSymbols()) {
    if (symbol.sets & wanted) codepoints.push_back(symbol.codepoint);
  }
  return codepoints;
}

int mismatchedPixelsOf(const uint8_t* pixels, const BlockChoice& choice) {
  const BlockSymbol* symbol = symbolOf(choice.codepoint);
  int mismatched = 0;
  for (int row = 0; row < CELL_HEIGHT; ++row) {
    const uint64_t half = symbol ? (row < 8 ? symbol->mask.top : symbol->mask.bottom) : 0;
    for (int column = 0; column < CELL_WIDTH; ++column) {
      const bool drawn = (half >> ((row % 8) * 8 + column)) & 1;
      const uint8_t colour = drawn ? choice.foreground : choice.background;
      mismatched += (pixels[row * SCREEN_WIDTH + column] & 0x0F) != colour;
    }
  }
  return mismatched;
}

int singleColourOfCell(const uint8_t* pixels) {
  return singleColour(cellPixels(pixels));
}

uint16_t lineColoursOfCell(const uint8_t* pixels, uint16_t (&counts)[16]) {
  uint8_t columnsInRow[16][CELL_HEIGHT] = {};
  uint16_t rows[16] = {};
  uint16_t present = 0;
  std::fill(std::begin(counts), std::end(counts), uint16_t{0});
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    const uint8_t* pixel = pixels + y * SCREEN_WIDTH;
    for (int x = 0; x < CELL_WIDTH; ++x) {
      const int colour = pixel[x] & 0x0F;
      columnsInRow[colour][y] |= static_cast<uint8_t>(1 << x);
      rows[colour] |= static_cast<uint16_t>(1 << y);
      ++counts[colour];
      present |= static_cast<uint16_t>(1 << colour);
    }
  }
  int majority = 0;
  for (int colour = 1; colour < 16; ++colour) {
    if (counts[colour] > counts[majority]) majority = colour;
  }
  uint16_t lines = 0;
  for (int colour = 0; colour < 16; ++colour) {
    if (!(present & (1 << colour)) || colour == majority || counts[colour] < 2) continue;
    uint8_t columns = 0;
    for (int y = 0; y < CELL_HEIGHT; ++y) columns |= columnsInRow[colour][y];
    // A single bit: one pixel row, or one pixel column.
    const auto single = [](unsigned bits) { return (bits & (bits - 1)) == 0; };
    bool thin = single(rows[colour]) || single(columns);
    for (int x = 0; !thin && x < CELL_WIDTH; ++x) {
      if (!(columns & (1 << x))) continue;
      int rowsBeside = 0;
      for (int y = 0; y < CELL_HEIGHT; ++y) {
        if (columnsInRow[colour][y] & ~(1 << x)) ++rowsBeside;
      }
      thin = rowsBeside <= 1;
    }
    if (thin) lines |= static_cast<uint16_t>(1 << colour);
  }
  return lines;
}

uint32_t complementBlock(uint32_t codepoint) {
  static constexpr uint32_t PAIRS[][2] = {{0x2580, 0x2584}, {0x258C, 0x2590}, {0x2594, 0x2587},
                                          {0x2595, 0x2589}, {0x2596, 0x259C}, {0x2597, 0x259B},
                                          {0x2598, 0x259F}, {0x259D, 0x2599}, {0x259A, 0x259E}};
  for (const auto& pair : PAIRS) {
    if (codepoint == pair[0]) return pair[1];
    if (codepoint == pair[1]) return pair[0];
  }
  return 0;
}
