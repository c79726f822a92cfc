#include "console/textplane.h"

#include "charset/sjis.h"
#include "machine/machine.h"

uint16_t doubleByteCharWord(uint8_t lead, uint8_t trail) {
  uint16_t jis = sjisToJis(lead, trail);
  uint8_t row = static_cast<uint8_t>((jis >> 8) - 0x20);
  uint8_t cell = static_cast<uint8_t>(jis & 0xFF);
  return static_cast<uint16_t>(row | (cell << 8));
}

void clearTextPlane() {
  TextPlane& text = machine().display.text;
  text.chars.fill(0);
  text.attrs.fill(TEXT_ATTR_NORMAL);
}

void putTextAt(int16_t row, int16_t column, int16_t attribute, const char* text) {
  TextPlane& plane = machine().display.text;
  const int start = row * TEXT_COLUMNS + column;
  int cell = start;
  auto write = [&](uint16_t word) {
    if (cell >= 0 && cell < TEXT_CELLS) plane.chars[cell] = word;
    ++cell;
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  for (size_t i = 0; bytes[i] != 0 && bytes[i] != 13 && cell < TEXT_CELLS; ++i) {
    uint8_t b = bytes[i];
    if (b == 9) {
      int column = ((cell % TEXT_COLUMNS) + TEXT_COLUMNS) % TEXT_COLUMNS;
      for (int n = 4 - column % 4; n > 0; --n) write(0x20);
    } else if (b < 32) {
      continue;
    } else if (b <= 0x7F || (b >= 0xA0 && b <= 0xDF)) {
      write(b);
    } else {
      // A lead byte right before the terminator has no trail: it stops the text there.
      uint8_t trail = bytes[i + 1];
      if (trail == 0) break;
      ++i;
      uint16_t word = doubleByteCharWord(b, trail);
      write(word);
      write(word | CHAR_RIGHT_HALF);
    }
  }
  if (attribute == 0) return;
  for (int n = start < 0 ? 0 : start; n < cell && n < TEXT_CELLS; ++n) {
    plane.attrs[n] = static_cast<uint8_t>(attribute);
  }
}
