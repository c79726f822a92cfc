#include "frontends/terminal/terminal_frontend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontends/terminal/cell_picture.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/screen_painter.h"

namespace {

// Taken over at the start: the alternate screen; then, on it (the kitty protocol keeps a stack
// of modes for each screen), disambiguated keys, xterm's modifyOtherKeys, no automatic wrap at
// the right margin (a cell in the last column must not scroll the screen), the cursor a
// blinking underline, as the console's own, and hidden.
constexpr char TAKE_OVER[] = "\x1b[?1049h\x1b[>1u\x1b[>4;1m\x1b[?7l\x1b[3 q\x1b[?25l";
// Put back in the reverse order, down to the normal screen; the cursor takes the shape the
// user set up for the terminal.
constexpr char PUT_BACK[] = "\x1b[<u\x1b[>4;0m\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";

// How long the terminal has to answer the cursor position requests at start-up.
constexpr int PROBE_TIMEOUT_MS = 250;

// What the signal handlers may touch: flags, the wake-up pipe, and what they need to put the
// terminal back on a crash.
volatile sig_atomic_t endSignal = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t terminalTaken = 0;
// Set when the process goes on after a stop: the terminal has been taken again and its screen
// is to be drawn anew.
volatile sig_atomic_t continued = 0;
int wakeWrite = -1;
termios savedTermios;
termios rawTermios;

const int END_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
const int FATAL_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void putTerminalBack() {
  if (!terminalTaken) return;
  terminalTaken = 0;
  // Only async-signal-safe calls: this also runs in the handler of a crash.
  ssize_t ignored = write(STDOUT_FILENO, PUT_BACK, sizeof PUT_BACK - 1);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTermios);
}

void takeTerminal() {
  terminalTaken = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios);
  ssize_t ignored = write(STDOUT_FILENO, TAKE_OVER, sizeof TAKE_OVER - 1);
  (void)ignored;
}

void wake() {
  if (wakeWrite < 0) return;
  const char byte = 1;
  ssize_t ignored = write(wakeWrite, &byte, 1);
  (void)ignored;
}

void onEndSignal(int signal) {
  endSignal = signal;
  wake();
}

void onResize(int) {
  resized = 1;
  wake();
}

void onStopSignal(int) {
  // Stopped from outside (the terminal's own Ctrl+Z is a key here): the shell gets its terminal
  // as it was, and the process stops with the default action; once continued, the terminal is
  // taken again right here and the screen drawn anew from the main loop.
  const int saved = errno;
  const bool wasTaken = terminalTaken;
  putTerminalBack();
  struct sigaction stop = {};
  struct sigaction ours = {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  if (wasTaken) takeTerminal();
  continued = 1;
  wake();
  errno = saved;
}

void onFatalSignal(int signal) {
  putTerminalBack();
  // SA_RESETHAND gave the signal its default action back: raising it again ends the process
  // as the crash would have.
  raise(signal);
}

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ColourDepth colourDepthOfEnvironment() {
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm &&
      (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0)) {
    return ColourDepth::TrueColour;
  }
  const char* term = std::getenv("TERM");
  if (term && std::strstr(term, "256color")) return ColourDepth::Palette256;
  // xterm says TERM=xterm but has the 256 colours, whose cube holds the eight exactly; its
  // bright blue of the 16 is a pale one.
  if (std::getenv("XTERM_VERSION")) return ColourDepth::Palette256;
  if (term && (std::strstr(term, "direct") || std::strstr(term, "truecolor"))) {
    return ColourDepth::TrueColour;
  }
  return ColourDepth::Ansi16;
}

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend();
  ~TerminalFrontend() override;
  TerminalFrontend(const TerminalFrontend&) = delete;
  TerminalFrontend& operator=(const TerminalFrontend&) = delete;

  void present(const DisplayState& display) override;
  InputStatus nextKey(InputWait wait, KeyEvent& event) override;

 private:
  AmbiguousWidth probeAmbiguousWidth();
  // Waits for input for up to timeoutMs (-1: without end) and feeds what comes to the decoder.
  // False when the input has ended.
  bool readInput(int timeoutMs);
  void readSize();
  void draw();
  void writeOut(const std::string& bytes);

  int wakeRead_ = -1;
  struct sigaction previousActions_[NSIG] = {};
  TerminalKeyDecoder decoder_;
  ScreenPainter painter_{ColourDepth::Ansi16, AmbiguousWidth::Unknown};
  TerminalPicture picture_;
  // The display the picture was made of, so that the next one works out only what changed.
  std::unique_ptr<DisplayState> previous_ = std::make_unique<DisplayState>();
  bool havePicture_ = false;
  int rows_ = TEXT_ROWS;
  int columns_ = TEXT_COLUMNS;
  bool noticeShown_ = false;
  bool ended_ = false;
  int64_t lastByteMs_ = 0;
  std::string out_;
};

