#include "frontends/terminal/terminal_frontend.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "charset/utf8.h"
#include "frontends/terminal/cell_picture.h"
#include "frontends/terminal/legacy_encoding.h"
#include "frontends/terminal/pixel_mode.h"
#include "frontends/terminal/screen_painter.h"
#include "frontends/terminal/terminal_input.h"
#include "frontends/terminal/terminal_takeover.h"
#include "machine/machine.h"
#include "machine/program_end.h"
#include "render/render.h"

struct ScrollbackPictures::Look {
  // Nothing was asked, or the terminal decodes neither UTF-8 nor the locale's Japanese code.
  bool plainText = true;
  ScreenPainter painter{ColourDepth::Ansi16, AmbiguousWidth::Unknown};
  TextLines textLines;
  // The painter's code, where the terminal speaks one of the locale's.
  std::unique_ptr<LegacyEncoding> legacy;
  std::optional<PixelProtocol> pixels;
  PixelCellSize cell;
};

namespace {

// Where the terminal cannot tell SHIFT+RETURN from RETURN, this stands outside the screen.
constexpr char SHIFT_RETURN_HINT[] = "SHIFT+RETURN = F10";
constexpr int HINT_LENGTH = static_cast<int>(sizeof SHIFT_RETURN_HINT - 1);
// Where the hint has no room, the same said on standard error after the end.
constexpr char SHIFT_RETURN_NOTE[] =
    "this terminal may send the same for Return and Shift+Return: press F10 for SHIFT+RETURN";

// RPK_GRAPHICS: how the screen is shown in the terminal.
enum class GraphicsSetting { Auto, Kitty, Sixel, Blocks };

// Unset or empty is auto; nullopt for a value that names no setting, which the start refuses.
std::optional<GraphicsSetting> graphicsSettingOfEnvironment() {
  const char* setting = std::getenv("RPK_GRAPHICS");
  if (!setting || !*setting || std::strcmp(setting, "auto") == 0) return GraphicsSetting::Auto;
  if (std::strcmp(setting, "kitty") == 0) return GraphicsSetting::Kitty;
  if (std::strcmp(setting, "sixel") == 0) return GraphicsSetting::Sixel;
  if (std::strcmp(setting, "blocks") == 0) return GraphicsSetting::Blocks;
  return std::nullopt;
}

std::string graphicsSettingError() {
  return "RPK_GRAPHICS must be \"auto\", \"kitty\", \"sixel\" or \"blocks\", not \"" +
         escapedForTerminal(std::getenv("RPK_GRAPHICS")) + "\"";
}

bool termStartsWith(const char* prefix) {
  const char* term = std::getenv("TERM");
  return term && std::strncmp(term, prefix, std::strlen(prefix)) == 0;
}

bool insideTmux() {
  return std::getenv("TMUX") || termStartsWith("tmux");
}

// tmux and screen pass neither protocol's pictures on by default.
bool insideMultiplexer() {
  return insideTmux() || std::getenv("STY") || termStartsWith("screen");
}

AmbiguousWidth ambiguousWidthOf(const TerminalAnswers& answers) {
  if (answers.bulletColumns != answers.ellipsisColumns) return AmbiguousWidth::Unknown;
  if (answers.bulletColumns == 1) return AmbiguousWidth::One;
  if (answers.bulletColumns == 2) return AmbiguousWidth::Two;
  return AmbiguousWidth::Unknown;
}

// The pictures that RPK_GRAPHICS asks for, or with auto those that the terminal said it shows.
// A protocol asked for by name gives way to the block elements where the terminal's answers say
// that it lacks it (kitty, asked for sixel, draws nothing and leaves the screen black): its
// device attributes came without sixel, or without an answer to the kitty graphics query before
// them (a query not asked inside a multiplexer). A terminal that answers nothing is taken at
// the setting's word.
TerminalImages imagesOf(const TerminalAnswers& answers) {
  const GraphicsSetting setting = graphicsSettingOfEnvironment().value_or(GraphicsSetting::Auto);
  const bool said = answers.deviceAttributes;
  const bool mayHaveKitty = answers.kittyGraphics || !said || insideMultiplexer();
  const bool mayHaveSixel = answers.sixel() || !said;
  if (setting == GraphicsSetting::Kitty && mayHaveKitty) return TerminalImages::Kitty;
  if (setting == GraphicsSetting::Sixel && mayHaveSixel) return TerminalImages::Sixel;
  if (setting != GraphicsSetting::Auto || insideMultiplexer()) return TerminalImages::None;
  if (answers.kittyGraphics) return TerminalImages::Kitty;
  if (answers.sixel()) return TerminalImages::Sixel;
  return TerminalImages::None;
}

// Whether the locale's name, as the environment gives it, says UTF-8 (or is the C locale):
// then it names no Japanese code, and the C library's locale files and converter modules, which
// reading its code set would map, stay out of the run.
bool localeNamesUtf8() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name && *name) break;
  }
  if (!name || !*name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
    return true;
  }
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The cells in pixels that pixel mode works with, however the terminal gives their size. A
// larger one (a fault, or an answer meant to harm) would have the pictures take gigabytes.
constexpr int CELL_PIXELS_MIN = 4;
constexpr int CELL_WIDTH_MAX = 64;
constexpr int CELL_HEIGHT_MAX = 128;

