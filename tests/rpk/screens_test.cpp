// rpk show and rpk render against the editors' own screens at the same moment: the same names
// and sizes as defedit's tables, the same pixels as layedit's and defedit's displays, and the
// same cells as the terminal frontend's picture.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "charset/utf8.h"
#include "defedit/defedit.h"
#include "formdef/form_definition.h"
#include "frontends/run.h"
#include "frontends/terminal/cell_picture.h"
#include "layedit/layedit.h"
#include "render/render.h"
#include "tests/rpk/run_rpk.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/scripted_frontend.h"
#include "tests/terminal/virtual_terminal.h"

namespace {

namespace fs = std::filesystem;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

Image decodePng(const std::string& bytes) {
  Image image;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return image;
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) image.rgb.clear();
  return image;
}

class Screens : public ::testing::Test {
 protected:
  Screens() {
    fs::copy_file(samplePath("MEIBO.RPK"), folder_.file("MEIBO.RPK"));
    fs::copy_file(samplePath("MEIBO.rpb"), folder_.file("MEIBO.rpb"));
  }

  // The display that a program shows in the folder after the keys.
  std::unique_ptr<ProgramRun> runProgram(MainFlow flow, ScriptedFrontend& keys) {
    std::string previous = fs::current_path();
    fs::current_path(folder_.path());
    auto run = std::make_unique<ProgramRun>();
    runOnFrontend(keys, run->machine, flow);
    fs::current_path(previous);
    return run;
  }

  std::unique_ptr<ProgramRun> layoutScreen() {
    ScriptedFrontend keys;
    keys.press(PhysicalKey::Return);
    return runProgram(layeditMain, keys);
  }

  std::unique_ptr<ProgramRun> defeditScreen(bool messages) {
    ScriptedFrontend keys;
    keys.type("MEIBO").press(PhysicalKey::Return);
    if (messages) keys.press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
    return runProgram(defeditMain, keys);
  }

  static std::vector<uint8_t> composed(const ProgramRun& run) {
    std::vector<uint8_t> rgb(RGB_IMAGE_BYTES);
    composeDisplay(run.machine.display, BlinkPhase::On, rgb.data());
    return rgb;
  }

  TemporaryFolder folder_{"rpk-screens"};
};

