#include "tests/formdef/formdef_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formdef/form_definition.h"

void FolderTest::SetUp() {
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
  previousFolder_ = buffer;
  std::string pattern = (std::filesystem::temp_directory_path() / "formdef-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  formState() = FormState{};
  machine_ = std::make_unique<Machine>();
}

void FolderTest::TearDown() {
  ASSERT_EQ(chdir(previousFolder_.c_str()), 0);
  std::filesystem::remove_all(folder_);
}

int FolderTest::run(MainFlow flow, int keys) {
  for (int i = 0; i < keys; ++i) frontend_.type("x");
  return runOnFrontend(frontend_, *machine_, flow);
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

std::string newDefinitionText() {
  std::string text = "0 \r\n1600 \r\n";
  for (int i = 0; i < 28; ++i) text += "__null \r\n0 \r\n";
  for (int i = 0; i < 10; ++i) text += "__null \r\n";
  for (int i = 0; i < 76; ++i) text += "0 \r\n";
  return text;
}
