// The terminal beside the window: each moment of the two programs' typical road as the window
// shows it and as real terminals on a private Xvfb desktop show it, one PNG a moment with a
// labelled tile each: terminal_pictures [--tiles FOLDER] FORM_FOLDER OUTPUT_FOLDER [PICTURE...]
// (--tiles writes each tile on its own as well, at full size). The window's tile is the
// renderer's picture of the same keys replayed in this process; the terminals get the keys from
// xdotool. A terminal that draws pixels is waited for until it shows the window's picture
// exactly (its label says so, or that it never did); a terminal of block elements until its
// screen stays still.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "defedit/defedit.h"
#include "frontends/terminal/pixel_picture.h"
#include "layedit/layedit.h"
#include "render/font/font.h"
#include "render/render.h"
#include "tests/window/desktop.h"
#include "tests/window/replay.h"
#include "tests/window/terminal_commands.h"

namespace {

namespace fs = std::filesystem;

struct Launch {
  std::string program;
  std::string title;
  std::string folder;  // a private folder for the terminal's own files
  int columns;
  int rows;
};

std::vector<std::string> xterm(const Launch& at, std::vector<std::string> options,
                               const std::vector<std::string>& command) {
  options.insert(options.begin(), {"-b", "0"});
  return xtermCommandLine(at.title, at.columns, at.rows, options, command);
}

std::vector<std::string> xtermBitmap(const Launch& at) {
  return xterm(at, {"-fn", UNIFONT_XTERM_FONT}, {at.program});
}
std::vector<std::string> xtermTrueType(const Launch& at) {
  return xterm(at, {"-fa", "Monospace", "-fs", "12"}, {at.program});
}
std::vector<std::string> xtermCjkWidth(const Launch& at) {
  return xterm(at, {"-fn", UNIFONT_XTERM_FONT, "-cjk_width"}, {at.program});
}
std::vector<std::string> xtermVt340(const Launch& at) {
  return xterm(at, {"-fn", UNIFONT_XTERM_FONT, "-ti", "vt340"}, {at.program});
}

// tmux as it comes, less its status line, in the bitmap xterm.
std::vector<std::string> tmuxInXterm(const Launch& at) {
  const std::string config = at.folder + "/tmux.conf";
  std::ofstream(config) << "set -g status off\n";
  return xterm(at, {"-fn", UNIFONT_XTERM_FONT},
               {"tmux", "-S", at.folder + "/tmux.socket", "-f", config, "new-session", at.program});
}

std::vector<std::string> kitty(const Launch& at) {
  return kittyCommandLine(at.title, at.columns, at.rows, {"cursor_blink_interval=0"}, at.program);
}

struct Terminal {
  const char* label;
  std::vector<std::string> (*command)(const Launch&);
  const char* graphics;  // RPK_GRAPHICS
  int rows;              // sixel wants a row to spare below the screen
  bool pixels;           // shows the window's picture, pixel for pixel
  bool shiftReturn;      // tells Shift+Return from Return; else F10 stands for it
};

// The tiles, two a row: the window beside the pixel modes, then block mode beside them.
const Terminal TERMINALS[] = {
    {"xterm -ti vt340, sixel pixels", xtermVt340, "auto", 26, true, true},
    {"kitty, pixels", kitty, "auto", 25, true, true},
    {"kitty, block elements", kitty, "blocks", 25, false, true},
    {"xterm, Unifont bitmap", xtermBitmap, "auto", 25, false, true},
    {"xterm, TrueType Monospace 12", xtermTrueType, "auto", 25, false, true},
    {"xterm -cjk_width, Unifont", xtermCjkWidth, "auto", 25, false, true},
    {"tmux in xterm, Unifont", tmuxInXterm, "auto", 25, false, false},
};

// One moment of a road: what brings the program there from the moment before, for the replay
// and for xdotool ("shift+Return" becomes F10 where the terminal cannot tell it from Return).
struct Step {
  const char* picture;  // the file name, without .png
  const char* title;
  void (*script)(ScriptedFrontend&);
  std::vector<std::string> keys;
};

struct Road {
  const char* program;
  MainFlow flow;
  std::vector<Step> steps;
  // A terminal larger than the screen, taken whole: where the screen stands in it, and its margin.
  int columns = 0;
  int rows = 0;
};

const Road ROADS[] = {
    {RPK_DEFEDIT,
     defeditMain,
     {{"compare-defedit-prompt",
       "defedit: the file prompt, MEIBO typed",
       [](ScriptedFrontend& u) { u.type("MEIBO"); },
       {"M", "E", "I", "B", "O"}},
      {"compare-defedit-fields",
       "defedit: the field table, RETURN, Down x3",
       [](ScriptedFrontend& u) { u.press(PhysicalKey::Return).press(PhysicalKey::Down, 3); },
       {"Return", "Down", "Down", "Down"}},
      {"compare-defedit-messages",
       "defedit: the messages, SHIFT+RETURN, Down",
       [](ScriptedFrontend& u) {
         u.press(PhysicalKey::Return, SHIFT_STATE_SHIFT).press(PhysicalKey::Down);
       },
       {"shift+Return", "Down"}}}},
    {RPK_LAYEDIT,
     layeditMain,
     {{"compare-layedit-files",
       "layedit: the file list, Down",
       [](ScriptedFrontend& u) { u.press(PhysicalKey::Down); },
       {"Down"}},
      {"compare-layedit-layout",
       "layedit: the layout, RETURN, Down x2",
       [](ScriptedFrontend& u) { u.press(PhysicalKey::Return).press(PhysicalKey::Down, 2); },
       {"Return", "Down", "Down"}},
      {"compare-layedit-move",
       "layedit: a field moved, RETURN, Down x6",
       [](ScriptedFrontend& u) { u.press(PhysicalKey::Return).press(PhysicalKey::Down, 6); },
       {"Return", "Down", "Down", "Down", "Down", "Down", "Down"}}}},
    {RPK_DEFEDIT,
     defeditMain,
     {{"compare-defedit-larger",
       "defedit in 100 x 30 cells: the field table, then Ctrl+L",
       [](ScriptedFrontend& u) { u.type("MEIBO").press(PhysicalKey::Return); },
       {"M", "E", "I", "B", "O", "Return", "ctrl+l"}}},
     100,
     30},
};

// The part of a picture at (x0, y0), width x height.
Image crop(const Image& from, int x0, int y0, int width, int height) {
  Image part;
  part.width = width;
  part.height = height;
  part.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  for (int y = 0; y < height && y0 + y < from.height; ++y) {
    const int columns = std::max(0, std::min(width, from.width - x0));
    std::memcpy(&part.rgb[static_cast<size_t>(y) * width * 3], from.at(x0, y0 + y),
                static_cast<size_t>(columns) * 3);
  }
  return part;
}

struct Tile {
  std::string label;
  Image image;
};

// One terminal on the desktop, running one program in a folder of its own.
class TerminalRun {
 public:
  TerminalRun(Desktop& desktop, const Terminal& terminal, const Road& road, const fs::path& forms)
      : desktop_(desktop),
        terminal_(terminal),
        whole_(road.columns != 0),
        columns_(whole_ ? road.columns : TEXT_COLUMNS),
        rows_(whole_ ? road.rows : terminal.rows) {
    copyForms(forms, folder_.path());
    std::map<std::string, std::string> env = windowEnvironment(desktop.name());
    env["RPK_DISPLAY"] = "terminal";
    env["RPK_GRAPHICS"] = terminal.graphics;
    env["LIBGL_ALWAYS_SOFTWARE"] = "1";  // kitty's OpenGL, without a GPU
    env["HOME"] = home_.path();
    // A title of its own, so that the window of the terminal before it is never taken for it.
    static int runs = 0;
    const std::string title = "pictures-" + std::to_string(++runs);
    const Launch launch{road.program, title, home_.path(), columns_, rows_};
    process_ = std::make_unique<ChildProcess>(terminal.command(launch), env, folder_.path(),
                                              home_.file("terminal"));
    window_ = desktop.findWindow(title);
    int width = 0;
    int height = 0;
    if (window_ == 0 || !desktop.windowSize(window_, width, height) || !desktop.focus(window_)) {
      window_ = 0;
      return;
    }
    cell_ = PixelCellSize{width / columns_, height / rows_};
    settle();  // the first screen, before any key
  }
  ~TerminalRun() {
    if (window_ != 0) desktop_.keys(window_, {"Escape", "Escape", "Escape"});
    if (process_) process_->waitForExit(Milliseconds(3000));
  }

