#include "charset/sjis.h"

#include "charset/iconv_converter.h"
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

std::string utf8ToSjis(std::string_view utf8) {
  static const IconvConverter converter("CP932", "UTF-8");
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
    } else if (converter.ok()) {
      converter.convertCharacter(utf8.substr(i, character.length), out);
    }
    i += character.length;
  }
  return out;
}

std::string sjisToUtf8(std::string_view sjis) {
  static const IconvConverter converter("UTF-8", "CP932");
  std::string out;
  size_t i = 0;
  while (i < sjis.size()) {
    uint8_t byte = static_cast<uint8_t>(sjis[i]);
    size_t length = isSjisLeadByte(byte) && i + 1 < sjis.size() ? 2 : 1;
    if (byte < 0x80) {
      out.push_back(sjis[i]);
    } else if (!converter.ok() || !converter.convertCharacter(sjis.substr(i, length), out)) {
      out += "\xEF\xBF\xBD";
    }
    i += length;
  }
  return out;
}
