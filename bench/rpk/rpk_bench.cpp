// rpk check against the editors' reader on the same hostile files, and check of many files in
// large folders, run as a user runs it.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formdef/definition_text.h"
#include "rpk/definition_check.h"

namespace {

namespace fs = std::filesystem;

// A folder of the run's own, removed at the end.
struct BenchFolder {
  BenchFolder() {
    char pattern[] = "/tmp/rpk-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    path = pattern;
  }
  ~BenchFolder() { fs::remove_all(path); }
  std::string path;
};

BenchFolder& benchFolder() {
  static BenchFolder folder;
  return folder;
}

std::string writeHostileFile(char byte, int megabytes) {
  std::string name = benchFolder().path + "/H" + std::to_string(static_cast<int>(byte)) + "M" +
                     std::to_string(megabytes) + ".RPK";
  static char block[1 << 20];
  std::memset(block, byte, sizeof block);
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) std::abort();
  for (int i = 0; i < megabytes; ++i) std::fwrite(block, 1, sizeof block, file);
  if (std::fclose(file) != 0) std::abort();
  return name;
}

// check, or the editors' reader, of a file of one item, of blanks or of digits.
void readHostile(benchmark::State& state, char byte, bool check) {
  int megabytes = static_cast<int>(state.range(0));
  std::string name = writeHostileFile(byte, megabytes);
  for (auto _ : state) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) std::abort();
    if (check) {
      CheckResult result = checkDefinitionText(file);
      benchmark::DoNotOptimize(result.findings.size());
    } else {
      FormDefinition definition;
      readDefinitionText(file, definition);
      benchmark::DoNotOptimize(definition);
    }
    std::fclose(file);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(megabytes) << 20);
  fs::remove(name);
}

void checkOneItem(benchmark::State& state) {
  readHostile(state, 'X', true);
}
void checkWhiteSpace(benchmark::State& state) {
  readHostile(state, ' ', true);
}
void checkOneNumber(benchmark::State& state) {
  readHostile(state, '9', true);
}
void readerOneItem(benchmark::State& state) {
  readHostile(state, 'X', false);
}
void readerWhiteSpace(benchmark::State& state) {
  readHostile(state, ' ', false);
}
void readerOneNumber(benchmark::State& state) {
  readHostile(state, '9', false);
}
BENCHMARK(checkOneItem)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(readerOneItem)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(checkWhiteSpace)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(readerWhiteSpace)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(checkOneNumber)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(readerOneNumber)->Arg(100)->Unit(benchmark::kMillisecond);

// rpk check --quiet of 1,000 forms (each with its record file) in a folder of the given number
// of entries, the others files of other names: a folder read once costs its size once. The rpk
// run is the one built beside, or RPK_BENCH_RPK's, to compare another build.
void checkThousandFiles(benchmark::State& state) {
  const char* other = std::getenv("RPK_BENCH_RPK");
  const char* binary = other && *other ? other : RPK_BINARY;
  const int entries = static_cast<int>(state.range(0));
  std::string folder = benchFolder().path + "/many" + std::to_string(entries);
  fs::create_directory(folder);
  FormDefinition form;
  form.bytesRemaining = RECORD_BUDGET - 10;
  form.fieldSize[0] = 10;
  const std::string text = formatDefinitionText(form);
  std::vector<std::string> arguments = {binary, "check", "--quiet"};
  for (int i = 0; i < entries / 2; ++i) {
    char name[32];
    bool form = i < 1000;
    std::snprintf(name, sizeof name, form ? "F%04d.RPK" : "O%05d.TXT", i);
    std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file) std::abort();
    if (form) std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::snprintf(name, sizeof name, form ? "F%04d.rpb" : "P%05d.TXT", i);
    file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file) std::abort();
    if (form) std::fwrite("0123456789", 1, 10, file);
    std::fclose(file);
    if (form) arguments.push_back(folder + "/F" + std::string(name + 1, 4) + ".RPK");
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t child = fork();
    if (child == 0) {
      execv(binary, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) state.SkipWithError("rpk check failed");
  }
  fs::remove_all(folder);
}
BENCHMARK(checkThousandFiles)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
