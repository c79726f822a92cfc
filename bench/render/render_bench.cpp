// The cost of showing one frame: composing the whole display into RGB, and filling the whole
// graphics plane.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "console/graphics.h"
#include "console/textplane.h"
#include "machine/machine.h"
#include "render/render.h"

namespace {

// A screen as busy as the editors make it: boxes and frames behind every cell holding a
// character, one-byte and double-width, some reversed and some blinking.
void buildBusyScreen() {
  enterGraphicsMode();
  fillBox(0, 0, 639, 399, GCOLOR_BLUE);
  fillBox(16, 16, 623, 383, GCOLOR_WHITE);
  for (int16_t i = 0; i < 6; ++i) drawFrame(8 + i, 8 + i, 631 - i, 391 - i, GCOLOR_YELLOW);
  clearTextPlane();
  const char* line = "ABCDEFGHIJ\x82\xA0\x8A\xBF\x8E\x9A klmnopqrst \xB1\xB2\xB3 0123456789";
  for (int16_t row = 0; row < TEXT_ROWS; ++row) {
    for (int16_t column = 0; column < TEXT_COLUMNS; column += 40) {
      putTextAt(row, column, row % 5 == 0 ? 0x05 : (row % 7 == 0 ? 0xE3 : 0xE1), line);
    }
  }
}

void composeFullDisplay(benchmark::State& state) {
  Machine machine;
  MachineScope scope(machine);
  buildBusyScreen();
  std::vector<uint8_t> rgb(RGB_IMAGE_BYTES);
  for (auto _ : state) {
    composeDisplay(machine.display, BlinkPhase::On, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * RGB_IMAGE_BYTES);
}
BENCHMARK(composeFullDisplay)->Unit(benchmark::kMicrosecond);

void composeBlankText(benchmark::State& state) {
  Machine machine;
  MachineScope scope(machine);
  enterGraphicsMode();
  fillBox(16, 16, 623, 383, GCOLOR_WHITE);
  clearTextPlane();
  std::vector<uint8_t> rgb(RGB_IMAGE_BYTES);
  for (auto _ : state) {
    composeDisplay(machine.display, BlinkPhase::On, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(composeBlankText)->Unit(benchmark::kMicrosecond);

void fillBoxFullScreen(benchmark::State& state) {
  Machine machine;
  MachineScope scope(machine);
  int16_t colour = 0;
  for (auto _ : state) {
    fillBox(0, 0, 639, 399, colour);
    colour = (colour + 1) & 7;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(fillBoxFullScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

// What a frontend's kept copy costs a present where the plane was drawn on again, as layedit's
// layout screen does on each key: one frame moved by a pixel and back by turns; beside it a plain
// comparison of the plane with a copy of it, the least any look at every pixel costs.
void takeDrawnPlane(benchmark::State& state) {
  Machine machine;
  MachineScope scope(machine);
  buildBusyScreen();
  ShownDisplay shown;
  shown.take(machine.display);
  int16_t step = 0;
  for (auto _ : state) {
    drawFrame(100 + step, 100, 300, 200, GCOLOR_RED);
    step ^= 1;
    benchmark::DoNotOptimize(shown.take(machine.display));
  }
}
BENCHMARK(takeDrawnPlane)->Unit(benchmark::kMicrosecond);

void comparePlaneWithCopy(benchmark::State& state) {
  Machine machine;
  MachineScope scope(machine);
  buildBusyScreen();
  const GraphicsPlane::Pixels copy = machine.display.graphics.pixels();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::memcmp(copy.data(), machine.display.graphics.pixels().data(), copy.size()));
  }
}
BENCHMARK(comparePlaneWithCopy)->Unit(benchmark::kMicrosecond);