TerminalFrontend::TerminalFrontend() {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead_ = pipeEnds[0];
    wakeWrite = pipeEnds[1];
  }
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onEndSignal;
  for (int signal : END_SIGNALS) sigaction(signal, &action, &previousActions_[signal]);
  action.sa_handler = onResize;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &previousActions_[SIGWINCH]);
  // A stop that the shell has told the process to ignore stays ignored.
  sigaction(SIGTSTP, nullptr, &previousActions_[SIGTSTP]);
  if (previousActions_[SIGTSTP].sa_handler != SIG_IGN) {
    action.sa_handler = onStopSignal;
    sigaction(SIGTSTP, &action, nullptr);
  }
  action.sa_handler = onFatalSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signal : FATAL_SIGNALS) sigaction(signal, &action, &previousActions_[signal]);

  // Raw input: bytes as typed, no echo, no signals from Ctrl+C or Ctrl+Z, no flow control
  // (Ctrl+S and Ctrl+Q are keys), no CR to LF; and raw output, so LF moves down only.
  rawTermios = savedTermios;
  cfmakeraw(&rawTermios);
  rawTermios.c_cc[VMIN] = 1;
  rawTermios.c_cc[VTIME] = 0;
  takeTerminal();
  readSize();
  const AmbiguousWidth ambiguous = probeAmbiguousWidth();
  painter_ = ScreenPainter(colourDepthOfEnvironment(), ambiguous);
}

TerminalFrontend::~TerminalFrontend() {
  putTerminalBack();
  for (int signal : END_SIGNALS) sigaction(signal, &previousActions_[signal], nullptr);
  for (int signal : FATAL_SIGNALS) sigaction(signal, &previousActions_[signal], nullptr);
  sigaction(SIGWINCH, &previousActions_[SIGWINCH], nullptr);
  sigaction(SIGTSTP, &previousActions_[SIGTSTP], nullptr);
  if (wakeWrite >= 0) close(wakeWrite);
  if (wakeRead_ >= 0) close(wakeRead_);
  wakeWrite = -1;
  endSignal = 0;
  resized = 0;
  continued = 0;
}

// Writes ● and … at the start of two rows and asks where the cursor stands after each: column
// 2 means one column wide, column 3 two. Rows 2 and 3, because a report for row 1 reads like
// F3 with modifiers. A terminal that does not answer in time leaves the width unknown; an
// answer that comes later is a report, never keys.
AmbiguousWidth TerminalFrontend::probeAmbiguousWidth() {
  if (rows_ < 3 || columns_ < 4) return AmbiguousWidth::Unknown;
  writeOut("\x1b[2;1H\xe2\x97\x8f\x1b[6n\x1b[3;1H\xe2\x80\xa6\x1b[6n");
  int widths[2] = {0, 0};
  int answers = 0;
  const int64_t deadline = nowMs() + PROBE_TIMEOUT_MS;
  while (answers < 2) {
    CursorReport report;
    while (answers < 2 && decoder_.nextReport(report)) {
      if (report.row != 2 && report.row != 3) continue;
      widths[report.row - 2] = report.column - 1;
      ++answers;
    }
    if (answers == 2) break;
    const int64_t left = deadline - nowMs();
    if (left <= 0 || endSignal || !readInput(static_cast<int>(left))) break;
  }
  if (answers < 2 || widths[0] != widths[1]) return AmbiguousWidth::Unknown;
  if (widths[0] == 1) return AmbiguousWidth::One;
  if (widths[0] == 2) return AmbiguousWidth::Two;
  return AmbiguousWidth::Unknown;
}

