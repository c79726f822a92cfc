// rpk render --terminal in a terminal as a user sees it: rpk on a pseudo-terminal whose terminal
// answers the editors' start-up questions as kitty, as a terminal of narrow ambiguous characters
// or not at all, and the picture that stays among the terminal's lines once rpk has ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "frontends/terminal/cell_picture.h"
#include "rpk/screens.h"
#include "tests/rpk/run_rpk.h"
#include "tests/support/files.h"
#include "tests/terminal/pty_session.h"

namespace {

namespace fs = std::filesystem;

// Room for the picture and the line after it.
constexpr int ROWS = TEXT_ROWS + 5;

const std::vector<std::string> RENDER = {"render", "MEIBO.RPK", "--terminal"};

class TerminalRender : public ::testing::Test {
 protected:
  TerminalRender() { fs::copy_file(samplePath("MEIBO.RPK"), folder_.file("MEIBO.RPK")); }

  DisplayState layout() {
    auto display = std::make_unique<DisplayState>();
    std::string error;
    EXPECT_TRUE(drawFormScreen(folder_.file("MEIBO.RPK"), "", FormScreen::Layout, *display, error))
        << error;
    return *display;
  }

  // The terminal as it was: the normal screen, the cursor shown, the settings back, and nothing
  // of ours switched on left on.
  static void expectTerminalBack(PtySession& session) {
    EXPECT_FALSE(session.terminal().altScreen());
    EXPECT_TRUE(session.terminal().cursorVisible());
    EXPECT_EQ(session.settings().c_lflag, session.settingsAtStart().c_lflag);
    EXPECT_EQ(session.settings().c_iflag, session.settingsAtStart().c_iflag);
    EXPECT_EQ(session.settings().c_oflag, session.settingsAtStart().c_oflag);
    // A picture takes no key mode.
    const std::string& out = session.output();
    EXPECT_EQ(out.find("\x1b[>1u"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[>4;1m"), std::string::npos);
    for (const auto& [on, off] :
         {std::pair{"\x1b[?7l", "\x1b[?7h"}, std::pair{"\x1b[3 q", "\x1b[0 q"}}) {
      const size_t lastOn = out.rfind(on);
      if (lastOn != std::string::npos) {
        EXPECT_GT(out.rfind(off), lastOn) << "left on: " << on + 1;
      }
    }
  }

  // The terminal's main screen from its first row shows the picture of the blocks given: each
  // cell its character in its colours, or the complementary block element in the colours the
  // other way round, as the painter may draw it.
  static void expectShowsBlocks(const VirtualTerminal& terminal, const DisplayState& display,
                                BlockSet blocks) {
    TerminalPicture picture;
    pictureDisplay(display, blocks, picture);
    for (int row = 0; row < TEXT_ROWS; ++row) {
      for (int column = 0; column < TEXT_COLUMNS; ++column) {
        const TerminalCell& cell = picture.cells[row * TEXT_COLUMNS + column];
        if (cell.shape == CellShape::RightHalf) continue;
        const ShownCell seen = terminal.cell(row, column);
        const uint32_t shown = utf8Codepoint(seen.text);
        // The scan lines, which kitty and most terminals take from a fallback font, dashed.
        const bool scanLine = shown >= 0x23BA && shown <= 0x23BD;
        if (blocks == BlockSet::All && scanLine)
          FAIL() << "a scan line at " << row << "," << column;
        const bool same = shown == cell.codepoint && seen.background == cell.background &&
                          (cell.codepoint == ' ' || seen.foreground == cell.foreground);
        const bool complement =
            complementBlock(cell.codepoint) != 0 && shown == complementBlock(cell.codepoint) &&
            seen.foreground == cell.background && seen.background == cell.foreground;
        ASSERT_TRUE(same || complement) << row << "," << column << ": " << seen.text;
      }
    }
    // The cursor stands at the start of the line after the picture, for the shell's prompt.
    EXPECT_EQ(terminal.cursorRow(), TEXT_ROWS);
    EXPECT_EQ(terminal.cursorColumn(), 0);
  }

  static uint32_t utf8Codepoint(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (text.empty()) return 0;
    if (bytes[0] < 0x80) return bytes[0];
    const int length = bytes[0] >= 0xF0 ? 4 : bytes[0] >= 0xE0 ? 3 : 2;
    uint32_t codepoint = bytes[0] & (0x7F >> length);
    for (int i = 1; i < length && i < static_cast<int>(text.size()); ++i) {
      codepoint = (codepoint << 6) | (bytes[i] & 0x3F);
    }
    return codepoint;
  }

  TemporaryFolder folder_{"rpk-terminal-render"};
};

// The picture the terminal's answers (or RPK_GRAPHICS) call for, drawn once the terminal is back
// on its normal screen, where it stays.
TEST_F(TerminalRender, ThePictureIsTheOneTheEditorsShowInThatTerminal) {
  const TerminalKind kitty{KeyQueries::Kitty, true, true};
  TerminalKind unsaid = kitty;
  unsaid.deviceAttributes = false;
  struct Case {
    const char* name;
    const char* graphics;
    TerminalKind kind;
    const char* picture;  // what starts a picture in pixels, or nullptr for blocks
  };
  const Case cases[] = {
      {"kitty", "", kitty, "\x1b_Ga=T,"},
      {"kitty, blocks asked for", "blocks", kitty, nullptr},
      {"kitty, sixel asked for", "sixel", kitty, nullptr},
      {"sixel asked for where the terminal does not say", "sixel", unsaid, "\x1bP0;1;0q"},
      {"narrow ambiguous characters", "", TerminalKind{}, nullptr},
  };
  const DisplayState display = layout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(RPK_BINARY, folder_.path(), {{"RPK_GRAPHICS", c.graphics}}, ROWS,
                       TEXT_COLUMNS, false, c.kind, RENDER);
    ASSERT_EQ(session.waitForExit(), 0);
    expectTerminalBack(session);
    const std::string& out = session.output();
    // The questions were asked on the alternate screen; the picture came after it was left.
    const size_t left = out.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos);
    ASSERT_LT(out.find("\x1b[6n"), left);
    if (!c.picture) {
      EXPECT_EQ(out.find("\x1b_Ga=T"), std::string::npos);
      EXPECT_EQ(out.find("\x1bP0;1;0q"), std::string::npos);
      expectShowsBlocks(session.terminal(), display, BlockSet::All);
      continue;
    }
    const size_t picture = out.find(c.picture, left);
    ASSERT_NE(picture, std::string::npos);
    // The whole screen in the terminal's cells of 8 x 16 pixels, kept: nothing deletes it.
    if (c.picture[1] == '_') {
      EXPECT_NE(out.find(",s=640,v=400,", picture), std::string::npos);
    }
    EXPECT_EQ(out.find("\x1b_Ga=d", picture), std::string::npos);
    EXPECT_EQ(session.terminal().cursorRow(), TEXT_ROWS);
    EXPECT_EQ(session.terminal().cursorColumn(), 0);
  }
}

// A terminal that answers nothing holds the picture back no longer than the editors' bound, and
// gets the blocks that are right whatever width it gives the ambiguous characters.
TEST_F(TerminalRender, ASilentTerminalGetsBlocksWithinTheBound) {
  const auto start = std::chrono::steady_clock::now();
  PtySession session(RPK_BINARY, folder_.path(), {}, ROWS, TEXT_COLUMNS, false, {}, RENDER);
  session.holdAnswers();
  ASSERT_EQ(session.waitForExit(), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  expectTerminalBack(session);
  expectShowsBlocks(session.terminal(), layout(), BlockSet::NarrowOnly);
}

// Ctrl+C while the answers are awaited ends rpk as it would in a shell, the terminal put back and
// no picture drawn.
TEST_F(TerminalRender, CtrlCWhileWaitingPutsTheTerminalBack) {
  PtySession session(RPK_BINARY, folder_.path(), {}, ROWS, TEXT_COLUMNS, false, {}, RENDER);
  session.holdAnswers();
  ASSERT_TRUE(session.waitFor([](const VirtualTerminal& t) { return t.altScreen(); }));
  session.send("\x03");
  EXPECT_EQ(session.waitForExit(), 128 + SIGINT);
  expectTerminalBack(session);
  EXPECT_EQ(session.terminal().rowText(0).find_first_not_of(' '), std::string::npos);
}

// A name that RPK_GRAPHICS does not know is refused as the editors refuse it.
TEST_F(TerminalRender, AnUnknownGraphicsSettingIsRefused) {
  PtySession session(RPK_BINARY, folder_.path(), {{"RPK_GRAPHICS", "kity"}}, ROWS, TEXT_COLUMNS,
                     false, {}, RENDER);
  EXPECT_EQ(session.waitForExit(), 2);
  EXPECT_NE(session.output().find("rpk render: RPK_GRAPHICS must be \"auto\", \"kitty\", "
                                  "\"sixel\" or \"blocks\", not \"kity\""),
            std::string::npos)
      << session.output();
  EXPECT_FALSE(session.terminal().altScreen());
}

// Into a pipe nothing is asked: the text is what it always was, lines of the narrow blocks.
TEST_F(TerminalRender, APipeIsAskedNothing) {
  setenv("COLORTERM", "truecolor", 1);
  RpkRun run = runRpk(RENDER, folder_.path());
  unsetenv("COLORTERM");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(run.out.find("\x1b[c"), std::string::npos);
  VirtualTerminal terminal(ROWS, TEXT_COLUMNS);
  std::string shown;
  for (char c : run.out) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  terminal.write(shown);
  expectShowsBlocks(terminal, layout(), BlockSet::NarrowOnly);
}

}  // namespace
