// Build-time generator of the character generator: reads a 16-dot font in the .hex format (one
// "CODEPOINT:HEXDIGITS" line per glyph, 32 digits for 8 x 16, 64 for 16 x 16) and writes a C++
// source with the glyph of every one-byte character and every double-byte Shift_JIS (CP932)
// character, laid out as render/font/font.h declares.
//
// Usage: fontgen FONT.hex OUTPUT.cpp

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "charset/pc98_characters.h"
#include "charset/sjis.h"
#include "render/font/font.h"

namespace {

// A glyph as 16 rows of 16 pixel columns (bit 15 the leftmost), and its width in pixels.
struct Glyph {
  std::array<uint16_t, GLYPH_ROWS> rows{};
  int width = 0;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses the digits of one glyph; nothing for a line of another size or with a stray character.
std::optional<Glyph> parseGlyph(const std::string& digits) {
  Glyph glyph;
  if (digits.size() == 32) {
    glyph.width = 8;
  } else if (digits.size() == 64) {
    glyph.width = 16;
  } else {
    return std::nullopt;
  }
  const size_t perRow = digits.size() / GLYPH_ROWS;
  for (int row = 0; row < GLYPH_ROWS; ++row) {
    unsigned value = 0;
    for (size_t k = 0; k < perRow; ++k) {
      int d = hexDigit(digits[row * perRow + k]);
      if (d < 0) return std::nullopt;
      value = value << 4 | static_cast<unsigned>(d);
    }
    glyph.rows[row] = static_cast<uint16_t>(glyph.width == 8 ? value << 8 : value);
  }
  return glyph;
}

bool readFont(const char* path, std::unordered_map<uint32_t, Glyph>& font) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 6) continue;
    uint32_t codePoint = 0;
    bool ok = true;
    for (size_t k = 0; k < colon; ++k) {
      int d = hexDigit(line[k]);
      if (d < 0) ok = false;
      codePoint = codePoint << 4 | static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    if (!ok) continue;
    if (auto glyph = parseGlyph(line.substr(colon + 1))) font[codePoint] = *glyph;
  }
  return true;
}

// The Unicode character of one CP932 character, or nothing when it has none.
class Cp932Decoder {
 public:
  Cp932Decoder() : cd_(iconv_open("UTF-32LE", "CP932")) {}
  ~Cp932Decoder() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::optional<uint32_t> decode(const uint8_t* bytes, size_t length) {
    char in[2];
    std::memcpy(in, bytes, length);
    unsigned char out[8];
    char* inPtr = in;
    size_t inLeft = length;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      return std::nullopt;
    }
    if (inLeft != 0 || sizeof out - outLeft != 4) return std::nullopt;
    return static_cast<uint32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
  }

 private:
  iconv_t cd_;
};

using HalfGlyph = std::array<uint8_t, GLYPH_ROWS>;

HalfGlyph toHalf(const CellGlyph& glyph) {
  HalfGlyph half;
  std::memcpy(half.data(), glyph, GLYPH_ROWS);
  return half;
}

// The left (0) or right (1) 8 columns of a glyph. A glyph only 8 pixels wide in a double-width
// place stands centred in its 16 columns.
HalfGlyph halfOf(const Glyph& glyph, int half, bool doubleWidth) {
  HalfGlyph out{};
  for (int row = 0; row < GLYPH_ROWS; ++row) {
    uint16_t bits = glyph.rows[row];
    if (doubleWidth && glyph.width == 8) bits >>= 4;
    out[row] = static_cast<uint8_t>(half == 0 ? bits >> 8 : bits & 0xFF);
  }
  return out;
}

void writeGlyph(FILE* out, const HalfGlyph& glyph) {
  std::fputc('{', out);
  for (int row = 0; row < GLYPH_ROWS; ++row) {
    std::fprintf(out, row == 0 ? "0x%02X" : ",0x%02X", glyph[row]);
  }
  std::fputc('}', out);
}

// The character a double-byte pair shows: NEC's rows 9 to 12, which CP932 leaves empty, by the
// PC-9801's own table, every other pair by CP932.
std::optional<uint32_t> shownDoubleByte(Cp932Decoder& decoder, const uint8_t (&pair)[2]) {
  const uint16_t jis = sjisToJis(pair[0], pair[1]);
  if (isNecRowCode(jis)) {
    const uint32_t shown = shownNecRowCharacter(jis);
    if (shown == 0) return std::nullopt;
    return shown;
  }
  return decoder.decode(pair, 2);
}

// The character generator's glyphs, and how many characters found no glyph in the font.
struct Generator {
  std::vector<HalfGlyph> oneByte;
  std::vector<std::array<HalfGlyph, 2>> doubleWidth;
  int characters = 0;
  int doubleMissing = 0;
  int oneByteMissing = 0;
};

