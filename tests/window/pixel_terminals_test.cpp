// Both programs in real terminals that draw pictures, on a private Xvfb desktop: xterm as a
// VT340 and mlterm (sixel), and kitty (its graphics protocol, with software OpenGL). Each screen of
// the typical road is compared pixel by pixel with the renderer's picture of the same moment (the
// same keys replayed in this process), each 8 x 16 cell mapped onto the terminal's cell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <thread>

#include "defedit/defedit.h"
#include "frontends/terminal/pixel_picture.h"
#include "layedit/layedit.h"
#include "render/png_file.h"
#include "tests/window/desktop.h"
#include "tests/window/replay.h"
#include "tests/window/terminal_commands.h"

namespace {

namespace fs = std::filesystem;

// The columns of "SHIFT+RETURN = F10".
constexpr int HINT_COLUMNS = 18;

// A terminal of a size in cells, whose own background is background.
struct Emulator {
  const char* name;
  int columns;
  int rows;
  uint8_t background[3];
  // It sends the same for Return and Shift+Return: the hint "SHIFT+RETURN = F10" stands below
  // the screen.
  bool hint;
  // The command line that runs program in the terminal, its window titled title.
  std::vector<std::string> (*command)(const Emulator& emulator, const std::string& program,
                                      const std::string& title);
  std::string size() const { return std::to_string(columns) + "x" + std::to_string(rows); }
};

// The test list shows the terminal's name and size, not the bytes of the struct.
void PrintTo(const Emulator& emulator, std::ostream* out) {
  *out << emulator.name << " " << emulator.size();
}

std::vector<std::string> xtermCommand(const Emulator& emulator, const std::string& program,
                                      const std::string& title) {
  return xtermCommandLine(title, emulator.columns, emulator.rows,
                          {"-ti", "vt340", "-fn", UNIFONT_XTERM_FONT}, {program});
}

std::vector<std::string> kittyCommand(const Emulator& emulator, const std::string& program,
                                      const std::string& title) {
  return kittyCommandLine(title, emulator.columns, emulator.rows, {}, program);
}

// Each terminal just as large as the screen and larger, where the screen stands centred. xterm
// draws no sixel band that starts below the top of its last row (and a picture drawn at the
// cursor that reaches the last row scrolls the screen): the last ten pixel rows of a 16-pixel
// row 25 are out of its reach, so it needs a row to spare.
std::vector<std::string> mltermCommand(const Emulator& emulator, const std::string& program,
                                       const std::string& title) {
  return mltermCommandLine(title, emulator.columns, emulator.rows, program);
}

const Emulator EMULATORS[] = {
    {"xterm", 80, 26, {255, 255, 255}, false, xtermCommand},
    {"xterm", 100, 30, {255, 255, 255}, false, xtermCommand},
    {"kitty", 80, 25, {0, 0, 0}, false, kittyCommand},
    {"kitty", 100, 30, {0, 0, 0}, false, kittyCommand},
    // mlterm (3.9) had kept each picture as the cells it covers, showing its background where
    // the picture gave no pixels: a picture drawn from the corner wiped the screen.
    {"mlterm", 80, 26, {255, 255, 255}, true, mltermCommand},
};

class PixelTerminal : public ::testing::TestWithParam<Emulator> {
 protected:
  void start(const char* program, const char* title, MainFlow flow) {
    ASSERT_TRUE(desktop_.ready()) << desktop_.failure();
    flow_ = flow;
    std::map<std::string, std::string> env = windowEnvironment(desktop_.name());
    env["RPK_DISPLAY"] = "terminal";
    // kitty draws with OpenGL: mesa's software renderer serves where there is no GPU.
    env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    env["HOME"] = home_.path();
    fs::create_directory(fs::path(home_.path()) / ".mlterm");
    writeFile(home_.file(".mlterm/aafont"),
              "DEFAULT = Unifont\nISO10646_UCS4_1 = Unifont\nISO10646_UCS4_1_BIWIDTH = Unifont\n");
    terminal_ = std::make_unique<ChildProcess>(GetParam().command(GetParam(), program, title), env,
                                               folder_.path(), output_.file(title));
    window_ = desktop_.findWindow(title);
    if (window_ == 0 && std::string(GetParam().name) == "kitty") {
      GTEST_SKIP() << "kitty did not start (no OpenGL here?): " << terminal_->standardError();
    }
    ASSERT_NE(window_, 0u) << GetParam().name << " did not start: " << terminal_->standardError();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(desktop_.windowSize(window_, width, height));
    // The cells fill the window but for a border of a few pixels (xterm's) on each side.
    cell_ = PixelCellSize{width / GetParam().columns, height / GetParam().rows};
    border_ = (width - GetParam().columns * cell_.width) / 2;
    ASSERT_TRUE(desktop_.focus(window_)) << desktop_.failure();
  }

