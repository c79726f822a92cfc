#include "frontends/terminal/terminal_takeover.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Taken over at the start: the alternate screen; then, on it, no automatic wrap at the right
// margin (a cell in the last column must not scroll the screen), the cursor a blinking
// underline, as the console's own, and hidden.
constexpr char TAKE_OVER[] = "\x1b[?1049h\x1b[?7l\x1b[3 q\x1b[?25l";
// Put back in the reverse order, down to the normal screen; the cursor takes the shape the
// user set up for the terminal.
constexpr char PUT_BACK[] = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";

// The modes chosen once the terminal has answered, by TerminalKeys and TerminalImages: switched
// on after TAKE_OVER (on the alternate screen, where kitty keeps a stack of key modes of its
// own), off before PUT_BACK. Sixel pictures are drawn at the cursor, every terminal's default
// (sixel display mode, ?80, is left alone: terminals of different ages read it the opposite
// way); kitty's images are deleted, sixel pictures go with the screen.
struct ModeSwitch {
  const char* on;
  const char* off;
};
constexpr ModeSwitch KEY_MODES[] = {
    {"", ""}, {"\x1b[>1u", "\x1b[<u"}, {"\x1b[>4;1m", "\x1b[>4;0m"}};
constexpr ModeSwitch IMAGE_MODES[] = {{"", ""}, {"", "\x1b_Ga=d,d=A,q=2\x1b\\"}, {"", "\x1b[2J"}};

const int END_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// Signals whose default action ends the process at once: a crash, or one that the programs give
// no meaning (a timer, a user signal, a pipe, a limit), which still must not leave the terminal
// raw on the alternate screen.
const int FATAL_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS,    SIGFPE,  SIGILL,  SIGUSR1, SIGUSR2,
                             SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,  SIGTRAP};

// All that the signal handlers touch. A handler may run between any two instructions of the
// program, so the flags are sig_atomic_t and the rest is written only while no handler that
// reads it is installed.
struct SignalShared {
  // The signal that asked the program to end (SIGTERM, SIGHUP, SIGINT, SIGQUIT), or 0.
  volatile sig_atomic_t endSignal = 0;
  // SIGWINCH came: the terminal's size is to be read again.
  volatile sig_atomic_t resized = 0;
  // The process went on after a stop: the terminal has been taken again and its screen is to
  // be drawn anew.
  volatile sig_atomic_t continued = 0;
  // The terminal is in our modes, so whoever ends the process (exit, a crash, a stop) puts it
  // back first.
  volatile sig_atomic_t terminalTaken = 0;
  // A signal that ends the process at once has come.
  volatile sig_atomic_t crashed = 0;
  // The write end of the wake-up pipe: a byte here ends the event loop's wait for input.
  int wakeWrite = -1;
  // The key and image modes switched on (indexes into KEY_MODES and IMAGE_MODES).
  volatile sig_atomic_t keyMode = 0;
  volatile sig_atomic_t imageMode = 0;
  // The terminal's settings as the program found them, and ours while it runs.
  termios saved = {};
  termios raw = {};
};

SignalShared shared;

void writeAll(const char* text) {
  ssize_t ignored = write(STDOUT_FILENO, text, std::strlen(text));
  (void)ignored;
}

// The signal that ended the last run of the terminal, for the process to end by once the run
// has said what it had to say (endByTheSignalThatEndedTheRun).
volatile sig_atomic_t endedBySignal = 0;

void putTerminalBack() {
  if (!shared.terminalTaken) return;
  shared.terminalTaken = 0;
  // Only async-signal-safe calls (strlen and write): this also runs in the handler of a crash.
  const bool bySignal = shared.endSignal != 0 || shared.crashed;
  // Ending by a signal, the terminal may have stopped reading: what it has not read yet is
  // dropped, so that neither these bytes nor the settings wait behind it.
  if (bySignal) tcflush(STDOUT_FILENO, TCOFLUSH);
  writeAll(IMAGE_MODES[shared.imageMode].off);
  writeAll(KEY_MODES[shared.keyMode].off);
  writeAll(PUT_BACK);
  tcsetattr(STDIN_FILENO, bySignal ? TCSANOW : TCSADRAIN, &shared.saved);
}

void takeTerminal() {
  shared.terminalTaken = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &shared.raw);
  writeAll(TAKE_OVER);
  writeAll(KEY_MODES[shared.keyMode].on);
  writeAll(IMAGE_MODES[shared.imageMode].on);
}

void wake() {
  if (shared.wakeWrite < 0) return;
  const char byte = 1;
  ssize_t ignored = write(shared.wakeWrite, &byte, 1);
  (void)ignored;
}

void onEndSignal(int signal) {
  shared.endSignal = signal;
  wake();
}

void onResize(int) {
  shared.resized = 1;
  wake();
}

