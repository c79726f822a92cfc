#include "tests/defedit/defedit_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "defedit/defedit.h"
#include "formdef/form_definition.h"
#include "platform/run.h"
#include "platform/sjis.h"
#include "tests/support/screen_text.h"

void WatchedFrontend::present(const DisplayState& display) {
  ScriptedFrontend::present(display);
  if (pending() == snapshotPending_ && !snapshot_) {
    snapshot_ = std::make_unique<DisplayState>(display);
  }
}

void DefeditTest::SetUp() {
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
  previousFolder_ = buffer;
  std::string pattern = (std::filesystem::temp_directory_path() / "defedit-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  formState() = FormState{};
  machine_ = std::make_unique<Machine>();
}

void DefeditTest::TearDown() {
  ASSERT_EQ(chdir(previousFolder_.c_str()), 0);
  std::filesystem::remove_all(folder_);
}

int DefeditTest::run(WatchedFrontend& frontend) {
  return runOnFrontend(frontend, *machine_, defeditMain);
}

std::string readFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name << " cannot be read";
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream file(name, std::ios::binary);
  file << bytes;
  ASSERT_TRUE(file.good()) << name << " cannot be written";
}

std::vector<std::string> folderNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

int fieldNameLine(int field) {
  return 2 + 2 * field;
}
int fieldSizeLine(int field) {
  return 3 + 2 * field;
}
int messageLine(int message) {
  return 58 + message;
}
int fieldColumnLine(int field) {
  return 68 + field;
}
int fieldRowLine(int field) {
  return 96 + field;
}
int messageColumnLine(int message) {
  return 124 + message;
}
int messageRowLine(int message) {
  return 134 + message;
}

std::vector<std::string> newDefinitionLines() {
  std::vector<std::string> lines = {"0 ", "1600 "};
  for (int field = 0; field < 28; ++field) {
    lines.push_back("__null ");
    lines.push_back("0 ");
  }
  for (int message = 0; message < 10; ++message) lines.push_back("__null ");
  while (lines.size() < 144) lines.push_back("0 ");
  return lines;
}

std::string definitionText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string sjisItem(std::string_view utf8) {
  return utf8ToSjis(utf8) + " ";
}

std::string cellsAt(const DisplayState& display, int row, int first, int length) {
  return sjisCells(display, row, first, first + length - 1);
}
