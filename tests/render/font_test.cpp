// The compiled character generator against the .hex font it was built from: every character of
// the text plane leads from its character word to its own glyph, the rest to the missing box.
#include "render/font/font.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "charset/sjis.h"
#include "charset/utf8.h"
#include "console/textplane.h"
#include "machine/display_state.h"
#include "tests/support/pc98_character_table.h"

namespace {

using Rows = std::array<uint8_t, GLYPH_ROWS>;

Rows rowsOf(const uint8_t* glyph) {
  Rows rows;
  std::memcpy(rows.data(), glyph, GLYPH_ROWS);
  return rows;
}

// The font file as plain text: code point to its hex digits.
std::map<uint32_t, std::string> readHexFont() {
  std::map<uint32_t, std::string> font;
  std::ifstream in(RPK_FONT_HEX);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    font[std::stoul(line.substr(0, colon), nullptr, 16)] = line.substr(colon + 1);
  }
  return font;
}

// Columns [first, first + 8) of a glyph given as hex digits; an 8-wide glyph in a 16-wide place
// stands 4 columns in.
Rows columnsOf(const std::string& digits, int first, bool doubleWidth) {
  Rows rows{};
  const size_t perRow = digits.size() / GLYPH_ROWS;
  for (int row = 0; row < GLYPH_ROWS; ++row) {
    unsigned bits = std::stoul(digits.substr(row * perRow, perRow), nullptr, 16);
    if (perRow == 2) bits <<= doubleWidth ? 4 : 8;
    rows[row] = static_cast<uint8_t>(bits >> (8 - first));
  }
  return rows;
}

class Cp932 {
 public:
  Cp932() : cd_(iconv_open("UTF-32LE", "CP932")) {}
  ~Cp932() { iconv_close(cd_); }
  // The code point of one character, or 0 when the bytes are none.
  uint32_t decode(const char* bytes, size_t length) {
    char in[2];
    std::memcpy(in, bytes, length);
    unsigned char out[4];
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = length;
    size_t outLeft = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return 0;
    return outLeft == 0 ? out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24 : 0;
  }

 private:
  iconv_t cd_;
};

const Rows MISSING_ONE = rowsOf(MISSING_ONE_BYTE_GLYPH);
const Rows MISSING_LEFT = rowsOf(MISSING_DOUBLE_WIDTH_GLYPH[0]);
const Rows MISSING_RIGHT = rowsOf(MISSING_DOUBLE_WIDTH_GLYPH[1]);

TEST(Font, OneByteCharactersShowTheirGlyphs) {
  const auto font = readHexFont();
  ASSERT_FALSE(font.empty()) << RPK_FONT_HEX;
  Cp932 cp932;
  int checked = 0;
  for (unsigned byte = 0x20; byte <= 0xDF; ++byte) {
    if (byte > 0x7E && byte < 0xA1) continue;
    // 5Ch and 7Eh show the PC-9801's own characters, checked with its other ones.
    if (byte == 0x5C || byte == 0x7E) continue;
    const char b = static_cast<char>(byte);
    const uint32_t codePoint = cp932.decode(&b, 1);
    ASSERT_NE(font.count(codePoint), 0u) << std::hex << byte;
    EXPECT_EQ(rowsOf(cellGlyph(static_cast<uint16_t>(byte))),
              columnsOf(font.at(codePoint), 0, false))
        << std::hex << byte;
    ++checked;
  }
  EXPECT_EQ(checked, 95 - 2 + 63);
}

TEST(Font, EveryDoubleByteCharacterShowsItsGlyphInTwoHalves) {
  const auto font = readHexFont();
  Cp932 cp932;
  int withGlyph = 0;
  int userDefined = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isSjisLeadByte(static_cast<uint8_t>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      const uint32_t codePoint = cp932.decode(pair, 2);
      if (codePoint == 0) continue;
      const uint16_t word =
          doubleByteCharWord(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      const Rows left = rowsOf(cellGlyph(word));
      const Rows right = rowsOf(cellGlyph(word | CHAR_RIGHT_HALF));
      auto glyph = font.find(codePoint);
      if (glyph == font.end()) {
        // Only the user-defined area has no glyph in the font; it shows the box.
        ASSERT_TRUE(lead >= 0xF0 && lead <= 0xF9) << std::hex << lead << " " << trail;
        ASSERT_EQ(left, MISSING_LEFT);
        ASSERT_EQ(right, MISSING_RIGHT);
        ++userDefined;
        continue;
      }
      ASSERT_EQ(left, columnsOf(glyph->second, 0, true)) << std::hex << lead << " " << trail;
      ASSERT_EQ(right, columnsOf(glyph->second, 8, true)) << std::hex << lead << " " << trail;
      ++withGlyph;
    }
  }
  // JIS X 0208 (6879), NEC row 13 (83), NEC's selection of IBM's extensions (374) and IBM's
  // extensions (388).
  EXPECT_EQ(withGlyph, 6879 + 83 + 374 + 388);
  EXPECT_EQ(userDefined, 1880);
}

