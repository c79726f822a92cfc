// A fresh temporary folder as the current folder for each test, a fresh form state and machine,
// and files read and written byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontends/run.h"
#include "machine/machine.h"
#include "tests/support/files.h"
#include "tests/support/scripted_frontend.h"

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs flow as a program's main flow with a user who presses the given number of keys;
  // returns the exit status.
  int run(MainFlow flow, int keys = 1);

  Machine& machine() { return *machine_; }
  ScriptedFrontend& frontend() { return frontend_; }

 private:
  std::unique_ptr<ScratchFolder> folder_;
  std::unique_ptr<Machine> machine_;
  ScriptedFrontend frontend_;
};

// The definition file text of a new definition, spelt out line by line.
std::string newDefinitionText();
