// The characters that the PC-9801's screen shows for codes whose look differs from CP932's: the
// one-byte set of JIS X 0201 (5Ch is the yen sign, 7Eh the overline), and the NEC rows 9 to 12
// (Shift_JIS 8540h to 86FCh), which CP932 leaves empty. The bytes stay what they are; only what
// a screen draws for them is given here.
#pragma once

#include <cstdint>

constexpr uint32_t YEN_SIGN = 0x00A5;
constexpr uint32_t OVERLINE = 0x203E;

// The character a one-byte code shows: ASCII but for 5Ch and 7Eh, and the half-width katakana
// A1h to DFh; 0 for a code that shows none.
uint32_t shownSingleByte(uint8_t byte);

// The character that a JIS code of NEC's rows 9 to 12 shows: row 9 the half-width Roman set of
// JIS X 0201, row 10 the half-width katakana (the voiced ones, which Unicode has only at full
// width, as those), row 11 half-width box-drawing pieces, quotation marks and brackets, row 12
// full-width box-drawing pieces. 0 for any other code, and for the empty cells of these rows.
uint32_t shownNecRowCharacter(uint16_t jis);

// True for a JIS code in rows 9 to 12.
inline bool isNecRowCode(uint16_t jis) {
  return (jis >> 8) >= 0x29 && (jis >> 8) <= 0x2C;
}