  void addSample(const char* name) {
    for (const TemporaryFolder* folder : {&folder_, &replayFolder_}) {
      fs::copy_file(fs::path(RPK_SAMPLES) / name, fs::path(folder->path()) / name);
    }
  }

  // Whether every pixel of the shot outside the picture at (x0, y0), and outside the hint's
  // cells below it where the terminal shows the hint, is the terminal's own background; where
  // not, says where in difference.
  bool marginIsBackground(const Image& shot, int x0, int y0, int width, int height,
                          std::string& difference) const {
    const uint8_t* background = GetParam().background;
    const int hintWidth = GetParam().hint ? HINT_COLUMNS * cell_.width : 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        if (x >= x0 && x < x0 + width && y >= y0 && y < y0 + height) continue;
        if (x >= x0 && x < x0 + hintWidth && y >= y0 + height && y < y0 + height + cell_.height)
          continue;
        if (std::memcmp(shot.at(x, y), background, 3) != 0) {
          difference = "the margin at pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") is not the terminal's background";
          return false;
        }
      }
    }
    return true;
  }

  // Waits until the terminal shows the flow's screen after the keys of script, in either blink
  // phase, exactly, scaled onto the terminal's cells, centred in the terminal on a margin of the
  // terminal's own background. With RPK_KEEP_SCREENS naming a folder, the screen as the terminal
  // showed it is written there as pixels-<terminal>-<picture>.png (the README's pictures of the
  // pixel mode are these, taken in the smallest terminals).
  void expectScreen(ScriptedFrontend script, const char* moment, const char* picture = nullptr) {
    TemporaryFolder scratch;
    for (const auto& entry : fs::directory_iterator(replayFolder_.path()))
      fs::copy_file(entry.path(), fs::path(scratch.path()) / entry.path().filename());
    const ComposedPair pictures = replay(flow_, script, scratch.path());
    const CellRect whole{0, 0, TEXT_ROWS, TEXT_COLUMNS};
    std::vector<uint8_t> on;
    std::vector<uint8_t> off;
    scaleCells(pictures.on.data(), whole, cell_, on);
    scaleCells(pictures.off.data(), whole, cell_, off);
    const int width = TEXT_COLUMNS * cell_.width;
    const int height = TEXT_ROWS * cell_.height;
    Image shot;
    std::string difference = "the composed screen is not at the centred cell";
    for (int tries = 0; tries < 100; ++tries) {
      shot = desktop_.screenshot(window_);
      // The screen's top left cell in the terminal of the size the window now has.
      const int columns = (shot.width - 2 * border_) / cell_.width;
      const int rows = (shot.height - 2 * border_) / cell_.height;
      const int x0 = border_ + (columns - TEXT_COLUMNS) / 2 * cell_.width;
      const int y0 = border_ + (rows - TEXT_ROWS) / 2 * cell_.height;
      if ((shot.showsAt(on, width, height, x0, y0) || shot.showsAt(off, width, height, x0, y0)) &&
          marginIsBackground(shot, x0, y0, width, height, difference)) {
        keepScreen(shot, x0, y0, width, height, picture);
        return;
      }
      std::this_thread::sleep_for(Milliseconds(100));
    }
    ADD_FAILURE() << GetParam().name << " " << GetParam().size() << ", " << moment
                  << ": the terminal never showed the composed screen (" << difference << ")\n"
                  << keep(shot, on, moment);
  }

  void keepScreen(const Image& shot, int x0, int y0, int width, int height, const char* picture) {
    const char* folder = std::getenv("RPK_KEEP_SCREENS");
    if (picture == nullptr || folder == nullptr || *folder == '\0') return;
    if (GetParam().columns != TEXT_COLUMNS || GetParam().rows > TEXT_ROWS + 1) return;
    std::vector<uint8_t> screen(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
      std::memcpy(&screen[static_cast<size_t>(y) * width * 3], shot.at(x0, y0 + y),
                  static_cast<size_t>(width) * 3);
    }
    const fs::path file =
        fs::path(folder) / ("pixels-" + std::string(GetParam().name) + "-" + picture + ".png");
    EXPECT_TRUE(writePng(file.c_str(), screen.data(), width, height)) << file;
  }

  // Writes the terminal's shot and the picture expected in it as PNG files in the current
  // folder, named for the running test and moment, and says where they are.
  std::string keep(const Image& shot, const std::vector<uint8_t>& expected, const char* moment) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = std::string(test->name()) + "-" + moment;
    for (char& c : stem) {
      if (c == '/' || c == ' ' || c == ',') c = '-';
    }
    if (shot.width == 0) return "(no screenshot could be taken)";
    if (!writePng((stem + "-terminal.png").c_str(), shot.rgb.data(), shot.width, shot.height) ||
        !writePng((stem + "-expected.png").c_str(), expected.data(), TEXT_COLUMNS * cell_.width,
                  TEXT_ROWS * cell_.height)) {
      return "(the pictures could not be kept)";
    }
    return "kept as " + (fs::current_path() / stem).string() + "-{terminal,expected}.png";
  }

  bool keys(const std::vector<std::string>& names) {
    const bool sent = desktop_.keys(window_, names);
    EXPECT_TRUE(sent) << desktop_.failure();
    return sent;
  }

  Desktop desktop_{1400, 900};
  TemporaryFolder folder_;
  TemporaryFolder replayFolder_;
  TemporaryFolder output_;
  TemporaryFolder home_;
  std::unique_ptr<ChildProcess> terminal_;
  MainFlow flow_ = nullptr;
  unsigned long window_ = 0;
  PixelCellSize cell_;
  int border_ = 0;
};