void onStopSignal(int) {
  // Stopped from outside (the terminal's own Ctrl+Z is a key here): the shell gets its terminal
  // as it was, and the process stops with the default action; once continued, the terminal is
  // taken again right here and the screen drawn anew from the main loop.
  const int saved = errno;
  const bool wasTaken = shared.terminalTaken;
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
  shared.continued = 1;
  wake();
  errno = saved;
}

// A job started in the background touches the terminal only once the shell has brought it to the
// foreground, as the shell's own full-screen editors do: it stops here as the kernel would stop it
// at its first change of the settings, before a byte is written; a signal that asks for the end
// meanwhile (timeout's SIGTERM and SIGCONT) ends the wait with the terminal never taken. Where the
// stop signal is ignored or held back, the kernel lets the terminal be changed from the
// background, and so does this.
void waitForTheForeground() {
  struct sigaction stop = {};
  sigaction(SIGTTOU, nullptr, &stop);
  sigset_t held;
  sigprocmask(SIG_BLOCK, nullptr, &held);
  if (stop.sa_handler == SIG_IGN || sigismember(&held, SIGTTOU)) return;
  while (shared.endSignal == 0) {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground < 0 || foreground == getpgrp()) return;
    kill(0, SIGTTOU);
  }
}

void onFatalSignal(int signal) {
  shared.crashed = 1;
  putTerminalBack();
  // SA_RESETHAND gave the signal its default action back: raising it again ends the process
  // as the crash would have.
  raise(signal);
}

}  // namespace

bool TerminalTakeover::saveSettings(std::string& error) {
  if (tcgetattr(STDIN_FILENO, &shared.saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  // Should anything end the process with exit() while the terminal is ours, it is put back.
  static bool exitHookInstalled = false;
  if (!exitHookInstalled) {
    std::atexit(putTerminalBack);
    exitHookInstalled = true;
  }
  return true;
}

TerminalTakeover::TerminalTakeover() {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead_ = pipeEnds[0];
    shared.wakeWrite = pipeEnds[1];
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
  for (int signal : FATAL_SIGNALS) {
    sigaction(signal, nullptr, &previousActions_[signal]);
    // One that the caller has the process ignore stays ignored, as SIGPIPE often is.
    if (previousActions_[signal].sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }

  // Raw input: bytes as typed, no echo, no signals from Ctrl+C or Ctrl+Z, no flow control
  // (Ctrl+S and Ctrl+Q are keys), no CR to LF; and raw output, so LF moves down only.
  shared.raw = shared.saved;
  cfmakeraw(&shared.raw);
  shared.raw.c_cc[VMIN] = 1;
  shared.raw.c_cc[VTIME] = 0;
  waitForTheForeground();
  if (shared.endSignal == 0) takeTerminal();
}

TerminalTakeover::~TerminalTakeover() {
  putTerminalBack();
  for (int signal : END_SIGNALS) sigaction(signal, &previousActions_[signal], nullptr);
  for (int signal : FATAL_SIGNALS) sigaction(signal, &previousActions_[signal], nullptr);
  sigaction(SIGWINCH, &previousActions_[SIGWINCH], nullptr);
  sigaction(SIGTSTP, &previousActions_[SIGTSTP], nullptr);
  endedBySignal = shared.endSignal;
  const int wakeWrite = shared.wakeWrite;
  shared.wakeWrite = -1;
  if (wakeWrite >= 0) close(wakeWrite);
  if (wakeRead_ >= 0) close(wakeRead_);
  shared.endSignal = 0;
  shared.resized = 0;
  shared.continued = 0;
  shared.keyMode = 0;
  shared.imageMode = 0;
}

void TerminalTakeover::setModes(TerminalKeys keys, TerminalImages images) {
  // Off with the old, on with the new: what is put back always matches what was sent. A terminal
  // not taken (the end came before the foreground did) gets them when it is taken, if ever.
  if (shared.terminalTaken) {
    writeAll(IMAGE_MODES[shared.imageMode].off);
    writeAll(KEY_MODES[shared.keyMode].off);
  }
  shared.keyMode = static_cast<int>(keys);
  shared.imageMode = static_cast<int>(images);
  if (shared.terminalTaken) {
    writeAll(KEY_MODES[shared.keyMode].on);
    writeAll(IMAGE_MODES[shared.imageMode].on);
  }
}

void TerminalTakeover::drainWake() const {
  if (wakeRead_ < 0) return;
  char drain[64];
  while (read(wakeRead_, drain, sizeof drain) > 0) {
  }
}

void TerminalTakeover::endByTheSignalThatEndedTheRun() {
  const int signal = endedBySignal;
  if (signal == 0) return;
  endedBySignal = 0;
  std::fflush(nullptr);
  struct sigaction byDefault = {};
  sigemptyset(&byDefault.sa_mask);
  byDefault.sa_handler = SIG_DFL;
  sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

bool TerminalTakeover::endRequested() const {
  return shared.endSignal != 0;
}

bool TerminalTakeover::takeRedrawRequest() {
  if (!shared.resized && !shared.continued) return false;
  shared.resized = 0;
  shared.continued = 0;
  return true;
}
