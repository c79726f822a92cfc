#include "tests/rpk/run_rpk.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/files.h"

std::vector<std::string> RpkRun::errLines() const {
  std::vector<std::string> lines;
  std::istringstream stream(err);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

RpkRun runRpk(const std::vector<std::string>& arguments, const std::string& folder) {
  TemporaryFolder capture("rpk-run");
  std::string outPath = capture.file("out");
  std::string errPath = capture.file("err");
  pid_t child = fork();
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(RPK_BINARY));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(RPK_BINARY, argv.data());
    _exit(127);
  }
  RpkRun run;
  int status = 0;
  struct rusage usage = {};
  if (wait4(child, &status, 0, &usage) == child) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.maxResidentKb = usage.ru_maxrss;
  }
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

std::string samplePath(const std::string& name) {
  return std::string(RPK_SAMPLES) + "/" + name;
}
