// The PC-9801's own characters in a terminal: 5Ch and 7Eh, NEC's rows 9 to 12 and row 13 shown
// as the Unicode characters of their shapes in their cells, and typed back to their bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

#include "charset/sjis.h"
#include "charset/utf8.h"
#include "console/textplane.h"
#include "frontends/terminal/cell_picture.h"
#include "frontends/terminal/screen_painter.h"
#include "frontends/terminal/terminal_input.h"
#include "tests/support/pc98_character_table.h"
#include "tests/terminal/virtual_terminal.h"

namespace {

constexpr uint32_t GETA_MARK = 0x3013;

// A display with one character at the start of row 1, shown white on black.
std::unique_ptr<DisplayState> displayOf(const std::string& sjis) {
  auto display = std::make_unique<DisplayState>();
  display->text.attrs.fill(0xE1);
  if (sjis.size() == 1) {
    display->text.chars[0] = static_cast<uint8_t>(sjis[0]);
  } else {
    const uint16_t word =
        doubleByteCharWord(static_cast<uint8_t>(sjis[0]), static_cast<uint8_t>(sjis[1]));
    display->text.chars[0] = word;
    display->text.chars[1] = word | CHAR_RIGHT_HALF;
  }
  return display;
}

uint32_t codepointOf(const std::string& utf8) {
  uint32_t codepoint = 0;
  return decodeSingleUtf8(utf8, codepoint) ? codepoint : 0;
}

TEST(Pc98Characters, ShowAsTheirShapesInTheirCells) {
  for (const ShownCharacter& c : pc98ShownCharacters()) {
    SCOPED_TRACE(c.shown);
    const auto display = displayOf(c.sjis);
    TerminalPicture picture;
    pictureDisplay(*display, BlockSet::All, picture);
    const TerminalCell& left = picture.cells[0];
    const TerminalCell& right = picture.cells[1];
    if (c.shown.empty()) {
      EXPECT_EQ(left.codepoint, GETA_MARK);
      EXPECT_EQ(left.shape, CellShape::WideLeft);
      continue;
    }
    EXPECT_EQ(left.codepoint, codepointOf(c.shown));
    if (c.sjis.size() == 1) {
      EXPECT_EQ(left.shape, CellShape::Single);
      continue;
    }
    switch (c.width) {
      case ShownWidth::Narrow:
        // A half-width character in a double-byte code's two cells, followed by a blank.
        EXPECT_EQ(left.shape, CellShape::Single);
        EXPECT_EQ(right.shape, CellShape::Single);
        EXPECT_EQ(right.codepoint, static_cast<uint32_t>(' '));
        break;
      case ShownWidth::Ambiguous:
        EXPECT_EQ(left.shape, CellShape::AmbiguousLeft);
        EXPECT_EQ(right.shape, CellShape::RightHalf);
        break;
      case ShownWidth::Wide:
        EXPECT_EQ(left.shape, CellShape::WideLeft);
        EXPECT_EQ(right.shape, CellShape::RightHalf);
        break;
    }
  }
}

// What a terminal shows for the whole table written on one row, whether it draws ambiguous
// characters one column wide or two: each character stands in the columns the text plane gives
// it.
TEST(Pc98Characters, ReachTheTerminalInTheirColumns) {
  auto display = std::make_unique<DisplayState>();
  display->text.attrs.fill(0xE1);
  int cell = 0;
  for (const ShownCharacter& c : pc98ShownCharacters()) {
    if (c.shown.empty()) continue;
    const auto one = displayOf(c.sjis);
    display->text.chars[cell] = one->text.chars[0];
    if (c.sjis.size() == 2) display->text.chars[cell + 1] = one->text.chars[1];
    cell += static_cast<int>(c.sjis.size());
  }
  ASSERT_LE(cell, TEXT_COLUMNS);
  display->text.chars[cell] = 'X';
  TerminalPicture picture;
  pictureDisplay(*display, BlockSet::NarrowOnly, picture);
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "ambiguous drawn wide" : "ambiguous drawn narrow");
    std::string expected;
    for (const ShownCharacter& c : pc98ShownCharacters()) {
      if (c.shown.empty()) continue;
      // A one-byte overline where it may be drawn wide shows the tilde of its code.
      expected += wide && c.sjis == "~" ? "~" : c.shown;
      // A double-byte code's second cell shows a blank after a character one column wide.
      const bool oneColumn =
          c.width == ShownWidth::Narrow || (c.width == ShownWidth::Ambiguous && !wide);
      if (c.sjis.size() == 2 && oneColumn) expected += ' ';
    }
    expected += 'X';
    ScreenPainter painter(ColourDepth::TrueColour,
                          wide ? AmbiguousWidth::Two : AmbiguousWidth::One);
    std::string bytes;
    painter.paint(picture, bytes);
    VirtualTerminal terminal(TEXT_ROWS, TEXT_COLUMNS,
                             wide ? AmbiguousDrawing::Wide : AmbiguousDrawing::Narrow);
    terminal.write(bytes);
    EXPECT_EQ(terminal.rowText(0).substr(0, expected.size()), expected);
    EXPECT_EQ(terminal.cell(0, cell).text, "X");
  }
}