  bool started() const { return window_ != 0; }
  std::string failure() const { return process_ ? process_->standardError() : std::string(); }

  static void copyForms(const fs::path& forms, const fs::path& to) {
    fs::copy(forms, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Two more forms, so that layedit's list shows a few; MEIBO.RPK sorts between them.
    for (const char* name : {"ADDRESS.RPK", "URIAGE.RPK"}) {
      fs::copy_file(forms / "MEIBO.RPK", to / name, fs::copy_options::overwrite_existing);
    }
  }

  // Types the keys of a step and takes the screen they lead to.
  Tile take(const Step& step, const ComposedPair& window) {
    std::vector<std::string> keys = step.keys;
    for (std::string& key : keys) {
      if (key == "shift+Return" && !terminal_.shiftReturn) key = "F10";
    }
    desktop_.keys(window_, keys);
    if (terminal_.pixels) return takeExact(window);
    return {label(), settle()};
  }

 private:
  // The screen once two shots in a row show the same, at most a few seconds after the keys.
  Image settle() {
    std::this_thread::sleep_for(Milliseconds(400));
    Image last;
    int still = 0;
    for (int tries = 0; tries < 40 && still < 2; ++tries) {
      Image shot = desktop_.screenshot(window_);
      still = shot.rgb == last.rgb ? still + 1 : 0;
      last = std::move(shot);
      std::this_thread::sleep_for(Milliseconds(150));
    }
    return crop(last, 0, 0, (whole_ ? columns_ : TEXT_COLUMNS) * cell_.width,
                (whole_ ? rows_ : TEXT_ROWS) * cell_.height);
  }

  // The screen once it is the window's picture in either blink phase, wherever within the
  // first cell the terminal puts it (anywhere in a larger terminal); else what it shows,
  // labelled as not the picture.
  Tile takeExact(const ComposedPair& window) {
    const CellRect whole{0, 0, TEXT_ROWS, TEXT_COLUMNS};
    std::vector<uint8_t> on;
    std::vector<uint8_t> off;
    scaleCells(window.on.data(), whole, cell_, on);
    scaleCells(window.off.data(), whole, cell_, off);
    const int width = TEXT_COLUMNS * cell_.width;
    const int height = TEXT_ROWS * cell_.height;
    for (int tries = 0; tries < 80; ++tries) {
      const Image shot = desktop_.screenshot(window_);
      for (int y0 = 0; y0 <= (rows_ - TEXT_ROWS + 1) * cell_.height; ++y0) {
        for (int x0 = 0; x0 <= (columns_ - TEXT_COLUMNS + 1) * cell_.width; ++x0) {
          if (!shot.showsAt(on, width, height, x0, y0) &&
              !shot.showsAt(off, width, height, x0, y0)) {
            continue;
          }
          return {label() + ": the window's picture",
                  whole_ ? crop(shot, 0, 0, columns_ * cell_.width, rows_ * cell_.height)
                         : crop(shot, x0, y0, width, height)};
        }
      }
      std::this_thread::sleep_for(Milliseconds(100));
    }
    std::fprintf(stderr, "  %s: not the window's picture\n", terminal_.label);
    return {label() + ": NOT the window's picture", settle()};
  }

  std::string label() const {
    return std::string(terminal_.label) + ", " + std::to_string(cell_.width) + " x " +
           std::to_string(cell_.height) + " cells";
  }

  Desktop& desktop_;
  const Terminal& terminal_;
  bool whole_;  // the whole terminal, not only the screen's cells
  int columns_;
  int rows_;
  TemporaryFolder folder_;
  TemporaryFolder home_;
  std::unique_ptr<ChildProcess> process_;
  unsigned long window_ = 0;
  PixelCellSize cell_;
};

// Text in the 16-dot font's one-byte characters, at (x, y) of the picture.
void drawText(Image& image, int x, int y, const std::string& text, const uint8_t* colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = oneByteGlyphs[static_cast<uint8_t>(text[i])];
    for (int row = 0; row < GLYPH_ROWS; ++row) {
      for (int bit = 0; bit < CELL_WIDTH; ++bit) {
        const int px = x + static_cast<int>(i) * CELL_WIDTH + bit;
        if (!(glyph[row] & (0x80 >> bit)) || px >= image.width || y + row >= image.height) continue;
        std::memcpy(image.rgb.data() + (static_cast<size_t>(y + row) * image.width + px) * 3,
                    colour, 3);
      }
    }
  }
}

void paste(Image& into, const Image& part, int x0, int y0) {
  for (int y = 0; y < part.height && y0 + y < into.height; ++y) {
    const int columns = std::min(part.width, into.width - x0);
    std::memcpy(into.rgb.data() + (static_cast<size_t>(y0 + y) * into.width + x0) * 3,
                part.at(0, y), static_cast<size_t>(columns) * 3);
  }
}

constexpr int COLUMNS = 2;
constexpr int GAP = 8;
constexpr int LABEL = 20;
constexpr uint8_t BACKGROUND[] = {0x50, 0x50, 0x50};
constexpr uint8_t INK[] = {0xFF, 0xFF, 0xFF};

// The tiles in rows of two, each under its label, the title above them all.
Image sideBySide(const std::string& title, const std::vector<Tile>& tiles) {
  int tileWidth = 0;
  int tileHeight = 0;
  for (const Tile& tile : tiles) {
    tileWidth = std::max(tileWidth, tile.image.width);
    tileHeight = std::max(tileHeight, tile.image.height);
  }
  const int rows = (static_cast<int>(tiles.size()) + COLUMNS - 1) / COLUMNS;
  Image sheet;
  sheet.width = GAP + COLUMNS * (tileWidth + GAP);
  sheet.height = LABEL + GAP + rows * (LABEL + tileHeight + GAP);
  sheet.rgb.resize(static_cast<size_t>(sheet.width) * sheet.height * 3);
  for (size_t i = 0; i < sheet.rgb.size(); i += 3) std::memcpy(&sheet.rgb[i], BACKGROUND, 3);
  drawText(sheet, GAP, GAP, title, INK);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const int x = GAP + static_cast<int>(i % COLUMNS) * (tileWidth + GAP);
    const int y = LABEL + GAP + static_cast<int>(i / COLUMNS) * (LABEL + tileHeight + GAP);
    drawText(sheet, x, y + 1, tiles[i].label, INK);
    paste(sheet, tiles[i].image, x, y + LABEL);
  }
  return sheet;
}

