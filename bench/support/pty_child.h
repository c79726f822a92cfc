// A program that a benchmark starts on a pseudo-terminal of its own: the terminal's master
// side, read and written without blocking, and the child, which is killed if it has not been
// seen to end when this goes.
#pragma once

#include <pty.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class PtyChild {
 public:
  // Starts argv (argv[0] the program's path) in folder, on a terminal of size that says it is
  // a truecolour xterm, with the programs' terminal frontend chosen. inChild runs in the child
  // just before the exec: for more of the environment, or to run something else in its place.
  PtyChild(const std::vector<std::string>& argv, const std::string& folder, winsize size,
           const std::function<void()>& inChild = {});
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  pid_t pid() const { return child_; }
  int master() const { return master_; }

  // Waits up to waitMs for bytes and reads what has come into buffer; the count, or 0 when
  // none came in time or the terminal has closed.
  size_t readSome(int waitMs, char* buffer, size_t size);
  void write(std::string_view bytes);

  // Tells that the child has been reaped, so that nothing is killed.
  void ended() { ended_ = true; }

 private:
  pid_t child_ = -1;
  int master_ = -1;
  bool ended_ = false;
};
