#include "tests/support/screen_text.h"

#include "charset/sjis.h"

std::string sjisCells(const DisplayState& display, int row, int first, int last) {
  std::string out;
  for (int column = first; column <= last; ++column) {
    uint16_t word = display.text.chars[(row - 1) * TEXT_COLUMNS + (column - 1)];
    if (word == 0) {
      out.push_back(' ');
    } else if ((word & 0xFF00) == 0) {
      out.push_back(static_cast<char>(word));
    } else if (word & CHAR_RIGHT_HALF) {
      if (column == first) out.push_back(' ');
    } else {
      uint16_t jis = static_cast<uint16_t>((((word & 0xFF) + 0x20) << 8) | ((word >> 8) & 0x7F));
      uint16_t sjis = jisToSjis(jis);
      out.push_back(static_cast<char>(sjis >> 8));
      out.push_back(static_cast<char>(sjis & 0xFF));
    }
  }
  return out;
}

std::string rowText(const DisplayState& display, int row, int first, int last) {
  std::string text = sjisToUtf8(sjisCells(display, row, first, last));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

uint8_t attributeAt(const DisplayState& display, int row, int column) {
  return display.text.attrs[(row - 1) * TEXT_COLUMNS + (column - 1)];
}

uint8_t pixelAt(const DisplayState& display, int x, int y) {
  return display.graphics.pixels()[y * SCREEN_WIDTH + x];
}
