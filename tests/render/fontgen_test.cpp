// The font generator run on a small font file with broken lines: the good glyphs arrive where
// the character words lead, every broken one leaves the missing box, and an unreadable font
// gives a clear failure and no output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string glyphLiteral(const std::vector<int>& rows) {
  std::string out = "{";
  char hex[8];
  for (size_t i = 0; i < rows.size(); ++i) {
    std::snprintf(hex, sizeof hex, i ? ",0x%02X" : "0x%02X", rows[i]);
    out += hex;
  }
  return out + "}";
}

const std::string MISSING_ONE = glyphLiteral({0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42,
                                              0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00});
const std::string MISSING_DOUBLE = glyphLiteral({0x00, 0x7F, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
                                                 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x7F, 0x00}) +
                                   "," +
                                   glyphLiteral({0x00, 0xFE, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02,
                                                 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0xFE, 0x00});

class FontGenerator : public ::testing::Test {
 protected:
  FontGenerator() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fontgen-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  ~FontGenerator() override { std::filesystem::remove_all(folder_); }

  int run(const std::string& font, const std::string& output) {
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + RPK_FONTGEN + "' '" +
                                font + "' '" + output + "' >/dev/null 2>&1";
    return std::system(command.c_str());
  }

  // The generated initializer lines of one table, one glyph (or pair of halves) a line.
  static std::vector<std::string> tableLines(const std::string& path, const std::string& start) {
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> lines;
    bool inside = false;
    while (std::getline(in, line)) {
      if (line.rfind(start, 0) == 0) {
        inside = true;
      } else if (inside && line == "};") {
        break;
      } else if (inside) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  std::string folder_;
};

TEST_F(FontGenerator, BrokenLinesLeaveTheMissingGlyph) {
  const std::string output = folder_ + "/glyphs.cpp";
  ASSERT_EQ(run(RPK_FONTGEN_FIXTURES "/malformed.hex", output), 0);

  const auto oneByte = tableLines(output, "const CellGlyph oneByteGlyphs[256]");
  ASSERT_EQ(oneByte.size(), 256u);
  EXPECT_EQ(oneByte['A'], glyphLiteral({0x00, 0x00, 0x00, 0x00, 0x18, 0x3C, 0x66, 0xC3, 0xC3, 0xFF,
                                        0xC3, 0xC3, 0xC3, 0xC3, 0x00, 0x00}) +
                              ",");
  EXPECT_EQ(oneByte['B'], MISSING_ONE + ",") << "too short";
  EXPECT_EQ(oneByte['C'], MISSING_ONE + ",") << "not hex";
  EXPECT_EQ(oneByte['D'], MISSING_ONE + ",") << "too wide for its cell";
  EXPECT_EQ(oneByte[0], glyphLiteral(std::vector<int>(16, 0)) + ",") << "word 0 is blank";

  const auto doubleWidth = tableLines(output, "const CellGlyph doubleWidthGlyphs");
  ASSERT_EQ(doubleWidth.size(), 128u * 128u);
  // あ is JIS 2422h: row byte 04h, cell 22h.
  const std::vector<int> topRows{0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 1, 1, 1, 1, 1, 1, 1, 1};
  const std::vector<int> rightRows{0,    0,    0,    0,    0xFE, 0xFE, 0xFE, 0xFE,
                                   0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  EXPECT_EQ(doubleWidth[0x04 << 7 | 0x22],
            "{" + glyphLiteral(topRows) + "," + glyphLiteral(rightRows) + "},");
  // い (2424h) was one digit short.
  EXPECT_EQ(doubleWidth[0x04 << 7 | 0x24], "{" + MISSING_DOUBLE + "},");
  EXPECT_EQ(doubleWidth[0], "{" + MISSING_DOUBLE + "},");
}

TEST_F(FontGenerator, UnreadableFontFailsAndWritesNothing) {
  const std::string output = folder_ + "/glyphs.cpp";
  EXPECT_NE(run(folder_ + "/no-such-font.hex", output), 0);
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_NE(run(RPK_FONTGEN_FIXTURES "/malformed.hex", folder_ + "/no-such-folder/glyphs.cpp"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

}  // namespace