bool usableCell(const PixelCellSize& cell) {
  return cell.width >= CELL_PIXELS_MIN && cell.width <= CELL_WIDTH_MAX &&
         cell.height >= CELL_PIXELS_MIN && cell.height <= CELL_HEIGHT_MAX;
}

bool isCtrlC(const KeyEvent& event) {
  constexpr uint8_t CTRL_C = 0x03;
  return event.key == PhysicalKey::Character && event.length == 1 && event.bytes[0] == CTRL_C;
}

bool endsFromNotice(const KeyEvent& event) {
  return event.key == PhysicalKey::Escape || isCtrlC(event);
}

// The block elements that a picture may use where the painter draws: all of them only where the
// terminal said that the ambiguous characters take one column.
BlockSet blocksFor(const ScreenPainter& painter) {
  return painter.ambiguousWidth() == AmbiguousWidth::One ? BlockSet::All : BlockSet::NarrowOnly;
}

// What the terminal shows: a notice instead of the screen (the terminal does not decode UTF-8,
// or it is smaller than the screen), or the screen as block elements or as pixels.
enum class Mode { Utf8Notice, TooSmall, Blocks, Pixels };

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A program's whole run, or the moment that one picture takes (ScrollbackPictures): the start-up
// questions alone, the keys typed meanwhile dropped (Ctrl+C the end it would be in a shell), and
// none of the key and image modes switched on.
enum class TerminalRun { Program, OneFrame };

class TerminalFrontend : public Frontend {
 public:
  explicit TerminalFrontend(TerminalRun run = TerminalRun::Program);
  ~TerminalFrontend() override;
  TerminalFrontend(const TerminalFrontend&) = delete;
  TerminalFrontend& operator=(const TerminalFrontend&) = delete;

  void present(const DisplayState& display) override;
  void presentNow(const DisplayState& display);
  InputStatus nextKey(InputWait wait, KeyEvent& event) override;
  // What a one-frame run found out, for the pictures that follow it once it has ended.
  std::unique_ptr<ScrollbackPictures::Look> takeLook();

