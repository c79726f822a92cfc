#include "charset/sjis.h"

#include <algorithm>

#include "charset/cp932_tables.h"
#include "charset/pc98_characters.h"
#include "charset/utf8.h"

uint16_t sjisToJis(uint8_t lead, uint8_t trail) {
  unsigned row = lead >= 0xE0 ? lead - 0x40u : lead;
  row = (row - 0x70u) * 2u - 1u;
  unsigned cell;
  if (trail >= 0x9F) {
    row += 1;
    cell = trail - 0x7Eu;
  } else {
    cell = trail - 0x1Fu - (trail >= 0x80 ? 1u : 0u);
  }
  return static_cast<uint16_t>(((row & 0xFF) << 8) | (cell & 0xFF));
}

uint16_t jisToSjis(uint16_t jis) {
  unsigned row = jis >> 8;
  unsigned cell = jis & 0xFF;
  unsigned lead = ((row + 1) >> 1) + 0x70;
  if (lead >= 0xA0) lead += 0x40;
  unsigned trail;
  if (row & 1) {
    trail = cell + 0x1F + (cell >= 0x60 ? 1 : 0);
  } else {
    trail = cell + 0x7E;
  }
  return static_cast<uint16_t>(((lead & 0xFF) << 8) | (trail & 0xFF));
}

uint16_t jisCharacter(uint16_t jis) {
  const unsigned row = jis >> 8;
  const unsigned cell = jis & 0xFF;
  if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return 0;
  const uint16_t sjis = jisToSjis(jis);
  return cp932::pairs[cp932::pairRow(static_cast<uint8_t>(sjis >> 8))][sjis & 0xFF];
}

namespace {

// The CP932 bytes of a code point 80h or above, appended to out; false when it has none.
bool appendCp932(uint32_t codepoint, std::string& out) {
  if (codepoint > 0xFFFF) return false;
  const unsigned high = codepoint >> 8;
  const uint8_t* first = cp932::encodeLow + cp932::encodeStart[high];
  const uint8_t* last = cp932::encodeLow + cp932::encodeStart[high + 1];
  const uint8_t* found = std::lower_bound(first, last, static_cast<uint8_t>(codepoint & 0xFF));
  if (found == last || *found != (codepoint & 0xFF)) return false;
  const uint16_t bytes = cp932::encodeBytes[found - cp932::encodeLow];
  if (bytes > 0xFF) out.push_back(static_cast<char>(bytes >> 8));
  out.push_back(static_cast<char>(bytes & 0xFF));
  return true;
}

// The code point of one byte 80h or above, or of a lead byte and the byte after it; 0 for
// none.
uint16_t cp932Codepoint(std::string_view bytes) {
  const auto lead = static_cast<uint8_t>(bytes[0]);
  if (bytes.size() == 1) return cp932::singleBytes[lead - 0x80];
  return cp932::pairs[cp932::pairRow(lead)][static_cast<uint8_t>(bytes[1])];
}

}  // namespace

std::string utf8ToSjis(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const Utf8Character character = decodeUtf8(utf8.substr(i));
    if (character.kind != Utf8Character::Kind::Complete) {
      ++i;
      continue;
    }
    if (character.codepoint < 0x80) {
      out.push_back(utf8[i]);
    } else if (character.codepoint == YEN_SIGN) {
      out.push_back('\\');
    } else if (character.codepoint == OVERLINE) {
      out.push_back('~');
    } else {
      appendCp932(character.codepoint, out);
    }
    i += character.length;
  }
  return out;
}

std::string sjisToUtf8(std::string_view sjis) {
  std::string out;
  size_t i = 0;
  while (i < sjis.size()) {
    uint8_t byte = static_cast<uint8_t>(sjis[i]);
    size_t length = isSjisLeadByte(byte) && i + 1 < sjis.size() ? 2 : 1;
    if (byte < 0x80) {
      out.push_back(sjis[i]);
    } else if (const uint16_t codepoint = cp932Codepoint(sjis.substr(i, length))) {
      appendUtf8(codepoint, out);
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += length;
  }
  return out;
}
