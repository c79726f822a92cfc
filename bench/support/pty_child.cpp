#include "bench/support/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

PtyChild::PtyChild(const std::vector<std::string>& argv, const std::string& folder, winsize size,
                   const std::function<void()>& inChild) {
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("RPK_DISPLAY", "terminal", 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    if (inChild) inChild();
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyChild::~PtyChild() {
  if (child_ > 0 && !ended_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

size_t PtyChild::readSome(int waitMs, char* buffer, size_t size) {
  pollfd fd = {master_, POLLIN, 0};
  if (poll(&fd, 1, waitMs) <= 0) return 0;
  const ssize_t n = read(master_, buffer, size);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void PtyChild::write(std::string_view bytes) {
  ssize_t ignored = ::write(master_, bytes.data(), bytes.size());
  (void)ignored;
}
