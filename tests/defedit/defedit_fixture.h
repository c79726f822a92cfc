// Runs the whole definition editor in a fresh temporary folder with a scripted user, and reads
// back what it left: files byte for byte, the text plane, the graphics plane.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/graphics.h"
#include "frontends/run.h"
#include "machine/machine.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/scripted_frontend.h"

constexpr uint8_t SHIFT = SHIFT_STATE_SHIFT;

// A scripted user who can also keep a picture of the display at one moment: the wait that
// comes when only `pending` events of the script are left.
class WatchedFrontend : public ScriptedFrontend {
 public:
  WatchedFrontend& snapshotWhenPending(size_t pending) {
    snapshotPending_ = pending;
    return *this;
  }
  void present(const DisplayState& display) override;
  const DisplayState* snapshot() const { return snapshot_.get(); }

  // The common strokes of a session.
  WatchedFrontend& type(std::string_view utf8) {
    ScriptedFrontend::type(utf8);
    return *this;
  }
  WatchedFrontend& ret() {
    press(PhysicalKey::Return);
    return *this;
  }
  WatchedFrontend& accept() {
    press(PhysicalKey::Return, SHIFT);
    return *this;
  }
  WatchedFrontend& line(std::string_view utf8) {
    type(utf8);
    press(PhysicalKey::Return);
    return *this;
  }
  WatchedFrontend& keys(PhysicalKey key, int times = 1) {
    press(key, times);
    return *this;
  }

 private:
  size_t snapshotPending_ = SIZE_MAX;
  std::unique_ptr<DisplayState> snapshot_;
};

class DefeditTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs defeditMain (or the flow given) to its end on a fresh machine and form, as a program
  // starts, and returns the exit status; the run's machine and form stay until the next run.
  int run(WatchedFrontend& frontend);
  int run(WatchedFrontend& frontend, MainFlow flow);
  const DisplayState& display() const { return run_->machine.display; }

  std::unique_ptr<ScratchFolder> folder_;
  std::unique_ptr<ProgramRun> run_;
};

// The 144 lines of a new definition, without line ends ("0 ", "1600 ", "__null ", ...).
std::vector<std::string> newDefinitionLines();
// Lines joined with CR LF after each, as the definition file holds them.
std::string definitionText(const std::vector<std::string>& lines);
// 0-based line index of a value in the definition file.
int fieldNameLine(int field);
int fieldSizeLine(int field);
int messageLine(int message);
int fieldColumnLine(int field);
int fieldRowLine(int field);
int messageColumnLine(int message);
int messageRowLine(int message);
// "text " in Shift_JIS, the string line form.
std::string sjisItem(std::string_view utf8);
// The definition file that the typical road leaves: field 0 named 氏名 with 12 bytes, message 0
// ようこそ, 1588 bytes remaining.
std::string typicalRoadDefinition();

// The Shift_JIS bytes shown in row, from column first on, length cells.
std::string cellsAt(const DisplayState& display, int row, int first, int length);
