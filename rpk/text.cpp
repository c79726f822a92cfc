#include "rpk/text.h"

#include <cstdio>

#include "charset/pc98_characters.h"
#include "charset/sjis.h"
#include "charset/utf8.h"
#include "frontends/terminal/cell_picture.h"

namespace {

constexpr uint32_t NO_CHARACTER = 0xFFFD;

// The character that the byte or pair at the start of the text shows (NO_CHARACTER for none),
// and how many bytes it takes.
uint32_t shownCharacter(std::string_view sjis, size_t& length) {
  const auto byte = static_cast<uint8_t>(sjis[0]);
  length = 1;
  if (byte < 0x20 || byte == 0x7F) return byte;
  if (!isSjisLeadByte(byte)) {
    const uint32_t shown = shownSingleByte(byte);
    return shown ? shown : NO_CHARACTER;
  }
  if (sjis.size() < 2 || !isSjisTrailByte(static_cast<uint8_t>(sjis[1]))) return NO_CHARACTER;
  length = 2;
  const uint16_t jis = sjisToJis(byte, static_cast<uint8_t>(sjis[1]));
  if (isNecRowCode(jis)) {
    const uint32_t shown = shownNecRowCharacter(jis);
    return shown ? shown : NO_CHARACTER;
  }
  uint32_t codepoint = NO_CHARACTER;
  if (!decodeSingleUtf8(sjisToUtf8(sjis.substr(0, 2)), codepoint)) return NO_CHARACTER;
  return codepoint;
}

bool isControl(uint32_t codepoint) {
  return codepoint < 0x20 || (codepoint >= 0x7F && codepoint < 0xA0);
}

void appendEscaped(uint8_t byte, std::string& out) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
  out += escaped;
}

}  // namespace

std::string editorsText(std::string_view sjis) {
  std::string text;
  for (size_t i = 0, length = 0; i < sjis.size(); i += length) {
    appendUtf8(shownCharacter(sjis.substr(i), length), text);
  }
  return text;
}

bool showsWhole(std::string_view sjis) {
  for (size_t i = 0, length = 0; i < sjis.size(); i += length) {
    if (shownCharacter(sjis.substr(i), length) == NO_CHARACTER) return false;
  }
  return true;
}

std::string printableText(std::string_view sjis) {
  std::string text;
  for (size_t i = 0, length = 0; i < sjis.size(); i += length) {
    const uint32_t codepoint = shownCharacter(sjis.substr(i), length);
    if (isControl(codepoint)) {
      appendEscaped(static_cast<uint8_t>(codepoint), text);
    } else {
      appendUtf8(codepoint, text);
    }
  }
  return text;
}

size_t terminalWidth(std::string_view utf8) {
  size_t width = 0;
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Character character = decodeUtf8(utf8.substr(i));
    if (character.kind != Utf8Character::Kind::Complete) {
      ++width;
      ++i;
      continue;
    }
    width += isWideCodepoint(character.codepoint) ? 2 : 1;
    i += character.length;
  }
  return width;
}

std::string paddedText(std::string_view sjis, size_t width, bool alignRight) {
  const std::string text = printableText(sjis);
  const size_t shown = terminalWidth(text);
  const std::string fill(shown < width ? width - shown : 0, ' ');
  return alignRight ? fill + text : text + fill;
}

std::string printableName(std::string_view name) {
  return escapedForTerminal(name);
}

std::string hexOf(std::string_view bytes) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += DIGITS[c >> 4];
    hex += DIGITS[c & 15];
  }
  return hex;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool bytesOfHex(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

std::string csvValue(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}