// The picture's colours as a palette of at most 256, the commonest ones; a rarer colour (the
// smoothed edges of a TrueType font) becomes the nearest of them. The eight colours of the
// screens are by far the commonest, so the exact tiles stay exact.
std::vector<png_color> paletteOf(const Image& image, std::vector<uint8_t>& indices) {
  auto keyOf = [](const uint8_t* p) { return (p[0] << 16) | (p[1] << 8) | p[2]; };
  std::map<uint32_t, size_t> counts;
  for (size_t i = 0; i < image.rgb.size(); i += 3) ++counts[keyOf(&image.rgb[i])];
  std::vector<std::pair<size_t, uint32_t>> byCount;
  for (const auto& [key, count] : counts) byCount.emplace_back(count, key);
  std::sort(byCount.begin(), byCount.end(), std::greater<>());
  if (byCount.size() > 256) byCount.resize(256);
  std::vector<png_color> palette;
  std::map<uint32_t, uint8_t> index;
  for (const auto& [count, key] : byCount) {
    index[key] = static_cast<uint8_t>(palette.size());
    palette.push_back(png_color{static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                                static_cast<uint8_t>(key)});
  }
  auto nearest = [&palette](uint32_t key) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
      const int dr = palette[i].red - static_cast<int>((key >> 16) & 0xFF);
      const int dg = palette[i].green - static_cast<int>((key >> 8) & 0xFF);
      const int db = palette[i].blue - static_cast<int>(key & 0xFF);
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = static_cast<int>(i);
      }
    }
    return static_cast<uint8_t>(best);
  };
  for (const auto& [key, count] : counts) {
    if (!index.count(key)) index[key] = nearest(key);
  }
  indices.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = index[keyOf(&image.rgb[i * 3])];
  return palette;
}