// Every one-byte character's glyph, the PC-9801's yen sign and overline at 5Ch and 7Eh; word 0
// stays blank, and a character without an 8-pixel glyph in the font keeps the glyph of a missing
// one.
void buildOneByteGlyphs(const std::unordered_map<uint32_t, Glyph>& font, Generator& generator) {
  std::vector<HalfGlyph>& oneByte = generator.oneByte;
  oneByte.assign(256, toHalf(MISSING_ONE_BYTE_GLYPH));
  oneByte[0] = HalfGlyph{};
  for (unsigned byte = 0x20; byte <= 0xFF; ++byte) {
    const uint32_t codePoint = shownSingleByte(static_cast<uint8_t>(byte));
    if (codePoint == 0) continue;
    auto glyph = font.find(codePoint);
    if (glyph == font.end() || glyph->second.width != 8) {
      ++generator.oneByteMissing;
      continue;
    }
    oneByte[byte] = halfOf(glyph->second, 0, false);
  }
}

// Every double-byte character's two halves, in the slot of the character word that the text
// plane gives it. Returns false (with a word on standard error) for a character without a slot.
bool buildDoubleWidthGlyphs(const std::unordered_map<uint32_t, Glyph>& font, Cp932Decoder& decoder,
                            Generator& generator) {
  generator.doubleWidth.assign(DOUBLE_WIDTH_SLOTS, {toHalf(MISSING_DOUBLE_WIDTH_GLYPH[0]),
                                                    toHalf(MISSING_DOUBLE_WIDTH_GLYPH[1])});
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isSjisLeadByte(static_cast<uint8_t>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (!isSjisTrailByte(static_cast<uint8_t>(trail))) continue;
      const uint8_t pair[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
      auto codePoint = shownDoubleByte(decoder, pair);
      if (!codePoint) continue;
      ++generator.characters;
      const uint16_t jis = sjisToJis(pair[0], pair[1]);
      const unsigned rowByte = ((jis >> 8) - 0x20) & 0xFF;
      const unsigned cellByte = jis & 0xFF;
      if (rowByte == 0 || rowByte >= 0x80 || cellByte >= 0x80) {
        std::fprintf(stderr, "fontgen: %02X %02X has no character word slot\n", lead, trail);
        return false;
      }
      auto glyph = font.find(*codePoint);
      if (glyph == font.end()) {
        ++generator.doubleMissing;
        continue;
      }
      const unsigned slot = rowByte << 7 | cellByte;
      generator.doubleWidth[slot] = {halfOf(glyph->second, 0, true),
                                     halfOf(glyph->second, 1, true)};
    }
  }
  return true;
}

// Writes the generator's C++ source to a temporary file beside outputPath and renames it into
// place, so that a failed write never leaves half a source. Returns false (with a word on
// standard error) when it cannot.
bool writeGenerator(const Generator& generator, const char* fontPath, const char* outputPath) {
  const std::string tempPath = std::string(outputPath) + ".tmp";
  FILE* out = std::fopen(tempPath.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", tempPath.c_str());
    return false;
  }
  std::fprintf(out, "// Generated at build time by fontgen from %s. Do not edit.\n", fontPath);
  std::fprintf(out, "#include \"render/font/font.h\"\n\n");
  std::fprintf(out, "const CellGlyph oneByteGlyphs[256] = {\n");
  for (unsigned byte = 0; byte < 256; ++byte) {
    writeGlyph(out, generator.oneByte[byte]);
    std::fputs(",\n", out);
  }
  std::fprintf(out, "};\n\nconst CellGlyph doubleWidthGlyphs[DOUBLE_WIDTH_SLOTS][2] = {\n");
  for (const auto& halves : generator.doubleWidth) {
    std::fputc('{', out);
    writeGlyph(out, halves[0]);
    std::fputc(',', out);
    writeGlyph(out, halves[1]);
    std::fputs("},\n", out);
  }
  std::fputs("};\n", out);
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written || std::rename(tempPath.c_str(), outputPath) != 0) {
    std::remove(tempPath.c_str());
    std::fprintf(stderr, "fontgen: cannot write %s\n", outputPath);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen FONT.hex OUTPUT.cpp\n");
    return 2;
  }
  std::unordered_map<uint32_t, Glyph> font;
  if (!readFont(argv[1], font)) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", argv[1]);
    return 1;
  }
  Cp932Decoder decoder;
  if (!decoder.ok()) {
    std::fprintf(stderr, "fontgen: iconv has no CP932\n");
    return 1;
  }
  Generator generator;
  buildOneByteGlyphs(font, generator);
  if (!buildDoubleWidthGlyphs(font, decoder, generator)) return 1;
  if (!writeGenerator(generator, argv[1], argv[2])) return 1;
  std::printf("fontgen: %d double-byte characters, %d without a glyph; %d one-byte without\n",
              generator.characters, generator.doubleMissing, generator.oneByteMissing);
  return 0;
}