 private:
  // Asks the start-up questions and waits for the answers; what the user typed meanwhile waits
  // in the decoder.
  void askStartupQuestions();
  void chooseModes(const TerminalAnswers& answers);
  // Answers that came after the start-up gave up on them: once their round is in, the next
  // round is asked and the modes follow what the terminal said, the screen drawn anew.
  void takeLateAnswers();
  // Waits for input for up to timeoutMs (-1: without end) and feeds what comes to the decoder,
  // in UTF-8. False when the input has ended.
  bool readInput(int timeoutMs);
  // The mode that the terminal's answers and size call for.
  Mode wantedMode() const;
  // Takes the wanted mode if it is another: the screen is drawn anew, and the new mode's picture
  // made whole.
  void settleMode();
  // Brings the picture of the mode to the display kept: only the cells given where they are
  // given, else the whole picture. Nothing before the first present.
  void updatePicture(const CellSet* changed = nullptr);
  // Where the 80 x 25 screen stands in the terminal: top_ and left_.
  void placeScreen();
  void drawHint();
  // Whether the hint stands beside the screen: a row below it, or columns right of it.
  bool hintHasRoom() const;
  // Keeps the hint's note for after the end, or takes it back, as RETURN arrives.
  void noteReturn(const KeyEvent& event);
  void readSize();
  // After a resize or a stop and continue: the size read again and the whole screen to be
  // drawn anew. False when neither has happened.
  bool catchUpWithTerminal();
  void draw();
  void writeOut(const std::string& bytes);

  // Forgets what the terminal shows: the next draw paints everything anew.
  void invalidateAll();
  // Paints everything anew, of the display last presented as it is now.
  void repaint();

  TerminalRun run_;
  TerminalTakeover takeover_;
  TerminalInput decoder_;
  ScreenPainter painter_{ColourDepth::Ansi16, AmbiguousWidth::Unknown};
  // The lines over text that the block picture may use, as the terminal's answers allow.
  TextLines textLines_;
  Mode mode_ = Mode::Blocks;
  // The display as the picture of the mode shown, blocks or pixels, has it, so that the next
  // present works out only the cells that changed; a mode taken makes its picture whole.
  ShownDisplay shown_;
  // The display last presented: the machine's own, which lives for the whole run and goes on
  // changing after the present. A repaint or a whole picture between presents shows what it
  // holds then.
  const DisplayState* display_ = nullptr;
  TerminalPicture picture_;
  // Where the terminal shows images (the answers or RPK_GRAPHICS chose them), else none.
  std::unique_ptr<PixelMode> pixels_;
  int rows_ = TEXT_ROWS;
  int columns_ = TEXT_COLUMNS;
  // The screen's top left cell in the terminal (0-based), the same in block and pixel mode.
  int top_ = 0;
  int left_ = 0;
  bool ended_ = false;
  std::string out_;
  // Neither key protocol answered: SHIFT+RETURN arrives as RETURN.
  bool shiftReturnHint_ = false;
  bool hintShown_ = false;
  // The note is kept for after the end; a SHIFT+RETURN arrived (F10, or the terminal tells the
  // two apart after all), so the user has it.
  bool returnNoted_ = false;
  bool shiftReturnArrived_ = false;
  // The terminal does not decode UTF-8 (and speaks no Japanese code instead): only a notice
  // shows, and ESC ends the program.
  bool notUtf8_ = false;
  // The width probes went in the locale's Japanese code.
  bool probesInLocaleCode_ = false;
  // The display that a present left undrawn while keys were waiting (the machine's own, which
  // lives for the whole run), or nullptr.
  const DisplayState* pending_ = nullptr;
  // The terminal does not decode UTF-8 but the locale names a Japanese code: the screen is
  // shown in that code, and typed text comes from it.
  std::unique_ptr<LegacyEncoding> legacy_;
};

TerminalFrontend::TerminalFrontend(TerminalRun run) : run_(run) {
  readSize();
  askStartupQuestions();
  chooseModes(decoder_.answers());
  settleMode();
}

TerminalFrontend::~TerminalFrontend() = default;

