// Replays the field table's screens through the pixel painter, for kitty's graphics protocol and
// for sixel, at the 8 x 16 cells of a bitmap font and the 9 x 18 of a common kitty set-up:
// the bytes of the first screen and of each key's update, and the time from the display to the
// bytes (the changed cells composed in both blink phases, as the frontend does, and the
// painting).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/terminal/field_table_frames.h"
#include "frontends/terminal/pixel_painter.h"
#include "render/render.h"

int main() {
  const std::vector<DisplayState> frames = fieldTableFrames();
  std::printf("%zu screens of the field table (first screen, then %zu updates)\n", frames.size(),
              frames.size() - 1);
  std::printf("%-22s %12s %15s %14s %16s %13s\n", "", "first screen", "median update",
              "largest update", "update, median", "first screen");
  struct Setup {
    const char* name;
    PixelProtocol protocol;
    PixelCellSize cell;
  };
  const Setup setups[] = {{"kitty, 8 x 16 cells", PixelProtocol::Kitty, {8, 16}},
                          {"kitty, 9 x 18 cells", PixelProtocol::Kitty, {9, 18}},
                          {"sixel, 8 x 16 cells", PixelProtocol::Sixel, {8, 16}},
                          {"sixel, 9 x 18 cells", PixelProtocol::Sixel, {9, 18}}};
  std::vector<uint8_t> on(RGB_IMAGE_BYTES);
  std::vector<uint8_t> off(RGB_IMAGE_BYTES);
  for (const Setup& setup : setups) {
    std::vector<size_t> sizes;
    std::vector<double> micros;
    size_t first = 0;
    double firstMicros = 0;
    for (int round = 0; round < 10; ++round) {
      PixelPainter painter(setup.protocol, setup.cell);
      for (size_t i = 0; i < frames.size(); ++i) {
        std::string bytes;
        const auto start = std::chrono::steady_clock::now();
        if (i == 0) {
          composeDisplay(frames[i], BlinkPhase::On, on.data());
          composeDisplay(frames[i], BlinkPhase::Off, off.data());
        } else {
          const CellSet changed = changedCells(frames[i - 1], frames[i]);
          composeCells(frames[i], BlinkPhase::On, changed, on.data());
          composeCells(frames[i], BlinkPhase::Off, changed, off.data());
        }
        painter.paint(on.data(), 1, 1, bytes);
        const auto end = std::chrono::steady_clock::now();
        const double spent = std::chrono::duration<double, std::micro>(end - start).count();
        if (i == 0) {
          first = bytes.size();
          firstMicros = std::max(firstMicros, spent);
        } else {
          micros.push_back(spent);
          if (round == 0) sizes.push_back(bytes.size());
        }
      }
    }
    std::sort(sizes.begin(), sizes.end());
    std::sort(micros.begin(), micros.end());
    std::printf("%-22s %12zu %15zu %14zu %13.0f us %10.0f us\n", setup.name, first,
                sizes[sizes.size() / 2], sizes.back(), micros[micros.size() / 2], firstMicros);
  }
  return 0;
}
