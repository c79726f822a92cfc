// The time from a key to the screen, through a real pseudo-terminal: both programs started in
// one, each key written to the terminal's master side on its own, and the time taken until the
// last byte of the update it causes has been read back. An update has ended once no byte has
// come for a while; the terminal answers the programs' start-up questions as one that draws
// ambiguous-width characters one column wide and, given "kitty" or "sixel" on the command line,
// as one that draws pictures of 8 x 16 pixel cells (for sixel with a row to spare below the
// screen), so that the programs show pixels.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/pty_child.h"
#include "machine/display_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// No byte for this long ends an update.
constexpr int QUIET_MS = 40;

double microsSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::micro>(end - start).count();
}

// What the terminal costs by itself: a process that sends back each byte it reads, in raw mode.
[[noreturn]] void echoInRawMode() {
  termios raw;
  tcgetattr(STDIN_FILENO, &raw);
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char buffer[256];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0 || buffer[0] == 'q') _exit(0);
    ssize_t ignored = write(STDOUT_FILENO, buffer, static_cast<size_t>(n));
    (void)ignored;
  }
}

// What the terminal says it draws: nothing but text, kitty's pictures, or sixel.
enum class Pictures { None, Kitty, Sixel };
Pictures pictures = Pictures::None;

class Terminal {
 public:
  // Starts program in folder; an empty program is the echo of echoInRawMode.
  Terminal(const std::string& program, const std::string& folder)
      : started_(Clock::now()), pty_({program}, folder, terminalSize(), [&program] {
          if (program.empty()) echoInRawMode();
        }) {}

  // Reads until no byte has come for QUIET_MS; the time of the last read that brought bytes,
  // and how many came.
  Clock::time_point readUpdate(size_t& bytes) {
    Clock::time_point last = Clock::now();
    bytes = 0;
    for (;;) {
      char buffer[16384];
      const size_t n = pty_.readSome(QUIET_MS, buffer, sizeof buffer);
      if (n == 0) return last;
      last = Clock::now();
      bytes += n;
      answerQueries(std::string_view(buffer, n));
    }
  }

  // The first screen: from the start of the process to its last byte.
  double startUp() {
    size_t bytes;
    return microsSince(started_, readUpdate(bytes));
  }

  // Writes a key's bytes and waits for the update; the time in microseconds, or -1 when no
  // byte came back.
  double key(const std::string& bytes, size_t& updateBytes) {
    const Clock::time_point sent = Clock::now();
    pty_.write(bytes);
    const Clock::time_point last = readUpdate(updateBytes);
    return updateBytes == 0 ? -1 : microsSince(sent, last);
  }