// Writes the picture as a PNG file with a palette: a screen of the eight colours packs far
// smaller so.
bool writePicture(const fs::path& path, const Image& image) {
  std::vector<uint8_t> indices;
  const std::vector<png_color> palette = paletteOf(image, indices);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, indices.data() + static_cast<size_t>(y) * image.width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

bool write(const fs::path& file, const Image& image) {
  if (writePicture(file, image)) return true;
  std::fprintf(stderr, "%s cannot be written\n", file.c_str());
  return false;
}

// The window's picture, in a larger road centred in as many pixels as the terminal's cells.
Image windowTile(const Road& road, const ComposedPair& window) {
  if (road.columns != 0) {
    return windowPictureOf(window.on, road.columns * CELL_WIDTH, road.rows * CELL_HEIGHT);
  }
  Image image;
  image.width = SCREEN_WIDTH;
  image.height = SCREEN_HEIGHT;
  image.rgb = window.on;
  return image;
}

// The window's picture of each step of the road, the keys replayed from the start each time.
std::vector<ComposedPair> replayRoad(const Road& road, const fs::path& forms) {
  std::vector<ComposedPair> pictures;
  ScriptedFrontend script;
  for (const Step& step : road.steps) {
    step.script(script);
    TemporaryFolder scratch;
    TerminalRun::copyForms(forms, scratch.path());
    ScriptedFrontend copy = script;
    pictures.push_back(replay(road.flow, copy, scratch.path()));
  }
  return pictures;
}

struct Options {
  fs::path forms;
  fs::path output;
  fs::path tiles;                 // empty: no tiles of their own
  std::vector<std::string> only;  // empty: every picture
};

bool wanted(const Step& step, const Options& options) {
  if (options.only.empty()) return true;
  for (const std::string& name : options.only) {
    if (name == step.picture) return true;
  }
  return false;
}

// Runs the road in every terminal and writes the pictures of the steps asked for.
bool drawRoad(Desktop& desktop, const Road& road, const Options& options) {
  const std::vector<ComposedPair> window = replayRoad(road, options.forms);
  std::vector<std::vector<Tile>> tiles(road.steps.size());
  for (size_t s = 0; s < road.steps.size(); ++s) {
    tiles[s].push_back({"the window: the exact picture", windowTile(road, window[s])});
  }
  for (const Terminal& terminal : TERMINALS) {
    std::fprintf(stderr, "%s: %s\n", road.program, terminal.label);
    TerminalRun run(desktop, terminal, road, options.forms);
    for (size_t s = 0; s < road.steps.size(); ++s) {
      if (!run.started()) {
        tiles[s].push_back({std::string(terminal.label) + ": did not start", Image{}});
        continue;
      }
      tiles[s].push_back(run.take(road.steps[s], window[s]));
    }
    if (!run.started()) std::fprintf(stderr, "  did not start: %s\n", run.failure().c_str());
  }
  bool written = true;
  for (size_t s = 0; s < road.steps.size(); ++s) {
    if (!wanted(road.steps[s], options)) continue;
    const std::string name = road.steps[s].picture;
    written = write(options.output / (name + ".png"), sideBySide(road.steps[s].title, tiles[s])) &&
              written;
    for (size_t t = 0; !options.tiles.empty() && t < tiles[s].size(); ++t) {
      if (tiles[s][t].image.width == 0) continue;
      written =
          write(options.tiles / (name + "-" + std::to_string(t) + ".png"), tiles[s][t].image) &&
          written;
    }
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() >= 2 && arguments[0] == "--tiles") {
    options.tiles = fs::absolute(arguments[1]);
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  if (arguments.size() < 2) {
    std::fprintf(stderr, "usage: %s [--tiles FOLDER] FORM_FOLDER OUTPUT_FOLDER [PICTURE...]\n",
                 argv[0]);
    return 2;
  }
  options.forms = fs::absolute(arguments[0]);
  options.output = fs::absolute(arguments[1]);
  options.only.assign(arguments.begin() + 2, arguments.end());
  fs::create_directories(options.output);
  if (!options.tiles.empty()) fs::create_directories(options.tiles);
  Desktop desktop(1400, 900);
  if (!desktop.ready()) {
    std::fprintf(stderr, "no desktop: %s\n", desktop.failure().c_str());
    return 1;
  }
  bool written = true;
  for (const Road& road : ROADS) {
    bool any = false;
    for (const Step& step : road.steps) any = any || wanted(step, options);
    if (any) written = drawRoad(desktop, road, options) && written;
  }
  return written ? 0 : 1;
}