// Every round ends with the device attributes request, so a terminal that answers at all is
// known at once to have answered all it will; only silence waits for its bound. An answer that
// comes later still (kitty's first start, loading its fonts) is never taken as keys: the first
// screen is drawn as the answers so far allow, and the answers are taken when they come.
void TerminalFrontend::askStartupQuestions() {
  StartupSetting setting{rows_ >= 4 && columns_ >= 4, insideMultiplexer()};
  if (const std::unique_ptr<LegacyEncoding> code =
          localeNamesUtf8() ? nullptr : LegacyEncoding::ofLocale()) {
    setting.bullet.clear();
    setting.ellipsis.clear();
    code->appendCharacter(0x25CF, true, setting.bullet);
    code->appendCharacter(0x2026, true, setting.ellipsis);
    probesInLocaleCode_ = true;
  }
  decoder_ = TerminalInput(setting);
  const int64_t start = nowMs();
  for (std::string round = decoder_.nextRound(); !round.empty(); round = decoder_.nextRound()) {
    writeOut(round);
    while (!decoder_.takeRoundAnswered()) {
      const int64_t left = start + decoder_.startupBoundMs() - nowMs();
      if (left <= 0 || takeover_.endRequested() || ended_) return;
      if (!readInput(static_cast<int>(left))) {
        ended_ = true;
        return;
      }
      KeyEvent event;
      while (run_ == TerminalRun::OneFrame && decoder_.next(event)) {
        // Raw input takes Ctrl+C for a key: it is made the signal it would have been, which
        // ends the wait at once and, the terminal put back, the process.
        if (isCtrlC(event)) raise(SIGINT);
      }
    }
  }
}

void TerminalFrontend::takeLateAnswers() {
  if (!decoder_.takeRoundAnswered()) return;
  const std::string round = decoder_.nextRound();
  if (!round.empty()) writeOut(round);
  chooseModes(decoder_.answers());
  // The picture is made anew in the new painter's terms, or in the pixels adopted now.
  settleMode();
  updatePicture();
  repaint();
}

void TerminalFrontend::repaint() {
  invalidateAll();
  if (display_) {
    presentNow(*display_);
  } else {
    draw();
  }
}

