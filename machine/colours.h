// The display's colours as 8-bit red, green and blue: the graphics palette's analog levels and
// the text plane's digital colours.
#pragma once

#include <cstdint>

#include "machine/display_state.h"

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The analog palette's 4-bit levels spread over 8 bits: level 15 is 255.
inline Rgb paletteColour(const PaletteEntry& entry) {
  return {static_cast<uint8_t>(entry.red * 17), static_cast<uint8_t>(entry.green * 17),
          static_cast<uint8_t>(entry.blue * 17)};
}

// The text plane's colours are digital: each component of an attribute's colour fully on or off.
inline Rgb textColour(uint8_t attribute) {
  return {static_cast<uint8_t>(attribute & ATTR_RED ? 255 : 0),
          static_cast<uint8_t>(attribute & ATTR_GREEN ? 255 : 0),
          static_cast<uint8_t>(attribute & ATTR_BLUE ? 255 : 0)};
}
