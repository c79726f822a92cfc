// A fresh temporary folder as the current folder for each test, a fresh form state and machine,
// and files read and written byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontends/run.h"
#include "machine/machine.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/scripted_frontend.h"

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs flow as a program's main flow with a user who presses the given number of keys;
  // returns the exit status.
  int run(MainFlow flow, int keys = 1);

  Machine& machine() { return run_->machine; }
  // The folder where failed saves keep the form (XDG_STATE_HOME), apart from the current one.
  std::string recoveryFolderPath() const { return state_->path() + "/rpk"; }
  ScriptedFrontend& frontend() { return frontend_; }

 private:
  std::unique_ptr<ScratchFolder> folder_;
  std::unique_ptr<TemporaryFolder> state_;
  std::string previousState_;
  bool hadState_ = false;
  // One machine and one form for the whole test, through every flow it runs.
  std::unique_ptr<ProgramRun> run_ = std::make_unique<ProgramRun>();
  ScriptedFrontend frontend_;
};

// The definition file text of a new definition, spelt out line by line.
std::string newDefinitionText();

// The text of a definition that differs from a new one in the given items (counted from 1).
std::string definitionText(std::initializer_list<std::pair<int, std::string>> changes);

// The flows that the two programs make of the file operations. Each sets flowWentOn once it
// has come to its end, which the file error stop never lets it reach.
extern bool flowWentOn;
void loadFlow();
void findAndLoadFlow();
// defedit's save of names, sizes and messages, with and without the record file after it.
void saveFlow();
void defeditSaveFlow();
void layeditSaveFlow();
void loadAndSaveFlow();