void TerminalFrontend::chooseModes(const TerminalAnswers& answers) {
  notUtf8_ = !answers.decodesUtf8();
  // Probes in the locale's code measure a terminal that speaks it, and nothing of one in UTF-8.
  AmbiguousWidth ambiguous =
      probesInLocaleCode_ && !notUtf8_ ? AmbiguousWidth::Unknown : ambiguousWidthOf(answers);
  // A multiplexer in between draws what it chooses: no lines over text there.
  if (!insideMultiplexer()) {
    textLines_ =
        TextLines{answers.drawsUnderline(), answers.drawsOverline(), answers.drawsLineColour()};
  }
  if (notUtf8_) {
    legacy_ = LegacyEncoding::ofLocale();
    // In a Japanese code every character beyond ASCII and the half-width katakana takes two
    // columns, but where a converter such as luit stands between, a terminal in UTF-8 draws
    // the ambiguous ones as it does its own: the probes, sent in that code, said how.
    if (legacy_ && ambiguous == AmbiguousWidth::Unknown) ambiguous = AmbiguousWidth::Two;
  }
  painter_ = ScreenPainter(colourDepthOfEnvironment(), ambiguous);
  painter_.setLegacyEncoding(legacy_.get());
  // Pictures need a terminal in UTF-8 (their fallback is the block picture).
  const bool noPictures = notUtf8_;
  if (legacy_) notUtf8_ = false;

  // Each key mode only to a terminal that answered its query: kitty's protocol first, since
  // kitty takes the modifyOtherKeys request for an error. tmux answers neither query but takes
  // the modifyOtherKeys request, and passes SHIFT+RETURN on where its extended-keys option is
  // on; as it does not say whether it is, the hint stays.
  TerminalKeys keys = TerminalKeys::AsTheyCome;
  if (answers.kittyKeyboard) {
    keys = TerminalKeys::KittyDisambiguated;
  } else if (answers.modifyOtherKeys || insideTmux()) {
    keys = TerminalKeys::ModifyOtherKeys;
  }
  shiftReturnHint_ = !answers.kittyKeyboard && !answers.modifyOtherKeys;

  // Pixels where the terminal said it shows them (or where the setting asks for them) and its
  // cell size is known: from its answer, else from the window size in pixels.
  PixelCellSize cell{answers.cellWidth, answers.cellHeight};
  winsize size = {};
  if ((cell.width <= 0 || cell.height <= 0) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
      size.ws_col > 0 && size.ws_row > 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0) {
    cell = PixelCellSize{size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row};
  }
  if ((cell.width <= 0 || cell.height <= 0) && answers.sixelWidth > 0 && answers.sixelHeight > 0) {
    cell = PixelCellSize{answers.sixelWidth / columns_, answers.sixelHeight / rows_};
  }
  TerminalImages images = imagesOf(answers);
  if (!usableCell(cell) || noPictures) images = TerminalImages::None;
  const PixelProtocol protocol =
      images == TerminalImages::Kitty ? PixelProtocol::Kitty : PixelProtocol::Sixel;
  if (images == TerminalImages::None) {
    pixels_.reset();
  } else if (!pixels_ || pixels_->protocol() != protocol) {
    pixels_ = std::make_unique<PixelMode>(protocol, cell);
  } else {
    pixels_->setCellSize(cell);
  }
  if (run_ == TerminalRun::Program) takeover_.setModes(keys, images);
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
    // A terminal that does not read holds a write back for ever; a signal that asks for the end
    // breaks the wait (EINTR), and then nothing more is written.
    if (takeover_.endRequested()) return;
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

void TerminalFrontend::invalidateAll() {
  painter_.invalidate();
  if (pixels_) pixels_->invalidate();
  hintShown_ = false;
}

Mode TerminalFrontend::wantedMode() const {
  if (notUtf8_) return Mode::Utf8Notice;
  if (rows_ < TEXT_ROWS || columns_ < TEXT_COLUMNS) return Mode::TooSmall;
  if (pixels_ && pixels_->fits(rows_)) return Mode::Pixels;
  return Mode::Blocks;
}

void TerminalFrontend::settleMode() {
  const Mode wanted = wantedMode();
  if (wanted == mode_) return;
  mode_ = wanted;
  invalidateAll();
  updatePicture();
}

void TerminalFrontend::updatePicture(const CellSet* changed) {
  if (shown_.empty()) return;
  const DisplayState& display = *display_;
  // A whole picture is of the display as it is now, which the copy takes too, so that the next
  // present is compared with what the picture shows.
  if (!changed) shown_.take(display);
  switch (mode_) {
    case Mode::Utf8Notice:
    case Mode::TooSmall:
      return;
    case Mode::Blocks: {
      pictureDisplay(display, blocksFor(painter_), picture_, changed, textLines_);
      return;
    }
    case Mode::Pixels:
      pixels_->update(display, changed, nowMs());
      return;
  }
}

void TerminalFrontend::placeScreen() {
  // Centred in a larger terminal, in block and pixel mode alike. Where the hint has no row below
  // the screen, the screen moves left as far as the hint needs to stand right of it.
  const int spareColumns = columns_ - TEXT_COLUMNS;
  left_ = spareColumns / 2;
  if (shiftReturnHint_ && rows_ == TEXT_ROWS && spareColumns > HINT_LENGTH) {
    left_ = std::min(left_, spareColumns - HINT_LENGTH - 1);
  }
  top_ = (rows_ - TEXT_ROWS) / 2;
}

bool TerminalFrontend::hintHasRoom() const {
  // As placeScreen leaves it: a terminal of more rows has one below the centred screen; one of
  // 25 rows has the screen moved left to make room for the hint where the columns allow.
  return rows_ > TEXT_ROWS || columns_ > TEXT_COLUMNS + HINT_LENGTH;
}

void TerminalFrontend::noteReturn(const KeyEvent& event) {
  if (event.key != PhysicalKey::Return || !shiftReturnHint_ || shiftReturnArrived_) return;
  if (event.shiftState & SHIFT_STATE_SHIFT) {
    shiftReturnArrived_ = true;
    if (returnNoted_) {
      std::vector<std::string>& lines = machine().afterScreen;
      const auto note = std::find(lines.begin(), lines.end(), SHIFT_RETURN_NOTE);
      if (note != lines.end()) lines.erase(note);
    }
    return;
  }
  // RETURN where SHIFT+RETURN may have been meant, and no hint said F10: the user learns it
  // once the screen is gone. Not on the title, which is the user's.
  if (!returnNoted_ && !hintHasRoom()) {
    sayAfterScreen(SHIFT_RETURN_NOTE);
    returnNoted_ = true;
  }
}

void TerminalFrontend::drawHint() {
  if (!shiftReturnHint_ || hintShown_ || !hintHasRoom()) return;
  // Below the screen where there is a row to spare, else right of its last row (1-based).
  int row = top_ + TEXT_ROWS;
  int column = left_ + TEXT_COLUMNS + 2;
  if (rows_ > top_ + TEXT_ROWS) {
    row = top_ + TEXT_ROWS + 1;
    column = left_ + 1;
  }
  // The cursor's place and the pen are saved and restored around it, so that the painter's
  // knowledge of them stays true and the cursor stays where the screen has it.
  out_ +=
      "\x1b"
      "7\x1b[0m\x1b[" +
      std::to_string(row) + ";" + std::to_string(column) + "H";
  out_ += SHIFT_RETURN_HINT;
  out_ +=
      "\x1b"
      "8";
  hintShown_ = true;
}

void TerminalFrontend::draw() {
  if (ended_) return;
  out_.clear();
  switch (mode_) {
    case Mode::Utf8Notice:
      out_ = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
      out_ +=
          "The terminal must use UTF-8 to show this program.\r\n"
          "Set it to UTF-8, or start the program with RPK_DISPLAY=window.\r\n"
          "ESC ends the program.";
      break;
    case Mode::TooSmall:
      // Too small for the screen: a plain notice instead, until the terminal grows. The pictures
      // go before it shows.
      if (pixels_ && pixels_->protocol() == PixelProtocol::Kitty) out_ = KITTY_DELETE_ALL;
      out_ += "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
      out_ += "The terminal must be at least 80 x 25.\r\nIt is now " + std::to_string(columns_) +
              " x " + std::to_string(rows_) + ".\r\nESC ends the program, saving nothing.";
      break;
    case Mode::Blocks:
      if (shown_.empty()) return;
      placeScreen();
      if (painter_.placeAt(top_, left_, rows_, columns_)) hintShown_ = false;
      painter_.paint(picture_, out_);
      drawHint();
      break;
    case Mode::Pixels:
      if (shown_.empty()) return;
      placeScreen();
      // A whole picture clears the screen, the hint with it.
      if (pixels_->paint(top_ + 1, left_ + 1, out_)) hintShown_ = false;
      drawHint();
      break;
  }
  if (!out_.empty()) writeOut(out_);
}

void TerminalFrontend::present(const DisplayState& display) {
  // What has arrived is taken before drawing: while keys wait (a paste), the program works
  // through them and the screen is drawn once they are done, not once for every key.
  if (!decoder_.hasKey() && !ended_ && !takeover_.endRequested() && !readInput(0)) ended_ = true;
  if (decoder_.hasKey() && !ended_) {
    pending_ = &display;
    return;
  }
  presentNow(display);
}

void TerminalFrontend::presentNow(const DisplayState& display) {
  pending_ = nullptr;
  display_ = &display;
  const CellSet changed = shown_.take(display);
  updatePicture(&changed);
  catchUpWithTerminal();
  draw();
}

bool TerminalFrontend::catchUpWithTerminal() {
  if (!takeover_.takeRedrawRequest()) return false;
  readSize();
  // A terminal whose font changed says so in its window size in pixels: the cells follow.
  winsize size = {};
  if (pixels_ && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      size.ws_row > 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0) {
    const PixelCellSize cell{size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row};
    if (usableCell(cell)) pixels_->setCellSize(cell);
  }
  invalidateAll();
  settleMode();
  return true;
}

bool TerminalFrontend::readInput(int timeoutMs) {
  const int wakeFd = takeover_.wakeFd();
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) return errno == EINTR || errno == EAGAIN;
  if (ready == 0) return true;
  if (wakeFd >= 0 && (fds[1].revents & POLLIN)) takeover_.drainWake();
  if (!(fds[0].revents & POLLIN)) return !(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL));
  uint8_t buffer[4096];
  const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (count <= 0) return false;  // 0 at the end of input, EIO when the terminal has hung up
  if (!legacy_) {
    decoder_.feed(buffer, static_cast<size_t>(count), nowMs());
    return true;
  }
  std::string utf8;
  legacy_->decode(buffer, static_cast<size_t>(count), utf8);
  decoder_.feed(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), nowMs());
  return true;
}

