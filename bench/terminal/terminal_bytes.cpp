// Replays the field table's screens through the terminal frontend's painter and through ncurses,
// counting the bytes each sends to the terminal, and times the painter's updates.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/terminal/field_table_frames.h"
#include "frontends/terminal/cell_picture.h"
#include "frontends/terminal/screen_painter.h"

namespace {

int cubeIndex(const Rgb& colour) {
  auto level = [](uint8_t v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  return 16 + 36 * level(colour.red) + 6 * level(colour.green) + level(colour.blue);
}

struct Totals {
  size_t full = 0;     // the first screen
  size_t updates = 0;  // every later one
  size_t largest = 0;  // the largest update
};

Totals paintAll(const std::vector<TerminalPicture>& pictures, ColourDepth depth) {
  ScreenPainter painter(depth, AmbiguousWidth::One);
  Totals totals;
  for (size_t i = 0; i < pictures.size(); ++i) {
    std::string bytes;
    painter.paint(pictures[i], bytes);
    if (i == 0) {
      totals.full = bytes.size();
    } else {
      totals.updates += bytes.size();
      totals.largest = std::max(totals.largest, bytes.size());
    }
  }
  return totals;
}

size_t fileSize(std::FILE* file) {
  std::fflush(file);
  struct stat status;
  fstat(fileno(file), &status);
  return static_cast<size_t>(status.st_size);
}

// The same cells drawn with ncurses in 256 colours: each cell's character with a colour pair of
// its two cube colours, an ambiguous character followed by a blank as the painter does.
Totals cursesAll(const std::vector<TerminalPicture>& pictures) {
  std::setlocale(LC_ALL, "C.UTF-8");
  std::FILE* out = std::tmpfile();
  std::FILE* in = std::fopen("/dev/null", "r");
  SCREEN* screen = newterm("xterm-256color", out, in);
  set_term(screen);
  start_color();
  Totals totals;
  size_t before = fileSize(out);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const TerminalPicture& picture = pictures[i];
    for (int n = 0; n < TEXT_CELLS; ++n) {
      const TerminalCell& cell = picture.cells[n];
      if (cell.shape == CellShape::RightHalf) {
        if (picture.cells[n - 1].shape == CellShape::WideLeft) continue;
      }
      int pair = alloc_pair(cubeIndex(cell.foreground), cubeIndex(cell.background));
      attr_t attributes = A_NORMAL;
      if (cell.style & CELL_STYLE_BLINK) attributes |= A_BLINK;
      if (cell.style & CELL_STYLE_UNDERLINE) attributes |= A_UNDERLINE;
      wchar_t text[2] = {static_cast<wchar_t>(cell.codepoint), 0};
      if (cell.shape == CellShape::RightHalf) text[0] = L' ';
      cchar_t character;
      setcchar(&character, text, attributes, 0, &pair);
      mvadd_wch(n / TEXT_COLUMNS, n % TEXT_COLUMNS, &character);
    }
    curs_set(picture.cursorVisible ? 1 : 0);
    move(picture.cursorRow, picture.cursorColumn);
    refresh();
    const size_t now = fileSize(out);
    const size_t bytes = now - before;
    before = now;
    if (i == 0) {
      totals.full = bytes;
    } else {
      totals.updates += bytes;
      totals.largest = std::max(totals.largest, bytes);
    }
  }
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  return totals;
}

}  // namespace

int main() {
  const std::vector<DisplayState> frames = fieldTableFrames();
  std::vector<TerminalPicture> pictures(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    pictureDisplay(frames[i], BlockSet::All, pictures[i]);
  }

  const Totals ours256 = paintAll(pictures, ColourDepth::Palette256);
  const Totals oursTrue = paintAll(pictures, ColourDepth::TrueColour);
  const Totals curses = cursesAll(pictures);
  std::printf("%zu screens of the field table (first screen, then %zu updates)\n", frames.size(),
              frames.size() - 1);
  std::printf("%-28s %12s %14s %16s\n", "", "first screen", "all updates", "largest update");
  auto row = [](const char* name, const Totals& t) {
    std::printf("%-28s %12zu %14zu %16zu\n", name, t.full, t.updates, t.largest);
  };
  row("painter, 256 colours", ours256);
  row("ncurses, 256 colours", curses);
  row("painter, truecolor", oursTrue);

  // The work between a key and the finished update: the display state made into cells and the
  // difference written out, per screen. Each round runs in a thread of its own, so that it
  // starts with none of the block choices the rounds before have kept, as a program does.
  std::vector<double> micros;
  double firstScreen = 0;
  for (int round = 0; round < 20; ++round) {
    std::thread([&] {
      ScreenPainter painter(ColourDepth::TrueColour, AmbiguousWidth::One);
      TerminalPicture picture;
      std::string bytes;
      // The display last shown, kept as the frontend keeps it.
      ShownDisplay shown;
      for (const DisplayState& frame : frames) {
        const auto start = std::chrono::steady_clock::now();
        const CellSet changed = shown.take(frame);
        pictureDisplay(frame, BlockSet::All, picture, &changed);
        bytes.clear();
        painter.paint(picture, bytes);
        const auto end = std::chrono::steady_clock::now();
        const double spent = std::chrono::duration<double, std::micro>(end - start).count();
        // The first screen of a run is the full repaint at start, not an update after a key.
        if (&frame == &frames.front()) {
          firstScreen = std::max(firstScreen, spent);
        } else {
          micros.push_back(spent);
        }
      }
    }).join();
  }
  std::sort(micros.begin(), micros.end());
  std::printf(
      "update after a key (display to bytes): median %.0f us, 99th percentile %.0f us, "
      "largest %.0f us; first screen at most %.0f us\n",
      micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.back(), firstScreen);
  return 0;
}