void TerminalFrontend::readSize() {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
}

void TerminalFrontend::writeOut(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd out = {STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, 100);
      continue;
    }
    // The terminal has gone: nothing more can be shown, and no key will come.
    ended_ = true;
    return;
  }
}

void TerminalFrontend::draw() {
  if (ended_) return;
  out_.clear();
  if (rows_ < TEXT_ROWS || columns_ < TEXT_COLUMNS) {
    // Too small for the screen: a plain notice instead, until the terminal grows.
    out_ = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
    out_ += "The terminal must be at least 80 x 25.\r\nIt is now " + std::to_string(columns_) +
            " x " + std::to_string(rows_) + ".";
    noticeShown_ = true;
    painter_.invalidate();
    writeOut(out_);
    return;
  }
  if (noticeShown_) {
    noticeShown_ = false;
    painter_.invalidate();
  }
  if (!havePicture_) return;
  painter_.paint(picture_, out_);
  if (!out_.empty()) writeOut(out_);
}

void TerminalFrontend::present(const DisplayState& display) {
  const BlockSet blocks =
      painter_.ambiguousWidth() == AmbiguousWidth::One ? BlockSet::All : BlockSet::NarrowOnly;
  pictureDisplay(display, blocks, picture_, havePicture_ ? previous_.get() : nullptr);
  *previous_ = display;
  havePicture_ = true;
  if (resized || continued) {
    resized = 0;
    continued = 0;
    readSize();
    painter_.invalidate();
  }
  draw();
}

bool TerminalFrontend::readInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  const int ready = poll(fds, wakeRead_ >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) return errno == EINTR || errno == EAGAIN;
  if (ready == 0) return true;
  if (wakeRead_ >= 0 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (read(wakeRead_, drain, sizeof drain) > 0) {
    }
  }
  if (fds[0].revents & POLLIN) {
    uint8_t bytes[4096];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count > 0) {
      decoder_.feed(bytes, static_cast<size_t>(count));
      lastByteMs_ = nowMs();
      return true;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    return false;  // 0 at the end of input, EIO when the terminal has hung up
  }
  return !(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL));
}

InputStatus TerminalFrontend::nextKey(InputWait wait, KeyEvent& event) {
  bool polled = false;
  for (;;) {
    if (endSignal || ended_) return InputStatus::Ended;
    if (resized || continued) {
      resized = 0;
      continued = 0;
      readSize();
      painter_.invalidate();
      draw();
    }
    if (decoder_.takeRepaintRequest()) {
      painter_.invalidate();
      draw();
    }
    CursorReport late;
    while (decoder_.nextReport(late)) {
    }
    if (decoder_.next(event)) {
      // Keys typed while only the size notice shows would act on a screen nobody sees.
      if (noticeShown_) continue;
      return InputStatus::Key;
    }
    int timeout = -1;
    if (decoder_.waitingForMore()) {
      const int64_t left = lastByteMs_ + ESCAPE_QUIET_MS - nowMs();
      if (left <= 0) {
        decoder_.quietTimeElapsed();
        continue;
      }
      timeout = static_cast<int>(left);
    }
    if (wait == InputWait::Poll) {
      if (polled) return InputStatus::Empty;
      polled = true;
      timeout = 0;
    }
    if (!readInput(timeout)) ended_ = true;
  }
}

}  // namespace

std::unique_ptr<Frontend> openTerminalFrontend(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output are no terminal";
    return nullptr;
  }
  if (tcgetattr(STDIN_FILENO, &savedTermios) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  // Should anything end the process with exit() while the terminal is ours, it is put back.
  static bool exitHookInstalled = false;
  if (!exitHookInstalled) {
    std::atexit(putTerminalBack);
    exitHookInstalled = true;
  }
  return std::make_unique<TerminalFrontend>();
}
