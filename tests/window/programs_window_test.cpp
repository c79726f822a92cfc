// Both programs in real windows on a private Xvfb desktop, typed at with xdotool: each screen
// against the renderer's picture of the same moment (the same keys replayed in this process)
// and against what the screens are known to hold.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "defedit/defedit.h"
#include "layedit/layedit.h"
#include "tests/window/desktop.h"
#include "tests/window/replay.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t BLACK[3] = {0, 0, 0};
constexpr uint8_t WHITE[3] = {255, 255, 255};
constexpr uint8_t GREEN[3] = {0, 255, 0};
constexpr uint8_t CYAN[3] = {0, 255, 255};
constexpr uint8_t BLUE[3] = {0, 0, 255};

class ProgramWindow : public ::testing::Test {
 protected:
  // Starts the program in its folder on the desktop and waits for its window.
  void start(const char* program, const char* title, MainFlow flow) {
    ASSERT_TRUE(desktop_.ready()) << desktop_.failure();
    flow_ = flow;
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{program},
                                              windowEnvironment(desktop_.name()), folder_.path(),
                                              output_.file(title));
    window_ = desktop_.findWindow(title);
    ASSERT_NE(window_, 0u) << "no window appeared; the program said: " << program_->standardError();
    ASSERT_TRUE(desktop_.windowSize(window_, width_, height_));
    scale_ = width_ / SCREEN_WIDTH;
    ASSERT_TRUE(desktop_.focus(window_)) << desktop_.failure();
  }

  // Copies a file of the sample forms into both the program's folder and the replay's.
  void addSample(const char* name) {
    for (const TemporaryFolder* folder : {&folder_, &replayFolder_}) {
      fs::copy_file(fs::path(RPK_SAMPLES) / name, fs::path(folder->path()) / name);
    }
  }

  // Waits until the window shows what the flow shows after the keys of script, in either blink
  // phase. Returns the phase seen (0 on, 1 off), or -1.
  int expectScreen(ScriptedFrontend script, const char* moment) {
    TemporaryFolder scratch;
    for (const auto& entry : fs::directory_iterator(replayFolder_.path()))
      fs::copy_file(entry.path(), fs::path(scratch.path()) / entry.path().filename());
    ComposedPair pictures = replay(flow_, script, scratch.path());
    std::string difference;
    int shown = desktop_.waitForPicture(window_, pictures.both(), difference);
    EXPECT_GE(shown, 0) << moment << ": the window never showed the composed screen: " << difference
                        << "\n"
                        << keepPictures(desktop_.screenshot(window_), pictures.on);
    return shown;
  }

  // The colour of picture pixel (x, y) in the window: every window pixel of its square.
  ::testing::AssertionResult pictureColour(const Image& shot, int x, int y, const uint8_t* rgb) {
    int left = (width_ - SCREEN_WIDTH * scale_) / 2, top = (height_ - SCREEN_HEIGHT * scale_) / 2;
    for (int dy = 0; dy < scale_; ++dy) {
      for (int dx = 0; dx < scale_; ++dx) {
        const uint8_t* p = shot.at(left + x * scale_ + dx, top + y * scale_ + dy);
        if (p[0] != rgb[0] || p[1] != rgb[1] || p[2] != rgb[2]) {
          char text[120];
          std::snprintf(text, sizeof text,
                        "picture pixel (%d, %d) is %02X%02X%02X, not %02X%02X%02X", x, y, p[0],
                        p[1], p[2], rgb[0], rgb[1], rgb[2]);
          return ::testing::AssertionFailure() << text;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Waits for the blink phase, 0 for the cursor shown and 1 for it hidden, and takes a shot.
  Image shotInPhase(ScriptedFrontend script, int phase) {
    TemporaryFolder scratch;
    ComposedPair pictures = replay(flow_, script, scratch.path());
    std::string difference;
    Image shot;
    desktop_.waitForPicture(window_, {phase == 0 ? &pictures.on : &pictures.off}, difference,
                            Milliseconds(10000), &shot);
    return shot;
  }

  bool keys(const std::vector<std::string>& names) {
    bool sent = desktop_.keys(window_, names);
    EXPECT_TRUE(sent) << desktop_.failure();
    return sent;
  }

  std::vector<std::string> filesInFolder() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  Desktop desktop_;
  TemporaryFolder folder_;
  TemporaryFolder replayFolder_;
  TemporaryFolder output_;
  std::unique_ptr<ChildProcess> program_;
  MainFlow flow_ = nullptr;
  unsigned long window_ = 0;
  int width_ = 0, height_ = 0, scale_ = 1;
};

TEST_F(ProgramWindow, DefeditFromTheFilePromptToTheSave) {
  start(RPK_DEFEDIT, "defedit", defeditMain);
  ScriptedFrontend keys;
  expectScreen(keys, "file prompt");

  // The prompt: the black input box behind row 12, columns 37 to 44, on the white panel inside
  // six cyan frames, and the cursor blinking on its first cell.
  Image on = shotInPhase(keys, 0);
  EXPECT_TRUE(pictureColour(on, 287, 175, BLACK));
  EXPECT_TRUE(pictureColour(on, 352, 192, BLACK));
  EXPECT_TRUE(pictureColour(on, 286, 175, WHITE));
  EXPECT_TRUE(pictureColour(on, 353, 192, WHITE));
  for (int x = 164; x <= 169; ++x) EXPECT_TRUE(pictureColour(on, x, 170, CYAN)) << x;
  EXPECT_TRUE(pictureColour(on, 163, 170, BLACK));
  EXPECT_TRUE(pictureColour(on, 170, 170, WHITE));
  EXPECT_TRUE(pictureColour(on, 290, 191, WHITE)) << "the cursor in its shown phase";
  Image off = shotInPhase(keys, 1);
  EXPECT_TRUE(pictureColour(off, 290, 191, BLACK)) << "the cursor in its hidden phase";

  // A first letter, then RETURN with CTRL and with GRPH: neither is RETURN, so the prompt stays.
  keys.typeBytes("a");
  ASSERT_TRUE(this->keys({"a"}));
  expectScreen(keys, "first letter typed");
  keys.typeBytes("b")
      .press(PhysicalKey::Return, SHIFT_STATE_CTRL)
      .press(PhysicalKey::Return, SHIFT_STATE_GRPH);
  ASSERT_TRUE(this->keys({"b", "ctrl+Return", "alt+Return"}));
  expectScreen(keys, "RETURN with CTRL and GRPH");

  // RETURN: the editor screen, its body inside five green lines at x = 5 to 9, the cyan title
  // band behind row 2.
  keys.press(PhysicalKey::Return);
  ASSERT_TRUE(this->keys({"Return"}));
  expectScreen(keys, "editor screen");
  Image editor = desktop_.screenshot(window_);
  for (int x = 5; x <= 9; ++x) {
    EXPECT_TRUE(pictureColour(editor, x, 200, GREEN)) << x;
    EXPECT_TRUE(pictureColour(editor, 640 - x, 200, GREEN)) << 640 - x;
  }
  EXPECT_TRUE(pictureColour(editor, 4, 200, BLACK));
  EXPECT_TRUE(pictureColour(editor, 10, 200, WHITE));
  EXPECT_TRUE(pictureColour(editor, 20, 10, GREEN));
  EXPECT_TRUE(pictureColour(editor, 20, 9, BLACK));
  for (int y : {15, 24, 32}) EXPECT_TRUE(pictureColour(editor, 12, y, CYAN)) << y;
  EXPECT_TRUE(pictureColour(editor, 12, 33, WHITE));

  // SHIFT+RETURN accepts the field table, and again the messages: the program saves and ends.
  keys.press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
  ASSERT_TRUE(this->keys({"shift+Return"}));
  expectScreen(keys, "message editor");
  ASSERT_TRUE(this->keys({"shift+Return"}));
  EXPECT_EQ(program_->waitForExit(Milliseconds(5000)), std::optional<int>(0))
      << program_->standardError();
  EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"AB.RPK", "AB.rpb"}));
  EXPECT_GT(fs::file_size(folder_.file("AB.RPK")), 0u);
}

