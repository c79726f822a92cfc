// CP932 both ways as read-only tables that the build makes from the C library's own conversion
// (rpk_cp932_tables), so that the programs convert every text as that conversion does without
// opening the C library's converter modules at run time. A code point of 0 stands for none.
#pragma once

#include <cstdint>

namespace cp932 {

// The code point of each single byte 80h-FFh, at byte - 80h.
extern const uint16_t singleBytes[128];

// The code point of each lead byte with each second byte 00h-FFh, the lead bytes 81h-9Fh at
// rows 0-30 and E0h-FCh at rows 31-59.
extern const uint16_t pairs[60][256];

// The bytes of the code points 80h-FFFFh that have any: those of the code points hhxxh stand
// at encodeStart[hh] up to encodeStart[hh + 1], ordered by their low bytes (encodeLow), each
// either one byte (below 100h) or a lead byte and a second byte (lead << 8 | second).
extern const uint16_t encodeStart[257];
extern const uint8_t encodeLow[];
extern const uint16_t encodeBytes[];

// The row of pairs for a lead byte, or -1 for a byte that leads no pair.
inline int pairRow(uint8_t lead) {
  if (lead >= 0x81 && lead <= 0x9F) return lead - 0x81;
  if (lead >= 0xE0 && lead <= 0xFC) return lead - 0xE0 + 31;
  return -1;
}

}  // namespace cp932
