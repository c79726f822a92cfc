// The sub-commands of rpk, each given its options as the command line set them; each returns
// the exit status: 0 all well, 1 findings (or a file refused), 2 a file that could not be read
// or a wrong use.
#pragma once

#include <string>
#include <vector>

enum class FindingFormat { Text, Gcc, Json, JsonLines };

struct CheckOptions {
  std::vector<std::string> files;
  FindingFormat format = FindingFormat::Text;
  bool quiet = false;
  bool strict = false;
  int maxPerKind = 0;  // 0: all
  bool recursive = false;
};
int runCheck(const CheckOptions& options);

struct ShowOptions {
  std::vector<std::string> files;
  bool recursive = false;  // a folder given is its forms and those of its folders
  bool all = false;
};
int runShow(const ShowOptions& options);

struct ExportOptions {
  std::vector<std::string> files;
  bool recursive = false;  // a folder given is its forms and those of its folders
  std::string format = "json";
  std::string encoding;
  std::string outputFolder;  // one NAME.json or NAME.csv a file there, else standard output
};
int runExport(const ExportOptions& options);

struct ImportOptions {
  std::string file;
  std::string output;
};
int runImport(const ImportOptions& options);

struct RenderOptions {
  std::vector<std::string> files;
  bool recursive = false;  // a folder given is its forms and those of its folders
  std::string output;
  std::string outputFolder;
  std::string screen = "layout";
  int scale = 1;
  bool terminal = false;
};
int runRender(const RenderOptions& options);

struct NewOptions {
  std::vector<std::string> names;
};
int runNew(const NewOptions& options);

struct FormatOptions {
  std::vector<std::string> files;
  bool recursive = false;  // a folder given is its forms and those of its folders
  bool check = false;
};
int runFormat(const FormatOptions& options);
