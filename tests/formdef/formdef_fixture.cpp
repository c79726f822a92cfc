#include "tests/formdef/formdef_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formdef/form_definition.h"

void FolderTest::SetUp() {
  folder_ = std::make_unique<ScratchFolder>("formdef");
  state_ = std::make_unique<TemporaryFolder>("formdef-state");
  const char* state = std::getenv("XDG_STATE_HOME");
  hadState_ = state != nullptr;
  if (state) previousState_ = state;
  setenv("XDG_STATE_HOME", state_->path().c_str(), 1);
}

void FolderTest::TearDown() {
  folder_.reset();
  if (hadState_) {
    setenv("XDG_STATE_HOME", previousState_.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
  state_.reset();
}

int FolderTest::run(MainFlow flow, int keys) {
  for (int i = 0; i < keys; ++i) frontend_.type("x");
  return runOnFrontend(frontend_, run_->machine, flow);
}

std::string newDefinitionText() {
  std::string text = "0 \r\n1600 \r\n";
  for (int i = 0; i < 28; ++i) text += "__null \r\n0 \r\n";
  for (int i = 0; i < 10; ++i) text += "__null \r\n";
  for (int i = 0; i < 76; ++i) text += "0 \r\n";
  return text;
}

std::string definitionText(std::initializer_list<std::pair<int, std::string>> changes) {
  std::vector<std::string> lines;
  std::string text = newDefinitionText();
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(" \r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 3;
  }
  for (const auto& [number, value] : changes) lines[number - 1] = value;
  std::string changed;
  for (const std::string& line : lines) changed += line + " \r\n";
  return changed;
}

bool flowWentOn = false;

void loadFlow() {
  loadFormDefinition();
  flowWentOn = true;
}

void findAndLoadFlow() {
  if (findDefinitionFile()) loadFormDefinition();
  flowWentOn = true;
}

void saveFlow() {
  saveFormDefinition(DefinitionMembers::NamesSizesMessages);
  flowWentOn = true;
}

void defeditSaveFlow() {
  saveFormDefinition(DefinitionMembers::NamesSizesMessages);
  createDataFile();
  flowWentOn = true;
}

void layeditSaveFlow() {
  saveFormDefinition(DefinitionMembers::Places);
  flowWentOn = true;
}

void loadAndSaveFlow() {
  loadFormDefinition();
  saveFormDefinition(DefinitionMembers::NamesSizesMessages);
  flowWentOn = true;
}
