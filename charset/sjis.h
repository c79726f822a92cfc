// Shift_JIS (CP932, with NEC's row 13) against JIS X 0208 codes and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The standard Shift_JIS to JIS X 0208 conversion: (row << 8) | cell, each 21h to 7Eh for a
// valid pair. Any pair converts; bytes outside the valid ranges give codes outside them.
uint16_t sjisToJis(uint8_t lead, uint8_t trail);

// The inverse: the Shift_JIS pair of a JIS row and cell, as (lead << 8) | trail.
uint16_t jisToSjis(uint16_t jis);

// The character that CP932 gives a JIS code (row and cell 21h to 7Eh: JIS X 0208 with NEC's row
// 13 and the user-defined rows), read from the tables; 0 for a code without one or outside
// those rows and cells.
uint16_t jisCharacter(uint16_t jis);

// A lead byte of a CP932 double-byte character (81h-9Fh, E0h-FCh).
inline bool isSjisLeadByte(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A byte that can follow a lead byte as the second of a double-byte character (40h-7Eh,
// 80h-FCh). It may be an ASCII letter or digit: ア is 83h 41h.
inline bool isSjisTrailByte(uint8_t byte) {
  return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// UTF-8 text as Shift_JIS bytes; characters that Shift_JIS lacks are dropped, and so are
// malformed UTF-8 sequences. The yen sign and the overline, which the PC-9801 shows for 5Ch and
// 7Eh, give those bytes, as the backslash and the tilde do.
std::string utf8ToSjis(std::string_view utf8);

// Shift_JIS bytes as UTF-8; a byte or pair that has no character becomes U+FFFD.
std::string sjisToUtf8(std::string_view sjis);
