#include "rpk/text.h"

#include <cstdio>

#include "charset/sjis.h"

std::string printableText(std::string_view sjis) {
  std::string text;
  for (unsigned char c : sjisToUtf8(sjis)) {
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

size_t sjisWidth(std::string_view sjis) {
  size_t width = 0;
  for (size_t i = 0; i < sjis.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(sjis[i]);
    if (c < 0x20 || c == 0x7F) {
      width += 4;  // shown as \xNN
    } else if (isSjisLeadByte(c) && i + 1 < sjis.size()) {
      width += 2;
      ++i;
    } else {
      width += 1;
    }
  }
  return width;
}

std::string paddedText(std::string_view sjis, size_t width, bool alignRight) {
  size_t shown = sjisWidth(sjis);
  std::string fill(shown < width ? width - shown : 0, ' ');
  return alignRight ? fill + printableText(sjis) : printableText(sjis) + fill;
}
