// Real files in temporary folders, for tests.
#pragma once

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const char* prefix = "rpk");
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A temporary folder that is the current folder for its lifetime; the previous current folder
// comes back at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* prefix = "rpk");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return folder_.path(); }

 private:
  std::string previous_;
  TemporaryFolder folder_;
};

// The bytes of a file; a file that cannot be read fails the test and reads as empty.
std::string readFile(const std::string& path);
// Writes bytes as the whole file; a failure fails the test.
void writeFile(const std::string& path, const std::string& bytes);
// The names in the current folder, hidden ones included, sorted.
std::vector<std::string> folderNames();
