// Loading and saving a definition, and reading files built to hurt the reader: one item of
// 10 or 100 MB, as much white space, as many digits. Each benchmark reports the process's peak
// resident set after it ran; the reader holds one block whatever the file, so the figure must
// not grow with the file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "formdef/definition_text.h"
#include "formdef/form_definition.h"
#include "machine/machine.h"

namespace {

// A folder of its own for the run, made in the system's temporary folder and removed at exit,
// and the machine and form that the file operations work on.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "formdef-bench-XXXXXX");
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    if (chdir(path_.c_str()) != 0) std::abort();
  }
  ~BenchFolder() {
    if (chdir("/") == 0) std::filesystem::remove_all(path_);
  }

 private:
  std::string path_;
  Machine machine_;
  MachineScope machineScope_{machine_};
  FormState form_;
  FormStateScope formScope_{form_};
};

BenchFolder& benchFolder() {
  static BenchFolder folder;
  return folder;
}

void setName(const char* name) {
  std::memset(definitionFileName(), 0, DEFINITION_FILE_NAME_SIZE);
  std::strcpy(definitionFileName(), name);
}

void reportPeakMemory(benchmark::State& state) {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
}

// Every slot at its longest: names of 16 bytes, messages of 60, numbers of five digits.
void fillDefinition() {
  FormDefinition& definition = formDefinition();
  definition.lockFlag = 2;
  definition.bytesRemaining = -1234;
  for (int i = 0; i < FIELD_COUNT; ++i) {
    std::memset(definition.fieldName[i], 'A' + i % 26, FIELD_NAME_MAX);
    definition.fieldSize[i] = 60;
    definition.fieldColumn[i] = -32768;
    definition.fieldRow[i] = 32767;
  }
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    std::memset(definition.messageText[i], 'a' + i, MESSAGE_MAX);
    definition.messageColumn[i] = 12345;
    definition.messageRow[i] = -12345;
  }
}

void saveFullDefinition(benchmark::State& state) {
  benchFolder();
  setName("FULL.RPK");
  fillDefinition();
  for (auto _ : state) saveFormDefinition(DefinitionMembers::NamesSizesMessages);
  reportPeakMemory(state);
}
BENCHMARK(saveFullDefinition)->Unit(benchmark::kMicrosecond);

void loadFullDefinition(benchmark::State& state) {
  benchFolder();
  setName("FULL.RPK");
  fillDefinition();
  saveFormDefinition(DefinitionMembers::NamesSizesMessages);
  for (auto _ : state) {
    loadFormDefinition();
    benchmark::DoNotOptimize(formDefinition());
  }
  reportPeakMemory(state);
}
BENCHMARK(loadFullDefinition)->Unit(benchmark::kMicrosecond);

// Writes a file of megabytes times 1 MB of the given byte, a block at a time.
void writeHostileFile(const char* name, char byte, int megabytes) {
  static char block[1 << 20];
  std::memset(block, byte, sizeof block);
  std::FILE* file = std::fopen(name, "wb");
  if (!file) std::abort();
  for (int i = 0; i < megabytes; ++i) std::fwrite(block, 1, sizeof block, file);
  if (std::fclose(file) != 0) std::abort();
}

void readHostileFile(benchmark::State& state, char byte) {
  benchFolder();
  int megabytes = static_cast<int>(state.range(0));
  std::string name = std::string("H") + std::to_string(static_cast<int>(byte)) + "M" +
                     std::to_string(megabytes) + ".RPK";
  writeHostileFile(name.c_str(), byte, megabytes);
  setName(name.c_str());
  for (auto _ : state) {
    loadFormDefinition();
    benchmark::DoNotOptimize(formDefinition());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(megabytes) << 20);
  reportPeakMemory(state);
  std::filesystem::remove(name);
}

void readOneItem(benchmark::State& state) {
  readHostileFile(state, 'X');
}
void readWhiteSpace(benchmark::State& state) {
  readHostileFile(state, ' ');
}
void readOneNumber(benchmark::State& state) {
  readHostileFile(state, '9');
}
// The anchor: the same file of one item read by plain fread in the reader's block size, and
// nothing done with the bytes, as dd would.
void readPlainFile(benchmark::State& state) {
  benchFolder();
  int megabytes = static_cast<int>(state.range(0));
  std::string name = "PLAIN";
  name += std::to_string(megabytes) + ".RPK";
  writeHostileFile(name.c_str(), 'X', megabytes);
  static char block[DEFINITION_READ_BLOCK_SIZE];
  for (auto _ : state) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) std::abort();
    size_t total = 0;
    while (size_t count = std::fread(block, 1, sizeof block, file)) total += count;
    std::fclose(file);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(megabytes) << 20);
  reportPeakMemory(state);
  std::filesystem::remove(name);
}
BENCHMARK(readPlainFile)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(readOneItem)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(readWhiteSpace)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(readOneNumber)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