TEST_P(PixelTerminal, DefeditsPromptAndFieldTableLookLikeTheWindow) {
  addSample("MEIBO.RPK");
  addSample("MEIBO.rpb");
  start(RPK_DEFEDIT, "defedit-pixels", defeditMain);
  if (IsSkipped()) return;
  ScriptedFrontend keys;
  expectScreen(keys, "file prompt", "defedit-prompt");
  keys.typeBytes("MEIBO").press(PhysicalKey::Return);
  ASSERT_TRUE(this->keys({"M", "E", "I", "B", "O", "Return"}));
  expectScreen(keys, "field table", "defedit-fields");
  // Ctrl+L and a larger terminal draw the whole screen again, centred on the same margin.
  ASSERT_TRUE(this->keys({"ctrl+l"}));
  expectScreen(keys, "field table after Ctrl+L");
  ASSERT_TRUE(desktop_.resize(window_, 2 * border_ + (GetParam().columns + 12) * cell_.width,
                              2 * border_ + (GetParam().rows + 4) * cell_.height))
      << desktop_.failure();
  expectScreen(keys, "field table in a larger terminal");
  keys.press(PhysicalKey::Down, 3);
  ASSERT_TRUE(this->keys({"Down", "Down", "Down"}));
  expectScreen(keys, "field table, three down");
  ASSERT_TRUE(this->keys({"Escape"}));
  EXPECT_EQ(desktop_.terminalEnd(*terminal_, window_), std::optional<int>(0));
}

