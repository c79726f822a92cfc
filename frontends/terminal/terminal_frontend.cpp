#include "frontends/terminal/terminal_frontend.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontends/terminal/cell_picture.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/screen_painter.h"
#include "frontends/terminal/terminal_takeover.h"

namespace {

// How long the terminal has to answer the cursor position requests at start-up.
constexpr int PROBE_TIMEOUT_MS = 250;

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
  // After a resize or a stop and continue: the size read again and the whole screen to be
  // drawn anew. False when neither has happened.
  bool catchUpWithTerminal();
  void draw();
  void writeOut(const std::string& bytes);

  TerminalTakeover takeover_;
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
  std::string out_;
};

TerminalFrontend::TerminalFrontend() {
  readSize();
  const AmbiguousWidth ambiguous = probeAmbiguousWidth();
  painter_ = ScreenPainter(colourDepthOfEnvironment(), ambiguous);
}

TerminalFrontend::~TerminalFrontend() = default;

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
    if (left <= 0 || takeover_.endRequested() || !readInput(static_cast<int>(left))) break;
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
  catchUpWithTerminal();
  draw();
}

bool TerminalFrontend::catchUpWithTerminal() {
  if (!takeover_.takeRedrawRequest()) return false;
  readSize();
  painter_.invalidate();
  return true;
}

bool TerminalFrontend::readInput(int timeoutMs) {
  const int wakeFd = takeover_.wakeFd();
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) return errno == EINTR || errno == EAGAIN;
  if (ready == 0) return true;
  if (wakeFd >= 0 && (fds[1].revents & POLLIN)) takeover_.drainWake();
  if (fds[0].revents & POLLIN) {
    uint8_t bytes[4096];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count > 0) {
      decoder_.feed(bytes, static_cast<size_t>(count), nowMs());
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
    if (takeover_.endRequested() || ended_) return InputStatus::Ended;
    if (catchUpWithTerminal()) draw();
    if (decoder_.takeRepaintRequest()) {
      painter_.invalidate();
      draw();
    }
    CursorReport late;
    while (decoder_.nextReport(late)) {
    }
    decoder_.timeIs(nowMs());
    if (decoder_.next(event)) {
      // Keys typed while only the size notice shows would act on a screen nobody sees.
      if (noticeShown_) continue;
      return InputStatus::Key;
    }
    // A lone ESC, or a sequence begun, waits for its next byte until the quiet time ends.
    int timeout = decoder_.quietTimeLeft(nowMs());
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
  if (!TerminalTakeover::saveSettings(error)) return nullptr;
  return std::make_unique<TerminalFrontend>();
}