  int waitForExit() {
    size_t bytes;
    for (int tries = 0; tries < 500; ++tries) {
      int status = 0;
      if (waitpid(pty_.pid(), &status, WNOHANG) == pty_.pid()) {
        pty_.ended();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      readUpdate(bytes);
      usleep(10000);
    }
    return -1;
  }

 private:
  // The programs ask where the cursor stands after a character on rows 2, 3 and 4, what the
  // terminal draws, and end each round of questions with the device attributes request, which
  // is answered last.
  void answerQueries(std::string_view bytes) {
    std::string answers;
    for (size_t at = bytes.find("\x1b[6n"); at != std::string_view::npos;
         at = bytes.find("\x1b[6n", at + 1)) {
      answers += "\x1b[" + std::to_string(2 + reports_++) + ";2R";
    }
    if (pictures == Pictures::Kitty && bytes.find("\x1b_Gi=31,") != std::string_view::npos) {
      answers += "\x1b_Gi=31;OK\x1b\\\x1b[?0u";
    }
    for (size_t at = bytes.find("\x1b[c"); at != std::string_view::npos;
         at = bytes.find("\x1b[c", at + 1)) {
      answers += pictures == Pictures::Sixel ? "\x1b[?63;1;2;4;6;9;15;16;22;28c" : "\x1b[?62;c";
    }
    if (!answers.empty()) pty_.write(answers);
  }

  static winsize terminalSize() {
    winsize size = {};
    size.ws_row = pictures == Pictures::Sixel ? TEXT_ROWS + 1 : TEXT_ROWS;
    size.ws_col = TEXT_COLUMNS;
    size.ws_xpixel = static_cast<unsigned short>(size.ws_col * CELL_WIDTH);
    size.ws_ypixel = static_cast<unsigned short>(size.ws_row * CELL_HEIGHT);
    return size;
  }

  Clock::time_point started_;
  PtyChild pty_;
  int reports_ = 0;
};

struct Figures {
  std::vector<double> keys;         // every key but the whole-screen ones
  std::vector<double> wholeScreen;  // RETURN on the first screen of each program
  std::vector<double> startUp;
  std::vector<size_t> bytes;
  int lostUpdates = 0;
};

void record(Figures& figures, Terminal& terminal, const std::string& key, bool whole) {
  size_t bytes = 0;
  const double micros = terminal.key(key, bytes);
  if (micros < 0) {
    ++figures.lostUpdates;
    return;
  }
  (whole ? figures.wholeScreen : figures.keys).push_back(micros);
  figures.bytes.push_back(bytes);
}

void repeat(Figures& figures, Terminal& terminal, const std::string& key, int times) {
  for (int i = 0; i < times; ++i) record(figures, terminal, key, false);
}

const std::string UP = "\x1b[A", DOWN = "\x1b[B", RIGHT = "\x1b[C", LEFT = "\x1b[D";

// The definition editor: a new form's name typed at the prompt, RETURN into the field table,
// sizes and names changed, then the end of the table's input with ESC.
int runDefedit(Figures& figures, const std::string& folder) {
  std::filesystem::remove(std::filesystem::path(folder) / "BENCH.RPK");
  std::filesystem::remove(std::filesystem::path(folder) / "BENCH.rpb");
  Terminal terminal(DEFEDIT_PROGRAM, folder);
  figures.startUp.push_back(terminal.startUp());
  for (const char* letter : {"B", "E", "N", "C", "H"}) record(figures, terminal, letter, false);
  record(figures, terminal, "\r", true);
  repeat(figures, terminal, DOWN, 6);
  repeat(figures, terminal, RIGHT, 12);
  repeat(figures, terminal, LEFT, 4);
  record(figures, terminal, "\r", false);
  for (const char* letter : {"顧", "客", "名"}) record(figures, terminal, letter, false);
  record(figures, terminal, "\r", false);
  repeat(figures, terminal, DOWN, 10);
  repeat(figures, terminal, RIGHT, 8);
  repeat(figures, terminal, UP, 14);
  repeat(figures, terminal, DOWN, 20);
  size_t bytes;
  terminal.key("\x1b", bytes);
  return terminal.waitForExit();
}

// The layout editor on the sample form: RETURN on the file list into the layout, a field moved
// about in move mode, put down, and the editor left with ESC without writing.
int runLayedit(Figures& figures, const std::string& folder) {
  std::filesystem::copy_file(SAMPLES_FOLDER "/MEIBO.RPK",
                             std::filesystem::path(folder) / "MEIBO.RPK",
                             std::filesystem::copy_options::overwrite_existing);
  Terminal terminal(LAYEDIT_PROGRAM, folder);
  figures.startUp.push_back(terminal.startUp());
  record(figures, terminal, "\r", true);
  record(figures, terminal, "\r", false);
  repeat(figures, terminal, RIGHT, 10);
  repeat(figures, terminal, DOWN, 5);
  repeat(figures, terminal, LEFT, 10);
  repeat(figures, terminal, UP, 5);
  record(figures, terminal, "\r", false);
  repeat(figures, terminal, DOWN, 10);
  size_t bytes;
  terminal.key("\x1b", bytes);
  return terminal.waitForExit();
}

// The terminal's own round trip: a key to the echo and back.
void runEcho(std::vector<double>& micros) {
  Terminal terminal("", "/");
  size_t bytes;
  terminal.startUp();
  for (int i = 0; i < 50; ++i) {
    const double spent = terminal.key("x", bytes);
    if (spent >= 0) micros.push_back(spent);
  }
  terminal.key("q", bytes);
  terminal.waitForExit();
}

void report(const char* what, std::vector<double> micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  std::printf("%-38s %5zu keys: median %6.0f us, 99th percentile %6.0f us, largest %6.0f us\n",
              what, micros.size(), micros[micros.size() / 2], micros[micros.size() * 99 / 100],
              micros.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::string mode = argc > 2 ? argv[2] : "blocks";
  if (mode == "kitty") pictures = Pictures::Kitty;
  if (mode == "sixel") pictures = Pictures::Sixel;
  char pattern[] = "/tmp/rpk-key-to-screen-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string folder = pattern;
  Figures defedit, layedit;
  std::vector<double> echo;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    runEcho(echo);
    if (runDefedit(defedit, folder) != 0) ++failures;
    if (runLayedit(layedit, folder) != 0) ++failures;
  }
  std::filesystem::remove_all(folder);

  std::printf("%d rounds of each program, %s; an update ends after %d ms without a byte\n", rounds,
              mode.c_str(), QUIET_MS);
  report("echo in raw mode (the terminal alone)", echo);
  report("defedit, keys", defedit.keys);
  report("defedit, RETURN on the file prompt", defedit.wholeScreen);
  report("layedit, keys", layedit.keys);
  report("layedit, RETURN on the file list", layedit.wholeScreen);
  std::vector<double> all = defedit.keys;
  all.insert(all.end(), layedit.keys.begin(), layedit.keys.end());
  all.insert(all.end(), defedit.wholeScreen.begin(), defedit.wholeScreen.end());
  all.insert(all.end(), layedit.wholeScreen.begin(), layedit.wholeScreen.end());
  report("every key", all);
  std::vector<double> startUp = defedit.startUp;
  startUp.insert(startUp.end(), layedit.startUp.begin(), layedit.startUp.end());
  std::sort(startUp.begin(), startUp.end());
  std::printf("start to first screen: median %.0f us, largest %.0f us\n",
              startUp[startUp.size() / 2], startUp.back());
  size_t largest = 0;
  for (const Figures* f : {&defedit, &layedit}) {
    for (size_t b : f->bytes) largest = std::max(largest, b);
  }
  std::printf("largest update %zu bytes\n", largest);
  if (defedit.lostUpdates || layedit.lostUpdates || failures) {
    std::printf("keys without an update: %d; runs that did not end with status 0: %d\n",
                defedit.lostUpdates + layedit.lostUpdates, failures);
    return 1;
  }
  return 0;
}
