#include "tests/rpk/run_rpk.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/files.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> RpkRun::errLines() const {
  return linesOf(err);
}

std::vector<std::string> RpkRun::outLines() const {
  return linesOf(out);
}

namespace {

// Runs rpk with standard input from the descriptor, or /dev/null when it is -1; bytes are then
// written to feed (closed after). With terminal (a pseudo-terminal's main side), standard output
// is its other side, and what comes out of it is out.
RpkRun run(const std::vector<std::string>& arguments, const std::string& folder, int in, int feed,
           const std::string& bytes, int terminal = -1) {
  TemporaryFolder capture("rpk-run");
  std::string outPath = capture.file("out");
  std::string errPath = capture.file("err");
  pid_t child = fork();
  if (child == 0) {
    if (feed >= 0) close(feed);
    if (in < 0) in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (terminal >= 0) {
      close(out);
      out = open(ptsname(terminal), O_WRONLY | O_NOCTTY);
    }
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
  if (in >= 0) close(in);
  if (feed >= 0) {
    // rpk may end without reading it all.
    void (*before)(int) = signal(SIGPIPE, SIG_IGN);
    for (size_t done = 0; done < bytes.size();) {
      ssize_t written = write(feed, bytes.data() + done, bytes.size() - done);
      if (written <= 0) break;
      done += static_cast<size_t>(written);
    }
    close(feed);
    signal(SIGPIPE, before);
  }
  RpkRun result;
  int status = 0;
  struct rusage usage = {};
  std::string shown;
  if (terminal >= 0) {
    // Read as it comes, so that the program never waits on a full terminal, until it has ended
    // and nothing is left.
    for (bool ended = false;;) {
      struct pollfd wait = {terminal, POLLIN, 0};
      if (poll(&wait, 1, 50) > 0) {
        char buffer[4096];
        ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count > 0) {
          shown.append(buffer, static_cast<size_t>(count));
          continue;
        }
      }
      if (ended) break;
      ended = wait4(child, &status, WNOHANG, &usage) == child;
      if (ended) child = -1;
    }
  }
  if (child < 0 || wait4(child, &status, 0, &usage) == child) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.maxResidentKb = usage.ru_maxrss;
  }
  result.out = terminal >= 0 ? shown : readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

}  // namespace

RpkRun runRpk(const std::vector<std::string>& arguments, const std::string& folder) {
  return run(arguments, folder, -1, -1, "");
}

RpkRun runRpkOnTerminal(const std::vector<std::string>& arguments, const std::string& folder) {
  int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return {};
  RpkRun result = run(arguments, folder, -1, -1, "", terminal);
  close(terminal);
  return result;
}

RpkRun runRpkOnPipe(const std::vector<std::string>& arguments, const std::string& input,
                    const std::string& folder) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  return run(arguments, folder, ends[0], ends[1], input);
}

std::string samplePath(const std::string& name) {
  return std::string(RPK_SAMPLES) + "/" + name;
}