// The PC-9801's own characters show the glyph of the Unicode character of the same shape: 5Ch and
// 7Eh, and NEC's rows 9 to 12 that CP932 lacks; a code of those rows without a character shows
// the box. NEC's row 13, which CP932 holds, shows every character of it.
TEST(Font, ThePc98sOwnCharactersShowTheGlyphsOfTheirShapes) {
  const auto font = readHexFont();
  for (const ShownCharacter& c : pc98ShownCharacters()) {
    SCOPED_TRACE(c.shown);
    uint32_t codePoint = 0;
    if (!c.shown.empty()) {
      ASSERT_TRUE(decodeSingleUtf8(c.shown, codePoint));
    }
    if (c.sjis.size() == 1) {
      EXPECT_EQ(rowsOf(cellGlyph(static_cast<uint8_t>(c.sjis[0]))),
                columnsOf(font.at(codePoint), 0, false));
      continue;
    }
    const uint16_t word =
        doubleByteCharWord(static_cast<uint8_t>(c.sjis[0]), static_cast<uint8_t>(c.sjis[1]));
    const Rows left = rowsOf(cellGlyph(word));
    const Rows right = rowsOf(cellGlyph(word | CHAR_RIGHT_HALF));
    if (c.shown.empty()) {
      EXPECT_EQ(left, MISSING_LEFT);
      EXPECT_EQ(right, MISSING_RIGHT);
      continue;
    }
    EXPECT_EQ(left, columnsOf(font.at(codePoint), 0, true));
    EXPECT_EQ(right, columnsOf(font.at(codePoint), 8, true));
  }
  Cp932 cp932;
  int rowThirteen = 0;
  for (unsigned trail = 0x40; trail <= 0x9C; ++trail) {
    const char pair[2] = {'\x87', static_cast<char>(trail)};
    const uint32_t codePoint = cp932.decode(pair, 2);
    if (codePoint == 0) continue;  // the few empty cells of the row
    const uint16_t word = doubleByteCharWord(0x87, static_cast<uint8_t>(trail));
    ASSERT_EQ(font.count(codePoint), 1u) << std::hex << trail;
    EXPECT_EQ(rowsOf(cellGlyph(word)), columnsOf(font.at(codePoint), 0, true)) << std::hex << trail;
    EXPECT_EQ(rowsOf(cellGlyph(word | CHAR_RIGHT_HALF)), columnsOf(font.at(codePoint), 8, true))
        << std::hex << trail;
    ++rowThirteen;
  }
  EXPECT_EQ(rowThirteen, 83);
}

TEST(Font, ANarrowGlyphInADoubleWidthPlaceStandsCentred) {
  // ≒ (81E0h) is 8 pixels wide in the font: its 4 left columns end the left half.
  const uint16_t word = doubleByteCharWord(0x81, 0xE0);
  const Rows left = rowsOf(cellGlyph(word));
  const Rows right = rowsOf(cellGlyph(word | CHAR_RIGHT_HALF));
  for (int row = 0; row < GLYPH_ROWS; ++row) {
    EXPECT_EQ(left[row] & 0xF0, 0) << row;
    EXPECT_EQ(right[row] & 0x0F, 0) << row;
  }
  EXPECT_NE(left, Rows{});
  EXPECT_NE(right, Rows{});
}

TEST(Font, WordsWithoutACharacterShowTheBoxOrNothing) {
  struct {
    const char* name;
    uint16_t word;
    Rows expected;
  } const cases[] = {
      {"word 0 is blank", 0x0000, Rows{}},
      {"the space is blank", 0x0020, Rows{}},
      {"a control code", 0x0001, MISSING_ONE},
      {"DEL", 0x007F, MISSING_ONE},
      {"A0h", 0x00A0, MISSING_ONE},
      {"a one-byte code that is a lead byte", 0x0081, MISSING_ONE},
      {"row byte 0", 0x2100, MISSING_LEFT},
      {"right half of row byte 0", 0xA100, MISSING_RIGHT},
      {"a cell byte past 7Eh", 0x7F04, MISSING_LEFT},
      {"a cell byte below 21h", 0x1104, MISSING_LEFT},
      {"a row byte past the last row", 0x2179, MISSING_LEFT},
      {"a row byte of 80h or more", 0x21FF, MISSING_LEFT},
      {"its right half", 0xA1FF, MISSING_RIGHT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rowsOf(cellGlyph(c.word)), c.expected);
  }
}

}  // namespace