TEST_P(PixelTerminal, LayeditsListLayoutAndMoveModeLookLikeTheWindow) {
  addSample("MEIBO.RPK");
  start(RPK_LAYEDIT, "layedit-pixels", layeditMain);
  if (IsSkipped()) return;
  ScriptedFrontend keys;
  expectScreen(keys, "file list", "layedit-files");
  keys.press(PhysicalKey::Return);
  ASSERT_TRUE(this->keys({"Return"}));
  expectScreen(keys, "layout screen", "layedit-layout");
  keys.press(PhysicalKey::Down, 2).press(PhysicalKey::Return);
  ASSERT_TRUE(this->keys({"Down", "Down", "Return"}));
  // Move mode drops a key typed while it redraws the screen, as the machine did: on a loaded
  // machine a key sent at typing speed can come in the middle of the redraw, so each arrow key
  // waits for the screen of the one before.
  for (int step = 0; step < 6; ++step) {
    expectScreen(keys, "a field on its way in move mode");
    keys.press(PhysicalKey::Down);
    ASSERT_TRUE(this->keys({"Down"}));
  }
  expectScreen(keys, "a field in move mode", "layedit-move");
  ASSERT_TRUE(this->keys({"Escape", "Escape"}));
  EXPECT_EQ(desktop_.terminalEnd(*terminal_, window_), std::optional<int>(0));
}

// rpk render --terminal, run from a shell in the terminal, leaves layedit's layout screen in the
// terminal's lines from the top, exactly, where there is a row for the line after it (in a
// terminal of 25 rows it draws blocks); the shell goes on below it.
TEST_P(PixelTerminal, RpkRenderLeavesTheScreenInTheTerminalsLines) {
  if (GetParam().rows <= TEXT_ROWS) GTEST_SKIP() << "no row below the picture: blocks";
  fs::copy_file(fs::path(RPK_SAMPLES) / "MEIBO.RPK", fs::path(folder_.path()) / "MEIBO.RPK");
  // The terminal is given a moment to settle after its start, as it has before a user types.
  const std::string script = folder_.file("render.sh");
  writeFile(script, "#!/bin/sh\nsleep 1\n" RPK_BINARY
                    " render MEIBO.RPK --terminal || exit 1\nread reply\n");
  fs::permissions(script, fs::perms::owner_all);
  start(script.c_str(), "rpk-render", layeditMain);
  if (IsSkipped()) return;
  ScriptedFrontend keys;
  keys.press(PhysicalKey::Return);
  TemporaryFolder scratch;
  fs::copy_file(fs::path(RPK_SAMPLES) / "MEIBO.RPK", fs::path(scratch.path()) / "MEIBO.RPK");
  const ComposedPair pictures = replay(layeditMain, keys, scratch.path());
  std::vector<uint8_t> on;
  scaleCells(pictures.on.data(), CellRect{0, 0, TEXT_ROWS, TEXT_COLUMNS}, cell_, on);
  const int width = TEXT_COLUMNS * cell_.width;
  const int height = TEXT_ROWS * cell_.height;
  Image shot;
  bool shown = false;
  for (int tries = 0; tries < 100 && !shown; ++tries) {
    std::this_thread::sleep_for(Milliseconds(100));
    shot = desktop_.screenshot(window_);
    shown = shot.showsAt(on, width, height, border_, border_);
  }
  EXPECT_TRUE(shown) << GetParam().name << " " << GetParam().size()
                     << ": the terminal never showed the picture at its top\n"
                     << keep(shot, on, "rpk render");
  ASSERT_TRUE(this->keys({"Return"}));
  EXPECT_EQ(desktop_.terminalEnd(*terminal_, window_), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Terminals, PixelTerminal, ::testing::ValuesIn(EMULATORS),
                         [](const ::testing::TestParamInfo<Emulator>& info) {
                           return std::string(info.param.name) + "_" + info.param.size();
                         });

}  // namespace
