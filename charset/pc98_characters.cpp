#include "charset/pc98_characters.h"

namespace {

// Row 10 after the 63 half-width katakana of JIS X 0201: ヰ ヱ ヮ ヵ ヶ, then the voiced and
// semi-voiced katakana that the one-byte set writes with a separate mark.
constexpr uint16_t ROW_10_FROM_60[] = {
    0x30F0, 0x30F1, 0x30EE, 0x30F5, 0x30F6, 0x30F4, 0x30AC, 0x30AE, 0x30B0, 0x30B2, 0x30B4,
    0x30B6, 0x30B8, 0x30BA, 0x30BC, 0x30BE, 0x30C0, 0x30C2, 0x30C5, 0x30C7, 0x30C9, 0x30D0,
    0x30D1, 0x30D3, 0x30D4, 0x30D6, 0x30D7, 0x30D9, 0x30DA, 0x30DC, 0x30DD,
};
static_assert(sizeof ROW_10_FROM_60 / sizeof ROW_10_FROM_60[0] == 0x7F - 0x60);

// Row 11 after its box-drawing pieces (cells 24h to 6Fh): quotation marks, brackets, a dash.
constexpr uint16_t ROW_11_FROM_70[] = {
    0x2019, 0x00A8, 0x2018, 0x201C, 0x3014, 0x3015, 0x3008, 0x3009,
    0x300A, 0x300B, 0x300E, 0x300F, 0x3010, 0x3011, 0x2012,
};
static_assert(sizeof ROW_11_FROM_70 / sizeof ROW_11_FROM_70[0] == 0x7F - 0x70);

// Cells 24h to 6Fh of rows 11 and 12 hold the 76 box-drawing pieces U+2500 to U+254B in order.
uint32_t boxDrawingPiece(unsigned cell) {
  if (cell < 0x24 || cell > 0x6F) return 0;
  return 0x2500 + (cell - 0x24);
}

}  // namespace

uint32_t shownSingleByte(uint8_t byte) {
  if (byte == 0x5C) return YEN_SIGN;
  if (byte == 0x7E) return OVERLINE;
  if (byte >= 0x20 && byte <= 0x7E) return byte;
  if (byte >= 0xA1 && byte <= 0xDF) return 0xFF61 + (byte - 0xA1u);
  return 0;
}

uint32_t shownNecRowCharacter(uint16_t jis) {
  const unsigned row = jis >> 8;
  const unsigned cell = jis & 0xFF;
  if (cell < 0x21 || cell > 0x7E) return 0;
  switch (row) {
    case 0x29:
      return shownSingleByte(static_cast<uint8_t>(cell));
    case 0x2A:
      if (cell <= 0x5F) return shownSingleByte(static_cast<uint8_t>(cell - 0x21 + 0xA1));
      return ROW_10_FROM_60[cell - 0x60];
    case 0x2B:
      if (cell == 0x21) return ' ';
      if (cell == 0x22) return 0x201D;
      if (cell == 0x23) return 0x201E;
      if (cell >= 0x70) return ROW_11_FROM_70[cell - 0x70];
      return boxDrawingPiece(cell);
    case 0x2C:
      return boxDrawingPiece(cell);
    default:
      return 0;
  }
}
