// The character set conversions under the text plane and the typed text.
#include "charset/sjis.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "charset/utf8.h"
#include "console/textplane.h"
#include "tests/support/pc98_character_table.h"

namespace {

// JIS X 0208 code of a Shift_JIS pair by the C library's own tables (through EUC-JP, whose two
// bytes are the JIS row and cell with bit 7 set), or 0 when it has none.
uint16_t jisByLibrary(iconv_t cd, uint8_t lead, uint8_t trail) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  unsigned char out[4];
  char* inPtr = in;
  size_t inLeft = 2;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return 0;
  if (sizeof out - outLeft != 2 || out[0] < 0xA1 || out[0] > 0xFE) return 0;
  return static_cast<uint16_t>((out[0] & 0x7F) << 8 | (out[1] & 0x7F));
}

TEST(Sjis, ConversionAgreesWithTheLibraryOverAllOfJisX0208) {
  iconv_t cd = iconv_open("EUC-JP", "SHIFT_JIS");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int checked = 0;
  for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
    if (!isSjisLeadByte(static_cast<uint8_t>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const uint16_t jis =
          jisByLibrary(cd, static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      if (jis == 0) continue;
      ++checked;
      ASSERT_EQ(sjisToJis(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)), jis)
          << std::hex << lead << " " << trail;
      ASSERT_EQ(jisToSjis(jis), lead << 8 | trail) << std::hex << jis;
      const uint16_t word =
          doubleByteCharWord(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      ASSERT_EQ(word, ((jis >> 8) - 0x20) | (jis & 0xFF) << 8) << std::hex << jis;
    }
  }
  iconv_close(cd);
  // 6879 characters stand in JIS X 0208.
  EXPECT_EQ(checked, 6879);
}

TEST(Sjis, NecRowThirteenAndTheExtensionsConvertToo) {
  EXPECT_EQ(sjisToJis(0x87, 0x40), 0x2D21);  // the circled 1
  EXPECT_EQ(sjisToJis(0x87, 0x9C), 0x2D7C);  // the last of the row
  EXPECT_EQ(jisToSjis(0x2D21), 0x8740);
  EXPECT_EQ(sjisToJis(0xFC, 0x4B), 0x972C);  // the last of the extension area
  EXPECT_EQ(jisToSjis(0x972C), 0xFC4B);
}

struct TextCase {
  const char* name;
  std::string utf8;
  std::string sjis;
};

TEST(Sjis, TextRoundTripsBetweenUtf8AndShiftJis) {
  const TextCase cases[] = {
      {"ASCII", "Field 1", "Field 1"},
      {"hiragana and kanji", "あ漢字", "\x82\xA0\x8A\xBF\x8E\x9A"},
      {"half-width katakana", "ｱｶﾟ", "\xB1\xB6\xDF"},
      {"NEC row 13", "①㍉", "\x87\x40\x87\x5F"},
      {"full-width tilde", "～", "\x81\x60"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8ToSjis(c.utf8), c.sjis);
    EXPECT_EQ(sjisToUtf8(c.sjis), c.utf8);
  }
}

TEST(Sjis, TextWithoutAShiftJisFormLosesOnlyThatCharacter) {
  const TextCase cases[] = {
      {"a character Shift_JIS lacks",
       "a\xF0\x9F\x98\x80"
       "b",
       "ab"},
      {"a stray continuation byte",
       "a\x80"
       "b",
       "ab"},
      {"a cut-off sequence at the end", "ab\xE3\x81", "ab"},
      {"an overlong form",
       "a\xC0\xAF"
       "b",
       "ab"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8ToSjis(c.utf8), c.sjis);
  }
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(sjisToUtf8("a\x82"), "a" + replacement) << "a lead byte without its trail";
  EXPECT_EQ(sjisToUtf8("\xF0\x40"), "\xEE\x80\x80") << "the user-defined area is private use";
  EXPECT_EQ(sjisToUtf8("\x85\x40z"), replacement + "z") << "an unassigned pair";
  EXPECT_EQ(sjisToUtf8("\xA0"), replacement);
}

}  // namespace

namespace {

TEST(Sjis, TypedCharactersGiveTheBytesThePc98Shows) {
  for (const TypedCharacter& c : pc98TypedCharacters()) {
    EXPECT_EQ(utf8ToSjis(c.utf8), c.sjis) << c.utf8;
  }
}

// The one UTF-8 decoder takes only well-formed characters: a text cut short waits for more, and
// an overlong form, a surrogate, a value past U+10FFFF or a stray continuation byte is none.
TEST(Utf8, DecoderIsStrictAndTheEncoderItsInverse) {
  struct Case {
    std::string bytes;
    Utf8Character::Kind kind;
    uint32_t codepoint;
  };
  using Kind = Utf8Character::Kind;
  const Case cases[] = {
      {"A", Kind::Complete, 0x41},
      {"\xC2\xA5", Kind::Complete, 0xA5},
      {"\xE2\x80\xBE", Kind::Complete, 0x203E},
      {"\xF0\x9F\x98\x80", Kind::Complete, 0x1F600},
      {"\xF4\x8F\xBF\xBF", Kind::Complete, 0x10FFFF},
      {"\xE2\x80", Kind::Incomplete, 0},
      {"", Kind::Incomplete, 0},
      {"\xC0\xAF", Kind::Invalid, 0},          // overlong "/"
      {"\xE0\x80\xAF", Kind::Invalid, 0},      // overlong "/"
      {"\xF0\x80\x80\xAF", Kind::Invalid, 0},  // overlong "/"
      {"\xED\xA0\x80", Kind::Invalid, 0},      // a surrogate
      {"\xF4\x90\x80\x80", Kind::Invalid, 0},  // past U+10FFFF
      {"\x80", Kind::Invalid, 0},
      {"\xE2\x41\xBE", Kind::Invalid, 0},
  };
  for (const Case& c : cases) {
    const Utf8Character decoded = decodeUtf8(c.bytes);
    EXPECT_EQ(decoded.kind, c.kind) << testing::PrintToString(c.bytes);
    if (c.kind != Kind::Complete) continue;
    EXPECT_EQ(decoded.codepoint, c.codepoint);
    EXPECT_EQ(decoded.length, c.bytes.size());
    EXPECT_EQ(utf8Of(c.codepoint), c.bytes);
  }
  EXPECT_EQ(utf8Of(0xD800), "");
  EXPECT_EQ(utf8Of(0x110000), "");
  uint32_t codepoint = 0;
  EXPECT_FALSE(decodeSingleUtf8("AB", codepoint));
  EXPECT_TRUE(decodeSingleUtf8("\xE2\x94\x80", codepoint));
  EXPECT_EQ(codepoint, 0x2500u);
}

}  // namespace
