// Build-time tool: asks the C library's iconv for the character of every byte 80h-FFh and of
// every lead byte with every second byte, and for the CP932 bytes of every code point, and
// writes the answers as the tables of charset/cp932_tables.h. The bytes of a code point are
// asked for rather than read back from the first table, since several pairs (NEC's and IBM's
// rows) give one character and only the conversion itself knows which pair it writes. Anything
// the tables cannot hold (a character beyond U+FFFF, an answer of more than one character)
// stops the build with what it was.
//
// Usage: cp932_table_maker TABLES.cpp

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "charset/iconv_converter.h"

namespace {

std::string utf8Of(uint32_t codepoint) {
  std::string out;
  if (codepoint < 0x800) {
    out += static_cast<char>(0xC0 | codepoint >> 6);
  } else if (codepoint < 0x10000) {
    out += static_cast<char>(0xE0 | codepoint >> 12);
    out += static_cast<char>(0x80 | (codepoint >> 6 & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | codepoint >> 18);
    out += static_cast<char>(0x80 | (codepoint >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (codepoint >> 6 & 0x3F));
  }
  out += static_cast<char>(0x80 | (codepoint & 0x3F));
  return out;
}

// The one code point that the conversion's UTF-8 is, or nothing when it is more than one.
std::optional<uint32_t> onlyCodepoint(const std::string& utf8) {
  if (utf8.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(utf8[0]);
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (utf8.size() != length) return std::nullopt;
  uint32_t codepoint = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    codepoint = codepoint << 6 | (static_cast<unsigned char>(utf8[k]) & 0x3F);
  }
  return codepoint;
}

class Maker {
 public:
  bool ok() const { return decoder_.ok() && encoder_.ok(); }

  // The code point of CP932 bytes, 0 when they are no character; false when the answer does
  // not fit the tables.
  bool decode(const std::string& bytes, uint16_t& codepoint) const {
    std::string utf8;
    codepoint = 0;
    if (!decoder_.convertCharacter(bytes, utf8)) return true;
    const std::optional<uint32_t> only = onlyCodepoint(utf8);
    if (!only || *only == 0 || *only > 0xFFFF || (*only >= 0xD800 && *only <= 0xDFFF)) {
      std::fprintf(stderr, "cp932_table_maker: the bytes %s give %zu bytes of UTF-8\n",
                   hex(bytes).c_str(), utf8.size());
      return false;
    }
    codepoint = static_cast<uint16_t>(*only);
    return true;
  }

  // The CP932 bytes of a code point as the tables keep them, 0 when it has none; false when
  // they do not fit the tables.
  bool encode(uint32_t codepoint, uint16_t& bytes) const {
    std::string out;
    bytes = 0;
    // Some characters (the tags from U+E0000) convert to nothing, which is what a character
    // without bytes gives too.
    if (!encoder_.convertCharacter(utf8Of(codepoint), out) || out.empty()) return true;
    const bool fits =
        codepoint <= 0xFFFF && ((out.size() == 1 && out[0] != 0) ||
                                (out.size() == 2 && static_cast<unsigned char>(out[0]) >= 0x80));
    if (!fits) {
      std::fprintf(stderr, "cp932_table_maker: U+%04X gives the bytes %s\n",
                   static_cast<unsigned>(codepoint), hex(out).c_str());
      return false;
    }
    bytes = out.size() == 1 ? static_cast<unsigned char>(out[0])
                            : static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                                    static_cast<unsigned char>(out[1]));
    return true;
  }

 private:
  static std::string hex(const std::string& bytes) {
    std::string out;
    char digits[4];
    for (unsigned char byte : bytes) {
      std::snprintf(digits, sizeof digits, "%02X ", byte);
      out += digits;
    }
    return out;
  }

  IconvConverter decoder_{"UTF-8", "CP932"};
  IconvConverter encoder_{"CP932", "UTF-8"};
};

// The values as the braced list of a C++ array, twelve to a line.
template <typename Value>
std::string list(const Value* values, size_t count, const char* indent) {
  std::string out = "{";
  char text[16];
  for (size_t k = 0; k < count; ++k) {
    if (k % 12 == 0) out += std::string("\n") + indent + "   ";
    std::snprintf(text, sizeof text, " 0x%0*X,", static_cast<int>(sizeof(Value) * 2),
                  static_cast<unsigned>(values[k]));
    out += text;
  }
  return out + "\n" + indent + "}";
}

template <typename Value>
std::string array(const char* declaration, const std::vector<Value>& values) {
  return std::string(declaration) + " = " + list(values.data(), values.size(), "") + ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cp932_table_maker TABLES.cpp\n");
    return 2;
  }
  const Maker maker;
  if (!maker.ok()) {
    std::fprintf(stderr, "cp932_table_maker: the C library has no CP932 conversion\n");
    return 1;
  }

  std::vector<uint16_t> singleBytes(128);
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    if (!maker.decode(std::string(1, static_cast<char>(byte)), singleBytes[byte - 0x80])) return 1;
  }
  std::vector<uint16_t> pairs;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead == 0xA0) lead = 0xE0;
    for (unsigned second = 0; second <= 0xFF; ++second) {
      const std::string bytes = {static_cast<char>(lead), static_cast<char>(second)};
      if (!maker.decode(bytes, pairs.emplace_back())) return 1;
    }
  }

  std::vector<uint16_t> encodeStart;
  std::vector<uint8_t> encodeLow;
  std::vector<uint16_t> encodeBytes;
  for (uint32_t codepoint = 0; codepoint <= 0x10FFFF; ++codepoint) {
    if (codepoint % 256 == 0 && codepoint <= 0x10000) {
      encodeStart.push_back(static_cast<uint16_t>(encodeBytes.size()));
    }
    if (codepoint < 0x80 || (codepoint >= 0xD800 && codepoint <= 0xDFFF)) continue;
    uint16_t bytes;
    if (!maker.encode(codepoint, bytes)) return 1;
    if (bytes == 0) continue;
    encodeLow.push_back(static_cast<uint8_t>(codepoint & 0xFF));
    encodeBytes.push_back(bytes);
    if (encodeBytes.size() > 0xFFFF) {
      std::fprintf(stderr, "cp932_table_maker: more code points than the tables count\n");
      return 1;
    }
  }

  std::string text =
      "// Made by cp932_table_maker from the C library's CP932 conversion.\n"
      "#include \"charset/cp932_tables.h\"\n\n"
      "namespace cp932 {\n\n";
  text += array("const uint16_t singleBytes[128]", singleBytes);
  text += "const uint16_t pairs[60][256] = {";
  for (size_t row = 0; row < 60; ++row) {
    text += "\n    " + list(pairs.data() + row * 256, 256, "    ") + ",";
  }
  text += "\n};\n\n";
  text += array("const uint16_t encodeStart[257]", encodeStart);
  text += array("const uint8_t encodeLow[]", encodeLow);
  text += array("const uint16_t encodeBytes[]", encodeBytes);
  text += "}  // namespace cp932\n";

  // Written beside and then renamed, so that a failed run leaves no half table behind.
  const std::string part = std::string(argv[1]) + ".part";
  std::ofstream out(part, std::ios::binary);
  out << text;
  out.close();
  if (!out || std::rename(part.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "cp932_table_maker: cannot write %s\n", argv[1]);
    std::remove(part.c_str());
    return 1;
  }
  return 0;
}