std::unique_ptr<ScrollbackPictures::Look> TerminalFrontend::takeLook() {
  auto look = std::make_unique<ScrollbackPictures::Look>();
  if (notUtf8_) return look;
  look->plainText = false;
  look->painter = painter_;
  look->painter.placeInLines(columns_);
  look->textLines = textLines_;
  // The painter goes on pointing at the code, which moves with its owner.
  look->legacy = std::move(legacy_);
  // A picture in pixels has its 25 rows and the line after it on the screen at once.
  if (pixels_ && rows_ > TEXT_ROWS && columns_ >= TEXT_COLUMNS) {
    look->pixels = pixels_->protocol();
    look->cell = pixels_->cellSize();
  }
  return look;
}

InputStatus TerminalFrontend::nextKey(InputWait wait, KeyEvent& event) {
  bool polled = false;
  for (;;) {
    if (takeover_.endRequested() || ended_) return InputStatus::Ended;
    if (catchUpWithTerminal()) draw();
    if (decoder_.takeRepaintRequest()) {
      // CTRL+L draws everything anew.
      repaint();
    }
    takeLateAnswers();
    decoder_.timeIs(nowMs());
    if (decoder_.next(event)) {
      switch (mode_) {
        case Mode::Utf8Notice:
        case Mode::TooSmall:
          // Where a notice stands instead of the screen, ESC (or Ctrl+C, the key a user tries
          // next) ends the program with nothing saved; other keys would act on a screen nobody
          // sees.
          if (endsFromNotice(event)) return InputStatus::Ended;
          continue;
        case Mode::Blocks:
        case Mode::Pixels:
          noteReturn(event);
          return InputStatus::Key;
      }
    }
    // No key is waiting: the screen is brought up to date before the wait.
    if (pending_) presentNow(*pending_);
    // A lone ESC, or a sequence begun, waits for its next byte until the quiet time ends.
    int timeout = decoder_.quietTimeLeft(nowMs());
    const int phaseLeft =
        mode_ == Mode::Pixels && wait == InputWait::Block ? pixels_->blinkWait(nowMs()) : -1;
    if (phaseLeft == 0) {
      pixels_->turnPhase(nowMs());
      draw();
      continue;
    }
    // The next change of the blink phase ends the wait too.
    if (phaseLeft > 0 && (timeout < 0 || phaseLeft < timeout)) timeout = phaseLeft;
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
  if (!graphicsSettingOfEnvironment()) {
    error = graphicsSettingError();
    return nullptr;
  }
  if (!TerminalTakeover::saveSettings(error)) return nullptr;
  return std::make_unique<TerminalFrontend>();
}

void endByTheSignalThatEndedTheTerminalRun() {
  TerminalTakeover::endByTheSignalThatEndedTheRun();
}

namespace {

// Whether the terminal on standard output can answer questions: standard input is that terminal,
// the process stands in its foreground (a job in the background would stop at the first change
// of its settings), and TERM names a kind of terminal that shows a screen.
bool terminalCanAnswer() {
  struct stat in = {};
  struct stat out = {};
  if (!isatty(STDIN_FILENO) || fstat(STDIN_FILENO, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0 ||
      in.st_rdev != out.st_rdev || tcgetpgrp(STDIN_FILENO) != getpgrp()) {
    return false;
  }
  const char* term = std::getenv("TERM");
  return term && *term && std::strcmp(term, "dumb") != 0;
}

// The screen as 25 lines of text that a terminal shows rightly whatever width it gives the
// ambiguous characters (or that a file keeps): the cells with the narrow block elements only,
// each ambiguous character drawn over the two columns it covers, blanked first.
std::string plainTextPicture(const DisplayState& display) {
  TerminalPicture picture;
  pictureDisplay(display, BlockSet::NarrowOnly, picture);
  const ColourDepth depth = colourDepthOfEnvironment();
  std::string out;
  for (int row = 0; row < TEXT_ROWS; ++row) {
    std::string pen;
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
      const TerminalCell& cell = picture.cells[row * TEXT_COLUMNS + column];
      if (cell.shape == CellShape::RightHalf) continue;
      std::string sgr = "\x1b[0";
      if (cell.style & CELL_STYLE_UNDERLINE) sgr += ";4";
      if (cell.style & CELL_STYLE_BLINK) sgr += ";5";
      sgr += ';';
      appendColourParameters(depth, false, cell.foreground, sgr);
      sgr += ';';
      appendColourParameters(depth, true, cell.background, sgr);
      sgr += 'm';
      if (sgr != pen) out += sgr;
      pen = sgr;
      if (cell.shape == CellShape::AmbiguousLeft) {
        // The cursor is then set to the column after the two: one column wide or two, the
        // character covers exactly these.
        out += "  \b\b";
        appendUtf8(cell.codepoint, out);
        out += "\x1b[" + std::to_string(column + 3) + "G";
      } else {
        appendUtf8(cell.codepoint, out);
      }
    }
    out += "\x1b[0m\n";
  }
  return out;
}

// The composed screen in the terminal's pixels, in the rows from the cursor down: room made for
// them first (the terminal scrolls where it must), the picture drawn at the first of them from
// the place saved there, and the cursor taken to the start of the line after them.
std::string pixelPicture(const DisplayState& display, PixelProtocol protocol, PixelCellSize cell) {
  std::vector<uint8_t> composed(RGB_IMAGE_BYTES);
  composeDisplay(display, BlinkPhase::On, composed.data());
  std::vector<uint8_t> rgb;
  scaleCells(composed.data(), CellRect{0, 0, TEXT_ROWS, TEXT_COLUMNS}, cell, rgb);
  const int width = TEXT_COLUMNS * cell.width;
  const int height = TEXT_ROWS * cell.height;
  const std::string rows = std::to_string(TEXT_ROWS);
  std::string out(TEXT_ROWS, '\n');
  out += "\x1b[" + rows +
         "A\r\x1b"
         "7";
  if (protocol == PixelProtocol::Kitty) {
    // An image of its own, whatever number earlier pictures (other runs among them) took: one
    // sent again under a number the terminal holds would take the place of that one.
    std::random_device random;
    const int id = std::uniform_int_distribution<int>(PIXEL_IMAGE_ID + 1, INT32_MAX)(random);
    appendKittyImage(id, rgb, width, height, out);
  } else {
    appendSixel(rgb, width, height, out);
  }
  out +=
      "\x1b"
      "8\x1b[" +
      rows + "B\r";
  return out;
}

}  // namespace

ScrollbackPictures::ScrollbackPictures() : look_(std::make_unique<Look>()) {}

ScrollbackPictures::~ScrollbackPictures() = default;

bool ScrollbackPictures::open(std::string& error) {
  look_ = std::make_unique<Look>();
  if (!isatty(STDOUT_FILENO)) return true;
  if (!graphicsSettingOfEnvironment()) {
    error = graphicsSettingError();
    return false;
  }
  std::string ignored;
  if (!terminalCanAnswer() || !TerminalTakeover::saveSettings(ignored)) return true;
  look_ = TerminalFrontend(TerminalRun::OneFrame).takeLook();
  TerminalTakeover::endByTheSignalThatEndedTheRun();
  return true;
}

std::string ScrollbackPictures::picture(const DisplayState& display) {
  Look& look = *look_;
  if (look.plainText) return plainTextPicture(display);
  if (look.pixels) return pixelPicture(display, *look.pixels, look.cell);
  TerminalPicture picture;
  pictureDisplay(display, blocksFor(look.painter), picture, nullptr, look.textLines);
  // No wrap at the right margin, as on the editors' screen: a terminal narrower than the screen
  // cuts its rows rather than breaking them.
  std::string out = "\x1b[?7l";
  look.painter.paint(picture, out);
  out += "\x1b[?7h";
  return out;
}
