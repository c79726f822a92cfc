// Direct writing of the text plane: which cells a text takes, with which character words, and
// which attributes change. Every cell is checked, so a stray write anywhere shows.
#include "console/textplane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/machine.h"

namespace {

constexpr uint16_t UNTOUCHED_WORD = 0x7777;
constexpr uint8_t UNTOUCHED_ATTR = 0x33;

struct PutCase {
  const char* name;
  int16_t row, column, attribute;
  const char* text;
  int firstCell;                // where the written cells start
  std::vector<uint16_t> words;  // the character words written, in order
};

class TextPlaneTest : public ::testing::Test {
 protected:
  void SetUp() override { fillUntouched(); }
  void fillUntouched() {
    machine_.display.text.chars.fill(UNTOUCHED_WORD);
    machine_.display.text.attrs.fill(UNTOUCHED_ATTR);
  }

  // Every cell of the plane against the expected run of words and attribute.
  void expectCells(int firstCell, const std::vector<uint16_t>& words, uint8_t attribute) {
    const TextPlane& text = machine_.display.text;
    const int end = firstCell + static_cast<int>(words.size());
    for (int cell = 0; cell < TEXT_CELLS; ++cell) {
      const bool written = cell >= firstCell && cell < end;
      const uint16_t word = written ? words[cell - firstCell] : UNTOUCHED_WORD;
      const uint8_t attr = written && attribute != 0 ? attribute : UNTOUCHED_ATTR;
      EXPECT_EQ(text.chars[cell], word) << "character word of cell " << cell;
      EXPECT_EQ(text.attrs[cell], attr) << "attribute of cell " << cell;
    }
  }

  Machine machine_;
  MachineScope scope_{machine_};
};

TEST_F(TextPlaneTest, PutTextAtWritesCellsByTheRules) {
  const PutCase cases[] = {
      {"row 23 column 4 is the 24th line, 5th cell", 23, 4, 1, "AB", 23 * 80 + 4, {'A', 'B'}},
      {"a double-width character takes two cells", 0, 0, 5, "\x82\xA0", 0, {0x2204, 0xA204}},
      {"NEC row 13", 1, 0, 1, "\x87\x40", 80, {0x210D, 0xA10D}},
      {"half-width katakana", 2, 0, 1, "\xB1\xDF\xA0", 160, {0xB1, 0xDF, 0xA0}},
      {"TAB at column 46 writes two blanks", 2, 46, 1, "\tX", 206, {0x20, 0x20, 'X'}},
      {"TAB at column 48 writes four blanks", 2, 48, 1, "\tX", 208, {0x20, 0x20, 0x20, 0x20, 'X'}},
      {"TAB at column 45 writes three blanks", 2, 45, 1, "\tX", 205, {0x20, 0x20, 0x20, 'X'}},
      {"control bytes take no cell",
       3,
       0,
       1,
       "A\x01\x1B\x08"
       "B",
       240,
       {'A', 'B'}},
      {"CR ends the text", 3, 0, 1, "AB\rCD", 240, {'A', 'B'}},
      {"DEL is a one-byte character", 3, 0, 1, "\x7F", 240, {0x7F}},
      {"runs on past column 79", 0, 78, 1, "ABCD", 78, {'A', 'B', 'C', 'D'}},
      {"a double-width character over the row end", 0, 79, 1, "\x82\xA0", 79, {0x2204, 0xA204}},
      {"TAB counts on from the run-on column",
       0,
       78,
       1,
       "AB\tX",
       78,
       {'A', 'B', 0x20, 0x20, 0x20, 0x20, 'X'}},
      {"never past the last cell", 24, 78, 1, "ABCD", 1998, {'A', 'B'}},
      {"a double-width character on the last cell keeps its left half",
       24,
       79,
       1,
       "\x82\xA0",
       1999,
       {0x2204}},
      {"cells before the first are not written", -1, 78, 1, "ABCD", 0, {'C', 'D'}},
      {"attribute 0 keeps the attributes", 5, 10, 0, "AB", 410, {'A', 'B'}},
      {"an empty text writes nothing", 5, 10, 1, "", 410, {}},
  };
  for (const PutCase& c : cases) {
    SCOPED_TRACE(c.name);
    fillUntouched();
    putTextAt(c.row, c.column, c.attribute, c.text);
    expectCells(c.firstCell, c.words, static_cast<uint8_t>(c.attribute));
  }
}

TEST_F(TextPlaneTest, LeadByteBeforeTheTerminatorIsNeverFollowedPastIt) {
  // Exactly as long as the text and its terminator, so that reading on would leave the buffer.
  const char bytes[] = {'A', '\x82'};
  std::vector<char> text(bytes, bytes + sizeof bytes);
  text.push_back('\0');
  putTextAt(0, 0, 1, text.data());
  expectCells(0, {'A'}, 1);
}

TEST_F(TextPlaneTest, ClearTextPlaneBlanksEveryCellAndKeepsThePosition) {
  machine_.display.screen.row = 7;
  machine_.display.screen.column = 33;
  clearTextPlane();
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    ASSERT_EQ(machine_.display.text.chars[cell], 0) << cell;
    ASSERT_EQ(machine_.display.text.attrs[cell], TEXT_ATTR_NORMAL) << cell;
  }
  EXPECT_EQ(machine_.display.screen.row, 7);
  EXPECT_EQ(machine_.display.screen.column, 33);
}

}  // namespace
