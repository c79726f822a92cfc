// Text shown in a terminal line: what a terminal would act on is shown as \xNN, the rest passes.
#include <gtest/gtest.h>

#include <string>

#include "charset/utf8.h"

TEST(TerminalText, BytesATerminalWouldActOnAreShown) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"MEIBO.RPK", "MEIBO.RPK"},
      // A title, a cleared screen and a bell in another user's name.
      {"\x1b]2;PWNED\a\x1b[2J.RPK", "\\x1B]2;PWNED\\x07\\x1B[2J.RPK"},
      {"a\nb\rc\td\x7F", "a\\x0Ab\\x0Dc\\x09d\\x7F"},
      // The C1 controls in UTF-8: CSI (U+009B) and the string terminator (U+009C).
      {"\xC2\x9B"
       "2J\xC2\x9C",
       "\\xC2\\x9B2J\\xC2\\x9C"},
      // Other characters of two bytes and more, and bytes that are no UTF-8, pass as they are.
      {"\xC2\xA0\xC3\xA9 顧客.rpk", "\xC2\xA0\xC3\xA9 顧客.rpk"},
      {"\x8C\xDA\x8B\x71.RPK \x9B", "\x8C\xDA\x8B\x71.RPK \x9B"},
      {"trail \xC2", "trail \xC2"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapedForTerminal(c.text), c.shown) << c.shown;
}