TEST_F(ProgramWindow, ClosingDefeditsWindowEndsItAndSavesNothing) {
  start(RPK_DEFEDIT, "defedit", defeditMain);
  ScriptedFrontend keys;
  keys.typeBytes("ab").press(PhysicalKey::Return);
  ASSERT_TRUE(this->keys({"a", "b", "Return"}));
  expectScreen(keys, "editor screen");
  desktop_.requestClose(window_);
  EXPECT_EQ(program_->waitForExit(Milliseconds(3000)), std::optional<int>(0))
      << program_->standardError();
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{});
}

TEST_F(ProgramWindow, LayeditFromTheFileListToTheLayoutScreen) {
  addSample("MEIBO.RPK");
  std::string before = readWholeFile(folder_.file("MEIBO.RPK"));
  start(RPK_LAYEDIT, "layedit", layeditMain);
  ScriptedFrontend keys;
  expectScreen(keys, "file list");

  // SHIFT+up is not up: the list stays; RETURN loads the highlighted file.
  keys.press(PhysicalKey::Up, SHIFT_STATE_SHIFT).press(PhysicalKey::Return);
  ASSERT_TRUE(this->keys({"shift+Up", "Return"}));
  expectScreen(keys, "layout screen");

  // The blue drop shadow: five vertical lines 3 pixels apart at x = 624 to 636, five
  // horizontal ones at y = 385 to 397, each starting 5 pixels further along.
  Image layout = desktop_.screenshot(window_);
  EXPECT_TRUE(pictureColour(layout, 623, 200, WHITE));
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(pictureColour(layout, 624 + 3 * i, 200, BLUE)) << i;
    EXPECT_TRUE(pictureColour(layout, 624 + 3 * i, 16 + 5 * i, BLUE)) << i;
    EXPECT_TRUE(pictureColour(layout, 624 + 3 * i, 15 + 5 * i, BLACK)) << i;
    EXPECT_TRUE(pictureColour(layout, 300, 385 + 3 * i, BLUE)) << i;
    EXPECT_TRUE(pictureColour(layout, 16 + 5 * i, 385 + 3 * i, BLUE)) << i;
    EXPECT_TRUE(pictureColour(layout, 15 + 5 * i, 385 + 3 * i, BLACK)) << i;
    if (i < 4) {
      EXPECT_TRUE(pictureColour(layout, 625 + 3 * i, 200, BLACK)) << i;
      EXPECT_TRUE(pictureColour(layout, 300, 386 + 3 * i, BLACK)) << i;
    }
  }

  // ESC in the list mode ends the editor without writing.
  ASSERT_TRUE(this->keys({"Escape"}));
  EXPECT_TRUE(program_->waitForExit(Milliseconds(5000)).has_value());
  EXPECT_EQ(readWholeFile(folder_.file("MEIBO.RPK")), before);
}

TEST_F(ProgramWindow, ATerminationEndsLayeditWhereNothingBlinks) {
  // The layout screen hides the cursor, so the window waits for events with no time set.
  addSample("MEIBO.RPK");
  std::string before = readWholeFile(folder_.file("MEIBO.RPK"));
  start(RPK_LAYEDIT, "layedit", layeditMain);
  ScriptedFrontend keys;
  keys.press(PhysicalKey::Return);
  ASSERT_TRUE(this->keys({"Return"}));
  expectScreen(keys, "layout screen");
  ASSERT_EQ(kill(program_->pid(), SIGTERM), 0);
  EXPECT_EQ(program_->waitForExit(Milliseconds(3000)), std::optional<int>(0));
  EXPECT_EQ(readWholeFile(folder_.file("MEIBO.RPK")), before);
}

}  // namespace
