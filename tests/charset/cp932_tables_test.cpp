// The programs' CP932 conversion, which runs from tables made at build time, against the C
// library's conversion itself over everything it can be given: every byte from 80h, every lead
// byte with every byte after it, and every code point. Where several pairs stand for one
// character (NEC's and IBM's rows), the bytes written must be the ones the library writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "charset/iconv_converter.h"
#include "charset/pc98_characters.h"
#include "charset/sjis.h"
#include "charset/utf8.h"

namespace {

const std::string REPLACEMENT = "\xEF\xBF\xBD";

std::string hex(const std::string& bytes) {
  std::string out;
  char digits[4];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    out += digits;
  }
  return out;
}

TEST(Cp932Tables, EveryByteAndPairReadsAsTheLibraryReadsIt) {
  const IconvConverter library("UTF-8", "CP932");
  ASSERT_TRUE(library.ok());
  // The library's UTF-8 for bytes that stand for one character, U+FFFD for bytes that do not.
  const auto expected = [&](const std::string& bytes) {
    std::string out;
    return library.convertCharacter(bytes, out) ? out : REPLACEMENT;
  };
  int characters = 0;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    // A lead byte alone is cut off: the end of the text comes before its second byte.
    const std::string one(1, static_cast<char>(byte));
    ASSERT_EQ(sjisToUtf8(one), expected(one)) << hex(one);
    characters += sjisToUtf8(one) != REPLACEMENT;
    if (!isSjisLeadByte(static_cast<uint8_t>(byte))) continue;
    for (unsigned second = 0; second <= 0xFF; ++second) {
      const std::string pair = one + static_cast<char>(second);
      const std::string text = sjisToUtf8(pair);
      ASSERT_EQ(text, expected(pair)) << hex(pair);
      characters += text != REPLACEMENT;
    }
  }
  // At least the half-width katakana, JIS X 0208 and the user-defined area (as private use);
  // NEC's row 13 and the IBM extensions come on top.
  EXPECT_GE(characters, 63 + 6879 + 1880);

  // Within a text each unit reads as it does alone: ASCII, a single byte, pairs (one with a
  // second byte of 5Ch), one of the user-defined area, an unassigned pair, a lead byte cut off.
  std::string whole = "A";
  for (const char* unit : {"\xB1", "\x88\x9F", "\x81\x5C", "\xF0\x40", "\x85\x40", "\x81"}) {
    whole += expected(unit);
  }
  EXPECT_EQ(sjisToUtf8("A\xB1\x88\x9F\x81\x5C\xF0\x40\x85\x40\x81"), whole);
}

// The terminal shows a double-width cell's JIS code by the character of its Shift_JIS pair,
// straight from the tables; codes outside the rows and cells 21h to 7Eh have none.
TEST(Cp932Tables, EveryJisCodeGivesTheCharacterOfItsPair) {
  const IconvConverter library("UTF-8", "CP932");
  ASSERT_TRUE(library.ok());
  int characters = 0;
  for (unsigned row = 0; row <= 0xFF; ++row) {
    for (unsigned cell = 0; cell <= 0xFF; ++cell) {
      const uint16_t jis = static_cast<uint16_t>(row << 8 | cell);
      uint32_t expected = 0;
      if (row >= 0x21 && row <= 0x7E && cell >= 0x21 && cell <= 0x7E) {
        const uint16_t sjis = jisToSjis(jis);
        const std::string pair = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
        std::string utf8;
        if (library.convertCharacter(pair, utf8)) {
          ASSERT_TRUE(decodeSingleUtf8(utf8, expected));
        }
      }
      ASSERT_EQ(jisCharacter(jis), expected) << std::hex << "JIS " << jis;
      characters += expected != 0;
    }
  }
  // JIS X 0208 and NEC's row 13 at least (NEC's selection of IBM's kanji comes on top).
  EXPECT_GE(characters, 6879 + 83);
}

TEST(Cp932Tables, EveryCodePointWritesTheLibrarysBytes) {
  const IconvConverter library("CP932", "UTF-8");
  ASSERT_TRUE(library.ok());
  int written = 0;
  int beyondTheBasicPlane = 0;
  for (uint32_t codepoint = 0x80; codepoint <= 0x10FFFF; ++codepoint) {
    const std::string utf8 = utf8Of(codepoint);
    if (utf8.empty()) continue;  // a surrogate
    std::string expected;
    if (codepoint == YEN_SIGN) {
      expected = "\\";
    } else if (codepoint == OVERLINE) {
      expected = "~";
    } else if (!library.convertCharacter(utf8, expected)) {
      expected.clear();
    }
    const std::string sjis = utf8ToSjis(utf8);
    ASSERT_EQ(sjis, expected) << std::hex << "U+" << codepoint;
    written += !sjis.empty();
    beyondTheBasicPlane += codepoint > 0xFFFF && !sjis.empty();
  }
  EXPECT_GT(written, 7000);
  EXPECT_EQ(beyondTheBasicPlane, 0);
}

}  // namespace
