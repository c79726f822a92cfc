#include "bench/terminal/field_table_frames.h"

#include <filesystem>
#include <memory>

#include "defedit/defedit.h"
#include "frontends/run.h"
#include "tests/support/program_run.h"
#include "tests/support/scripted_frontend.h"

namespace {

// Keeps every display shown before a wait for a key.
class RecordingFrontend : public ScriptedFrontend {
 public:
  void present(const DisplayState& display) override {
    frames.push_back(display);
    ScriptedFrontend::present(display);
  }
  std::vector<DisplayState> frames;
};

}  // namespace

std::vector<DisplayState> fieldTableFrames() {
  // The editor works in the current folder; a fresh one keeps the run the same every time.
  const auto previous = std::filesystem::current_path();
  const auto folder = std::filesystem::temp_directory_path() / "rpk-terminal-bench";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  std::filesystem::remove(folder / "BENCH.RPK");

  auto frontend = std::make_unique<RecordingFrontend>();
  frontend->type("BENCH").press(PhysicalKey::Return);
  // Through the table: down and up, sizes up and down, a name typed in.
  frontend->press(PhysicalKey::Down, 6).press(PhysicalKey::Right, 12).press(PhysicalKey::Left, 4);
  frontend->press(PhysicalKey::Return).type("顧客名").press(PhysicalKey::Return);
  frontend->press(PhysicalKey::Down, 10).press(PhysicalKey::Right, 8).press(PhysicalKey::Up, 14);
  frontend->press(PhysicalKey::Return).type("Address").press(PhysicalKey::Return);
  frontend->press(PhysicalKey::Down, 20);
  auto run = std::make_unique<ProgramRun>();
  runOnFrontend(*frontend, run->machine, defeditMain);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  return std::move(frontend->frames);
}