// Typed in a UTF-8 terminal, as a character or as kitty's key code, each gives its bytes.
TEST(Pc98Characters, TypedCharactersReachTheProgramAsTheirBytes) {
  for (const TypedCharacter& c : pc98TypedCharacters()) {
    SCOPED_TRACE(c.utf8);
    uint32_t codepoint = 0;
    ASSERT_TRUE(decodeSingleUtf8(c.utf8, codepoint));
    const std::string kitty = "\x1B[" + std::to_string(codepoint) + "u";
    for (const std::string& typed : {c.utf8, kitty}) {
      TerminalInput decoder;
      decoder.feed(reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
      KeyEvent event;
      ASSERT_TRUE(decoder.next(event)) << testing::PrintToString(typed);
      EXPECT_EQ(event.key, PhysicalKey::Character);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(event.bytes), event.length), c.sjis);
      EXPECT_FALSE(decoder.next(event));
    }
  }
}

// The overline of 7Eh is East Asian ambiguous; a terminal that may draw it two columns wide
// would push the rest of the row one column on, so there its cell shows the tilde.
TEST(Pc98Characters, TheOverlineKeepsToItsColumn) {
  const auto display = displayOf("~");
  display->text.chars[1] = 'X';
  TerminalPicture picture;
  pictureDisplay(*display, BlockSet::NarrowOnly, picture);
  for (AmbiguousWidth width : {AmbiguousWidth::One, AmbiguousWidth::Two, AmbiguousWidth::Unknown}) {
    ScreenPainter painter(ColourDepth::TrueColour, width);
    std::string bytes;
    painter.paint(picture, bytes);
    VirtualTerminal terminal(
        TEXT_ROWS, TEXT_COLUMNS,
        width == AmbiguousWidth::Two ? AmbiguousDrawing::Wide : AmbiguousDrawing::Narrow);
    terminal.write(bytes);
    const std::string expected = width == AmbiguousWidth::One ? "‾X" : "~X";
    EXPECT_EQ(terminal.rowText(0).substr(0, expected.size()), expected) << static_cast<int>(width);
    EXPECT_EQ(terminal.cell(0, 1).text, "X");
  }
}

// NEC's row 13 is in CP932: every one of its 83 characters shows as itself.
TEST(Pc98Characters, RowThirteenShowsEveryCharacter) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int shown = 0;
  for (unsigned trail = 0x40; trail <= 0x9C; ++trail) {
    char in[2] = {'\x87', static_cast<char>(trail)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 2, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) continue;
    const auto display = displayOf(std::string(in, 2));
    TerminalPicture picture;
    pictureDisplay(*display, BlockSet::All, picture);
    EXPECT_EQ(picture.cells[0].codepoint, codepointOf(std::string(out, outPtr - out)))
        << std::hex << trail;
    ++shown;
  }
  iconv_close(cd);
  EXPECT_EQ(shown, 83);
}

}  // namespace
