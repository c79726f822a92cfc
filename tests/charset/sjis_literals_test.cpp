// rpk_sjis_literals on small sources: which characters become Shift_JIS escapes, what passes
// through untouched, and which sources it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/files.h"

namespace {

struct Copy {
  int status;
  std::string text;  // the copy without its #line directive
};

Copy convert(const std::string& source) {
  TemporaryFolder folder("sjis-literals");
  writeFile(folder.file("in.cpp"), source);
  const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + RPK_SJIS_LITERALS +
                              "' '" + folder.file("in.cpp") + "' '" + folder.file("out.cpp") +
                              "' 2>'" + folder.file("errors") + "'";
  const int status = std::system(command.c_str());
  if (status != 0) return {status, readFile(folder.file("errors"))};
  const std::string copy = readFile(folder.file("out.cpp"));
  const std::string line = "#line 1 \"" + folder.file("in.cpp") + "\"\n";
  EXPECT_EQ(copy.substr(0, line.size()), line);
  return {0, copy.substr(line.size())};
}

TEST(SjisLiterals, TextInOrdinaryLiteralsBecomesShiftJisEscapes) {
  const struct {
    const char* what;
    const char* source;
    const char* copy;
  } cases[] = {
      {"a string", "f(\"あ\");\n", "f(\"\\202\\240\");\n"},
      // Three octal digits at most: the digit after the escape stays a digit.
      {"a digit after a character", "\"あ1A\"", "\"\\202\\2401A\""},
      {"the ideographic space", "\"　\"", "\"\\201\\100\""},
      {"half-width katakana take one byte", "\"ｱ\"", "\"\\261\""},
      {"escapes stay as they are", "\"\\\"あ\\\\\" '\\''", "\"\\\"\\202\\240\\\\\" '\\''"},
      {"a character literal", "'あ'", "'\\202\\240'"},
      {"ASCII passes through", "int x = 1'000; // it's \"fine\"\n", nullptr},
      {"comments keep their UTF-8", "// \"あ\n/* 'あ\" */ \"い\"",
       "// \"あ\n/* 'あ\" */ \"\\202\\242\""},
      {"prefixed literals say their own encoding", "u8\"あ\" L\"あ\" u8R\"x(あ)x\"", nullptr},
      {"a digit separator is no quote", "0xFF'FF; \"あ\"", "0xFF'FF; \"\\202\\240\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Copy copy = convert(c.source);
    ASSERT_EQ(copy.status, 0) << copy.text;
    EXPECT_EQ(copy.text, c.copy ? c.copy : c.source);
  }
}

TEST(SjisLiterals, ASourceThatCannotBeConvertedStopsTheBuildWithItsPlace) {
  const struct {
    const char* what;
    const char* source;
    const char* error;
  } cases[] = {
      {"a character Shift_JIS lacks", "\n\n\"café\"", "in.cpp:3: \"é\" has no Shift_JIS form"},
      {"bytes that are no UTF-8", "\"\x82\xa0\"", "in.cpp:1: a literal holds bytes no UTF-8"},
      {"text in a raw literal", "R\"(あ)\"", "a raw literal holds characters beyond ASCII"},
      {"a literal cut by the line end", "\"あ\n\"", "a literal runs on past the end of its line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Copy copy = convert(c.source);
    EXPECT_NE(copy.status, 0);
    EXPECT_NE(copy.text.find(c.error), std::string::npos) << copy.text;
  }
}

}  // namespace
