#include "tests/terminal/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PtySession::PtySession(const std::string& program, const std::string& folder,
                       const std::vector<std::pair<std::string, std::string>>& environment,
                       int rows, int columns, bool asJob, const TerminalKind& kind,
                       const std::vector<std::string>& arguments)
    : terminal_(rows, columns) {
  terminal_.play(kind);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The settings at start are read before the fork: once the child runs, it may have put the
  // terminal into raw mode already. The slave side stays open here so that the settings can
  // be read after the program has ended.
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
  tcgetattr(slave_, &startSettings_);
  child_ = fork();
  if (child_ == 0) {
    close(master_);
    if (login_tty(slave_) != 0) _exit(126);
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("RPK_DISPLAY", "terminal", 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    if (asJob) {
      const pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpid());
        ::signal(SIGTTOU, SIG_DFL);
        execv(program.c_str(), argv.data());
        _exit(127);
      }
      // The job's parent passes its end on, as the shell's exit status would.
      int status = 0;
      while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  program_ = child_;
  if (asJob) {
    // The job's process id, from the kernel's list of the child's children.
    const std::string children =
        "/proc/" + std::to_string(child_) + "/task/" + std::to_string(child_) + "/children";
    for (int tries = 0; tries < 500; ++tries) {
      std::ifstream list(children);
      pid_t job = -1;
      if (list >> job && job > 0) {
        program_ = job;
        break;
      }
      usleep(2000);
    }
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (child_ > 0 && status_ < 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtySession::send(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pump(10);
    }
  }
}

bool PtySession::pump(int timeoutMs) {
  if (master_ < 0) return false;
  pollfd fd = {master_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return false;
  char buffer[8192];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<size_t>(n));
  terminal_.write(std::string_view(buffer, static_cast<size_t>(n)));
  const std::string answers = terminal_.takeAnswers();
  if (holding_) {
    held_ += answers;
  } else if (!answers.empty()) {
    send(answers);
  }
  return true;
}

bool PtySession::waitFor(const std::function<bool(const VirtualTerminal&)>& condition,
                         int timeoutMs) {
  const int64_t deadline = nowMs() + timeoutMs;
  while (!condition(terminal_)) {
    const int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    pump(static_cast<int>(std::min<int64_t>(left, 50)));
  }
  return true;
}

void PtySession::settle(int quietMs) {
  while (pump(quietMs)) {
  }
}

bool PtySession::waitForRowText(int row, const std::string& text, int timeoutMs) {
  return waitFor(
      [&](const VirtualTerminal& t) { return t.rowText(row).find(text) != std::string::npos; },
      timeoutMs);
}

int PtySession::waitForExit(int timeoutMs) {
  const int64_t deadline = nowMs() + timeoutMs;
  while (status_ < 0) {
    int status = 0;
    const pid_t done = waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (nowMs() > deadline) return -1;
    pump(20);
  }
  settle(50);
  return status_;
}

void PtySession::sendHeldAnswers() {
  holding_ = false;
  send(held_);
  held_.clear();
}

void PtySession::signal(int number) {
  kill(program_, number);
}

char PtySession::processState() const {
  std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state follows the command name, which stands in parentheses.
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

void PtySession::resize(int rows, int columns) {
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  terminal_.resize(rows, columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::hangUp() {
  close(master_);
  master_ = -1;
}

termios PtySession::settings() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}
