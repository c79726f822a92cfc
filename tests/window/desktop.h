// A private X desktop for the window tests: an Xvfb server of its own, the programs started on
// it as child processes, keys typed with xdotool, and screenshots of their windows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/display_state.h"
#include "tests/support/files.h"

using Milliseconds = std::chrono::milliseconds;

// An RGB picture, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  const uint8_t* at(int x, int y) const { return rgb.data() + (y * width + x) * 3; }
  bool isColour(int x, int y, uint8_t r, uint8_t g, uint8_t b) const {
    const uint8_t* p = at(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
  }
  // Whether the image shows the picture (width x height, RGB rows) with its top left corner at
  // pixel (x0, y0).
  bool showsAt(const std::vector<uint8_t>& picture, int pictureWidth, int pictureHeight, int x0,
               int y0) const {
    if (x0 + pictureWidth > width || y0 + pictureHeight > height) return false;
    const size_t row = static_cast<size_t>(pictureWidth) * 3;
    for (int y = 0; y < pictureHeight; ++y) {
      if (std::memcmp(at(x0, y0 + y), &picture[y * row], row) != 0) return false;
    }
    return true;
  }
};

// The window's picture as it should look: the composed 640 x 400 screen at the largest whole
// scale that fits width x height, centred, black around.
Image windowPictureOf(const std::vector<uint8_t>& composed, int width, int height);

// The first pixel in which two pictures differ, as a readable line; empty when they agree.
std::string firstDifference(const Image& actual, const Image& expected);

// Writes the window's picture and the one expected as PNG files in the current folder, named
// for the running test, and says where they are.
std::string keepPictures(const Image& window, const std::vector<uint8_t>& composed);

// A child process with its standard output and error in files of a folder.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& folder, const std::string& outputStem);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once the process has ended within the time, else nullopt. A process killed
  // by a signal reports 128 + the signal.
  std::optional<int> waitForExit(Milliseconds timeout);
  bool running();
  std::string standardError() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string errPath_;
};

// The environment for a program in a window on a display: only what it needs, so that the
// tester's own session leaks nothing in.
std::map<std::string, std::string> windowEnvironment(const std::string& display);

class Desktop {
 public:
  // Starts Xvfb on a display number it picks itself, with one screen of width x height.
  explicit Desktop(int width = 1400, int height = 900);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool ready() const { return display_ != nullptr; }
  const std::string& name() const { return name_; }  // ":N"
  const std::string& failure() const { return failure_; }

  // The top-level window titled title, or title and " - " and its folder, waiting for it to be
  // shown; 0 when none appears.
  unsigned long findWindow(const std::string& title, Milliseconds timeout = Milliseconds(10000));
  // The window's inner size.
  bool windowSize(unsigned long window, int& width, int& height);
  Image screenshot(unsigned long window);

  // Waits until the window shows one of the pictures (the two blink phases, say); returns the
  // index of the one shown, or -1 with what differed last in difference. The screenshot that
  // matched goes to matched when given: a second one could already show the other phase.
  int waitForPicture(unsigned long window, const std::vector<const std::vector<uint8_t>*>& composed,
                     std::string& difference, Milliseconds timeout = Milliseconds(10000),
                     Image* matched = nullptr);

  // Gives the window the keyboard, waiting until the server has done so.
  bool focus(unsigned long window);
  // xdotool: keys by X key name ("shift+Return"), or text typed character by character.
  bool keys(unsigned long window, const std::vector<std::string>& names);
  bool type(unsigned long window, const std::string& utf8);
  bool resize(unsigned long window, int width, int height);
  // Asks the window to close, as a window manager's close button does.
  void requestClose(unsigned long window);
  // The exit status of a terminal whose program has ended, within the time. mlterm (3.9) now and
  // then misses the end of its program until another event comes: where the terminal has not
  // ended after a few seconds, a press of Shift (which types nothing) wakes it.
  std::optional<int> terminalEnd(ChildProcess& terminal, unsigned long window,
                                 Milliseconds timeout = Milliseconds(10000));

 private:
  bool xdotool(const std::vector<std::string>& arguments);
  void bindKeysFor(const std::string& utf8);

  pid_t server_ = -1;
  std::string name_;
  std::string failure_;
  struct _XDisplay* display_ = nullptr;
};

// The processor time, user and system, that a running process has taken so far.
double processCpuSeconds(pid_t pid);

std::string readWholeFile(const std::string& path);
