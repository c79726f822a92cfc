// What the layout editor's tests share: a fresh folder to run in, definition files written and
// read back as bytes, and whole runs of the program on a scripted keyboard.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "formdef/form_definition.h"
#include "machine/machine.h"
#include "tests/support/files.h"
#include "tests/support/scripted_frontend.h"

// A definition as the file holds it; names and messages in UTF-8, stored as Shift_JIS.
struct DefinitionFile {
  int lockFlag = 0;
  int bytesRemaining = 1600;
  std::array<std::string, 28> fieldName;
  std::array<int, 28> fieldSize{};
  std::array<std::string, 10> messageText;
  std::array<int, 28> fieldColumn{};
  std::array<int, 28> fieldRow{};
  std::array<int, 10> messageColumn{};
  std::array<int, 10> messageRow{};
};

// The 144 lines that the file format gives the definition, each "value " and CR LF.
std::string definitionText(const DefinitionFile& file);

// Line n (1 to 144) of a definition file, without its line end.
std::string fileLine(const std::string& bytes, int n);

// One run of a main flow on a machine and a form of its own; the form stays installed for as
// long as the run object lives, so that the test can look at it afterwards.
struct LayeditRun {
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  FormState form;
  FormStateScope formScope{form};
  ScriptedFrontend keys;
  int status = -1;

  // Runs layeditMain (or the flow given) until it ends or the script runs out.
  LayeditRun& start();
  LayeditRun& start(void (*flow)());
  const DisplayState& display() const { return machine->display; }
};

// A typed-ahead byte in the console input, as an editing key or a plain key leaves it.
void typeAhead(Machine& machine, uint8_t byte, bool editingKey = false);