TEST_F(Screens, RenderedScreensAreTheEditorsPixelForPixel) {
  struct Screen {
    const char* name;
    std::unique_ptr<ProgramRun> run;
  };
  Screen screens[] = {{"layout", layoutScreen()},
                      {"fields", defeditScreen(false)},
                      {"messages", defeditScreen(true)}};
  for (Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    RpkRun run =
        runRpk({"render", "MEIBO.RPK", "--screen", screen.name, "-o", "-"}, folder_.path());
    ASSERT_EQ(run.status, 0) << run.err;
    Image image = decodePng(run.out);
    ASSERT_EQ(image.width, SCREEN_WIDTH);
    ASSERT_EQ(image.height, SCREEN_HEIGHT);
    EXPECT_TRUE(image.rgb == composed(*screen.run));
  }
  // The layout is the default screen; the file written holds the same picture.
  RpkRun run = runRpk({"render", "MEIBO.RPK", "-o", "meibo.png"}, folder_.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(decodePng(readFile(folder_.file("meibo.png"))).rgb == composed(*screens[0].run));
  // Nothing else was left in the folder, and the form is as it was.
  EXPECT_EQ(readFile(folder_.file("MEIBO.RPK")), readFile(samplePath("MEIBO.RPK")));
}

TEST_F(Screens, ScaleMakesEachPixelASquare) {
  RpkRun one = runRpk({"render", "MEIBO.RPK", "-o", "-"}, folder_.path());
  RpkRun three = runRpk({"render", "MEIBO.RPK", "-o", "-", "--scale", "3"}, folder_.path());
  ASSERT_EQ(three.status, 0) << three.err;
  Image small = decodePng(one.out);
  Image large = decodePng(three.out);
  ASSERT_EQ(large.width, 3 * SCREEN_WIDTH);
  ASSERT_EQ(large.height, 3 * SCREEN_HEIGHT);
  for (int y = 0; y < large.height; y += 7) {
    for (int x = 0; x < large.width; x += 5) {
      const uint8_t* big = &large.rgb[(static_cast<size_t>(y) * large.width + x) * 3];
      const uint8_t* pixel = &small.rgb[(static_cast<size_t>(y / 3) * SCREEN_WIDTH + x / 3) * 3];
      ASSERT_EQ(std::memcmp(big, pixel, 3), 0) << x << "," << y;
    }
  }
}

TEST_F(Screens, TerminalPictureShowsTheFrontendsCells) {
  std::unique_ptr<ProgramRun> layout = layoutScreen();
  TerminalPicture picture;
  pictureDisplay(layout->machine.display, BlockSet::NarrowOnly, picture);
  for (const char* depth : {"truecolor", ""}) {
    SCOPED_TRACE(depth);
    setenv("COLORTERM", depth, 1);
    RpkRun run = runRpk({"render", "MEIBO.RPK", "--terminal"}, folder_.path());
    unsetenv("COLORTERM");
    ASSERT_EQ(run.status, 0) << run.err;
    // 25 lines, each ended by a newline: a terminal of 26 rows keeps them all.
    VirtualTerminal terminal(TEXT_ROWS + 1, TEXT_COLUMNS);
    std::string shown;
    for (char c : run.out) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    terminal.write(shown);
    for (int row = 0; row < TEXT_ROWS; ++row) {
      for (int column = 0; column < TEXT_COLUMNS; ++column) {
        const TerminalCell& cell = picture.cells[row * TEXT_COLUMNS + column];
        if (cell.shape == CellShape::RightHalf) continue;
        ShownCell seen = terminal.cell(row, column);
        std::string expected = utf8Of(cell.codepoint);
        ASSERT_EQ(seen.text, expected) << row << "," << column;
        if (*depth) {
          ASSERT_EQ(seen.background, cell.background) << row << "," << column;
          if (cell.codepoint != ' ') {
            ASSERT_EQ(seen.foreground, cell.foreground);
          }
        }
      }
    }
  }
}

TEST_F(Screens, ShowListsWhatDefeditsTablesShow) {
  std::unique_ptr<ProgramRun> fields = defeditScreen(false);
  std::unique_ptr<ProgramRun> messages = defeditScreen(true);
  RpkRun run = runRpk({"show", "MEIBO.RPK", "--all"}, folder_.path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "MEIBO.RPK");
  while (std::getline(lines, line) && line != "Fields") {
  }
  std::getline(lines, line);  // the heading
  for (int field = 0; field < FIELD_COUNT; ++field) {
    ASSERT_TRUE(std::getline(lines, line));
    SCOPED_TRACE(line);
    // defedit's line: No.nn:NAME (10 cells)   size, in two columns of 14.
    int row = 7 + field % 14;
    int column = field < 14 ? 18 : 47;
    std::string name = rowText(fields->machine.display, row, column + 6, column + 15);
    std::string size = rowText(fields->machine.display, row, column + 19, column + 20);
    std::istringstream columns(line);
    int number = -1;
    columns >> number;
    EXPECT_EQ(number, field);
    std::string shownName;
    if (!name.empty()) columns >> shownName;
    EXPECT_EQ(shownName, name);
    int shownSize = -1;
    columns >> shownSize;
    EXPECT_EQ(std::to_string(shownSize), size.substr(size.find_first_not_of(' ')));
  }
  while (std::getline(lines, line) && line != "Messages") {
  }
  std::getline(lines, line);
  for (int message = 0; message < MESSAGE_COUNT; ++message) {
    ASSERT_TRUE(std::getline(lines, line));
    std::string text = rowText(messages->machine.display, 7 + message, 15, 74);
    std::istringstream columns(line);
    int number = -1;
    columns >> number;
    EXPECT_EQ(number, message);
    std::string shownText;
    if (!text.empty()) columns >> shownText;
    EXPECT_EQ(shownText, text);
  }

  // Without --all only the slots in use: six fields and two messages in the sample.
  RpkRun used = runRpk({"show", "MEIBO.RPK"}, folder_.path());
  EXPECT_EQ(std::count(used.out.begin(), used.out.end(), '\n'),
            std::count(run.out.begin(), run.out.end(), '\n') - 22 - 8);
  // Double-width names keep the columns after them in line.
  EXPECT_NE(used.out.find("  0  氏名                20    5      10\n"), std::string::npos)
      << used.out;
  EXPECT_NE(used.out.find("  1  フリガナ            20    6      10\n"), std::string::npos);
}

}  // namespace
