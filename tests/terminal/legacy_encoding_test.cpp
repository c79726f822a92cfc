// The Japanese codes of a terminal not in UTF-8: each cell keeps its width, and typed bytes
// come back as UTF-8 however the reads cut them.
#include "frontends/terminal/legacy_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LegacyEncoding, OnlyTheJapaneseCodesAreTaken) {
  for (const char* name : {"SHIFT_JIS", "Shift_JIS", "CP932", "SJIS", "EUC-JP", "eucJP"}) {
    EXPECT_NE(LegacyEncoding::ofCodeset(name), nullptr) << name;
  }
  for (const char* name : {"ISO-8859-1", "ANSI_X3.4-1968", "UTF-8", "EUC-KR", "GB18030", ""}) {
    EXPECT_EQ(LegacyEncoding::ofCodeset(name), nullptr) << name;
  }
}

TEST(LegacyEncoding, EveryCellKeepsItsWidth) {
  struct Case {
    const char* what;
    uint32_t codepoint;
    bool wide;
    const char* shiftJis;
    const char* eucJp;
  };
  const Case cases[] = {
      {"ASCII", 'A', false, "A", "A"},
      {"a kanji whose second byte is 5Ch", 0x8868, true, "\x95\x5C", "\xC9\xBD"},
      {"a half-width katakana", 0xFF71, false, "\xB1", "\x8E\xB1"},
      {"a JIS box piece in a wide cell", 0x2500, true, "\x84\x9F", "\xA8\xA1"},
      {"the same piece in a narrow cell", 0x2500, false, "-", "-"},
      {"a double box piece the JIS rows lack", 0x2554, true, "\x84\xA9", "\xA8\xAB"},
      {"the upper half block", 0x2580, false, "#", "#"},
      {"a lower-left quadrant", 0x2596, false, ".", "."},
      {"the right half block", 0x2590, false, "|", "|"},
      {"a Latin letter neither code has", 0xE9, false, "?", "?"},
      {"a control character", 0x1B, false, "?", "?"},
      {"a wide character neither code has", 0x1F600, true, "? ", "? "},
  };
  const auto shiftJis = LegacyEncoding::ofCodeset("SHIFT_JIS");
  const auto eucJp = LegacyEncoding::ofCodeset("EUC-JP");
  ASSERT_TRUE(shiftJis && eucJp);
  for (const Case& c : cases) {
    std::string out;
    shiftJis->appendCharacter(c.codepoint, c.wide, out);
    EXPECT_EQ(out, c.shiftJis) << c.what;
    out.clear();
    eucJp->appendCharacter(c.codepoint, c.wide, out);
    EXPECT_EQ(out, c.eucJp) << c.what;
  }
}

TEST(LegacyEncoding, TypedBytesComeBackAsUtf8AcrossReads) {
  const auto shiftJis = LegacyEncoding::ofCodeset("SHIFT_JIS");
  ASSERT_TRUE(shiftJis);
  std::string utf8;
  // 表 cut after its lead byte, then an arrow key's sequence and a half-width katakana.
  const uint8_t first[] = {'a', 0x95};
  shiftJis->decode(first, sizeof first, utf8);
  EXPECT_EQ(utf8, "a");
  const uint8_t second[] = {0x5C, 0x1B, '[', 'A', 0xB1};
  shiftJis->decode(second, sizeof second, utf8);
  EXPECT_EQ(utf8, "a表\x1b[Aｱ");
  // A byte that starts no character is dropped; what follows still comes.
  utf8.clear();
  const uint8_t stray[] = {0xFD, 'b'};
  shiftJis->decode(stray, sizeof stray, utf8);
  EXPECT_EQ(utf8, "b");
}

}  // namespace
