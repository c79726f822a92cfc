#include "charset/sjis.h"

#include <iconv.h>

#include <cerrno>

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

namespace {

// Converts one character; false when the target character set lacks it.
bool convertOne(iconv_t cd, std::string_view in, std::string& out) {
  char buffer[16];
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return false;
  }
  out.append(buffer, outPtr - buffer);
  return true;
}

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  iconv_t get() const { return cd_; }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

 private:
  iconv_t cd_;
};

}  // namespace

std::string utf8ToSjis(std::string_view utf8) {
  static Converter converter("CP932", "UTF-8");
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
      convertOne(converter.get(), utf8.substr(i, character.length), out);
    }
    i += character.length;
  }
  return out;
}

std::string sjisToUtf8(std::string_view sjis) {
  static Converter converter("UTF-8", "CP932");
  std::string out;
  size_t i = 0;
  while (i < sjis.size()) {
    uint8_t byte = static_cast<uint8_t>(sjis[i]);
    size_t length = isSjisLeadByte(byte) && i + 1 < sjis.size() ? 2 : 1;
    if (byte < 0x80) {
      out.push_back(sjis[i]);
    } else if (!converter.ok() || !convertOne(converter.get(), sjis.substr(i, length), out)) {
      out += "\xEF\xBF\xBD";
    }
    i += length;
  }
  return out;
}
