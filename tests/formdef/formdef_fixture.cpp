#include "tests/formdef/formdef_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formdef/form_definition.h"

void FolderTest::SetUp() {
  folder_ = std::make_unique<ScratchFolder>("formdef");
}

void FolderTest::TearDown() {
  folder_.reset();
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
