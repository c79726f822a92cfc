#include "tests/window/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "charset/utf8.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Starts argv[0] (searched in PATH) with exactly the given environment. Standard input comes
// from /dev/null; standard output and error go to the files given, or to /dev/null.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& folder, const std::string& outPath, const std::string& errPath,
            int keepFd = -1) {
  std::vector<std::string> envText;
  for (const auto& [key, value] : env) envText.push_back(key + "=" + value);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::string program = argv[0];
  if (program.find('/') == std::string::npos) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
      std::string candidate = std::string(dir) + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) {
        program = candidate;
        break;
      }
    }
  }

  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  // As from a terminal, whatever the test runner ignores.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  int in = open("/dev/null", O_RDONLY);
  int out =
      open(outPath.empty() ? "/dev/null" : outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err =
      open(errPath.empty() ? "/dev/null" : errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  for (int fd = 3; fd < 256; ++fd)
    if (fd != keepFd) close(fd);
  if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
  execve(program.c_str(), args.data(), envp.data());
  _exit(127);
}

std::optional<int> reap(pid_t pid, Milliseconds timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    if (done < 0) return -1;
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(Milliseconds(10));
  }
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!reap(pid, Milliseconds(3000))) {
    kill(pid, SIGKILL);
    reap(pid, Milliseconds(3000));
  }
}

// Accepts X errors (a window that went away under a query) instead of ending the test.
int ignoreXError(Display*, XErrorEvent*) {
  return 0;
}

std::string windowTitle(Display* display, Window window) {
  char* name = nullptr;
  if (!XFetchName(display, window, &name) || !name) return {};
  std::string title = name;
  XFree(name);
  return title;
}

}  // namespace

Image windowPictureOf(const std::vector<uint8_t>& composed, int width, int height) {
  int scale = std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT);
  if (scale < 1) scale = 1;
  int left = (width - SCREEN_WIDTH * scale) / 2;
  int top = (height - SCREEN_HEIGHT * scale) / 2;
  Image image;
  image.width = width;
  image.height = height;
  image.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int px = x - left, py = y - top;
      if (px < 0 || py < 0 || px >= SCREEN_WIDTH * scale || py >= SCREEN_HEIGHT * scale) continue;
      const uint8_t* source = composed.data() + ((py / scale) * SCREEN_WIDTH + px / scale) * 3;
      std::memcpy(image.rgb.data() + (static_cast<size_t>(y) * width + x) * 3, source, 3);
    }
  }
  return image;
}

std::string firstDifference(const Image& actual, const Image& expected) {
  if (actual.width != expected.width || actual.height != expected.height) {
    std::ostringstream out;
    out << "size " << actual.width << "x" << actual.height << ", expected " << expected.width << "x"
        << expected.height;
    return out.str();
  }
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const uint8_t* a = actual.at(x, y);
      const uint8_t* e = expected.at(x, y);
      if (std::memcmp(a, e, 3) == 0) continue;
      char text[160];
      std::snprintf(text, sizeof text, "pixel (%d, %d) is %02X%02X%02X, expected %02X%02X%02X", x,
                    y, a[0], a[1], a[2], e[0], e[1], e[2]);
      return text;
    }
  }
  return {};
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env, const std::string& folder,
                           const std::string& outputStem)
    : errPath_(outputStem + ".stderr") {
  pid_ = spawn(argv, env, folder, outputStem + ".stdout", errPath_);
}

ChildProcess::~ChildProcess() {
  if (!status_) stop(pid_);
}

std::optional<int> ChildProcess::waitForExit(Milliseconds timeout) {
  if (!status_) status_ = reap(pid_, timeout);
  return status_;
}

bool ChildProcess::running() {
  return !waitForExit(Milliseconds(0));
}

std::string ChildProcess::standardError() const {
  return readWholeFile(errPath_);
}

std::map<std::string, std::string> windowEnvironment(const std::string& display) {
  std::map<std::string, std::string> env = {
      {"DISPLAY", display},
      {"PATH", "/usr/bin:/bin"},
      {"LANG", "C.UTF-8"},
      {"RPK_DISPLAY", "window"},
  };
  // A sanitized build passes its settings on to the programs it starts, but for the leak check:
  // the desktop's libraries that SDL loads and unloads again (D-Bus, the X input method) leave
  // allocations behind at exit that cannot be told from ours once their code is gone.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  env["ASAN_OPTIONS"] += (env["ASAN_OPTIONS"].empty() ? "" : ":") + std::string("detect_leaks=0");
  return env;
}

Desktop::Desktop(int width, int height) {
  int ready[2];
  if (pipe(ready) != 0) {
    failure_ = "no pipe";
    return;
  }
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen,
                   "-nolisten", "tcp", "-ac", "-noreset"},
                  {{"PATH", "/usr/bin:/bin"}}, "", "", "", ready[1]);
  close(ready[1]);
  // Xvfb writes its display number to the pipe once it takes connections.
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  auto end = Clock::now() + Milliseconds(15000);
  while (Clock::now() < end) {
    int left =
        static_cast<int>(std::chrono::duration_cast<Milliseconds>(end - Clock::now()).count());
    if (poll(&wait, 1, left) <= 0) break;
    char c;
    if (read(ready[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number.push_back(c);
  }
  close(ready[0]);
  if (number.empty()) {
    failure_ = "Xvfb did not start (is the Debian package xvfb installed?)";
    return;
  }
  name_ = ":" + number;
  XSetErrorHandler(ignoreXError);
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) failure_ = "cannot connect to Xvfb on " + name_;
}

Desktop::~Desktop() {
  if (display_) XCloseDisplay(display_);
  stop(server_);
}

unsigned long Desktop::findWindow(const std::string& title, Milliseconds timeout) {
  auto end = Clock::now() + timeout;
  do {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
        if (attributes.map_state != IsViewable) continue;
        // A program's window is titled with its name and, after " - ", its folder.
        const std::string shown = windowTitle(display_, children[i]);
        if (shown == title || shown.rfind(title + " - ", 0) == 0) found = children[i];
      }
      if (children) XFree(children);
    }
    if (found) return found;
    std::this_thread::sleep_for(Milliseconds(50));
  } while (Clock::now() < end);
  return 0;
}

bool Desktop::windowSize(unsigned long window, int& width, int& height) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

Image Desktop::screenshot(unsigned long window) {
  Image image;
  int width = 0, height = 0;
  if (!windowSize(window, width, height)) return image;
  XImage* shot = XGetImage(display_, window, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!shot) return image;
  auto shiftOf = [](unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return shift;
  };
  int redShift = shiftOf(shot->red_mask), greenShift = shiftOf(shot->green_mask),
      blueShift = shiftOf(shot->blue_mask);
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width) * height * 3);
  // The usual 32-bit pixels are read straight from the image data; XGetPixel serves the rest.
  bool direct = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint8_t*>(shot->data) + y * shot->bytes_per_line;
    for (int x = 0; x < width; ++x) {
      unsigned long pixel;
      if (direct) {
        uint32_t word;
        std::memcpy(&word, row + x * 4, 4);
        pixel = word;
      } else {
        pixel = XGetPixel(shot, x, y);
      }
      uint8_t* p = image.rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
      p[0] = static_cast<uint8_t>((pixel & shot->red_mask) >> redShift);
      p[1] = static_cast<uint8_t>((pixel & shot->green_mask) >> greenShift);
      p[2] = static_cast<uint8_t>((pixel & shot->blue_mask) >> blueShift);
    }
  }
  XDestroyImage(shot);
  return image;
}

int Desktop::waitForPicture(unsigned long window,
                            const std::vector<const std::vector<uint8_t>*>& composed,
                            std::string& difference, Milliseconds timeout, Image* matched) {
  auto end = Clock::now() + timeout;
  do {
    Image shot = screenshot(window);
    for (size_t i = 0; i < composed.size(); ++i) {
      std::string differs =
          firstDifference(shot, windowPictureOf(*composed[i], shot.width, shot.height));
      if (differs.empty()) {
        if (matched) *matched = std::move(shot);
        return static_cast<int>(i);
      }
      if (i == 0) difference = differs;
    }
    std::this_thread::sleep_for(Milliseconds(20));
  } while (Clock::now() < end);
  return -1;
}

bool Desktop::xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  char errPath[] = "/tmp/rpk-xdotool-XXXXXX";
  int errFd = mkstemp(errPath);
  if (errFd < 0) return false;
  close(errFd);
  pid_t pid = spawn(argv, {{"DISPLAY", name_}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}}, "",
                    "", errPath);
  std::optional<int> status = reap(pid, Milliseconds(20000));
  if (!status) stop(pid);
  if (status != 0) failure_ = "xdotool failed: " + readWholeFile(errPath);
  unlink(errPath);
  return status == 0;
}

bool Desktop::focus(unsigned long window) {
  return xdotool({"windowfocus", "--sync", std::to_string(window)});
}

bool Desktop::keys(unsigned long window, const std::vector<std::string>& names) {
  std::vector<std::string> arguments = {"windowfocus", "--sync",  std::to_string(window),
                                        "key",         "--delay", "40"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  return xdotool(arguments);
}

namespace {

// The code points of UTF-8 text; the tests type only well-formed text, and anything else ends it.
std::vector<uint32_t> codePoints(const std::string& utf8) {
  std::vector<uint32_t> points;
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Character character = decodeUtf8(std::string_view(utf8).substr(i));
    if (character.kind != Utf8Character::Kind::Complete) break;
    points.push_back(character.codepoint);
    i += character.length;
  }
  return points;
}

}  // namespace

// xdotool types a character that the keyboard map lacks by binding it to a spare key for the
// moment of the key press and unbinding it at once; a loaded machine can read the press after
// the unbinding and lose the character. Every character is therefore given a key of its own
// that stays bound for the rest of the desktop's life.
void Desktop::bindKeysFor(const std::string& utf8) {
  if (!display_) return;
  int first = 0, last = 0;
  XDisplayKeycodes(display_, &first, &last);
  for (uint32_t point : codePoints(utf8)) {
    KeySym keysym = point < 0x100 ? point : 0x1000000 | point;
    if (XKeysymToKeycode(display_, keysym) != 0) continue;
    int perKeycode = 0;
    KeySym* map =
        XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &perKeycode);
    for (int code = last; code >= first; --code) {
      const KeySym* symbols = map + (code - first) * perKeycode;
      bool spare = true;
      for (int k = 0; k < perKeycode; ++k) spare = spare && symbols[k] == NoSymbol;
      if (!spare) continue;
      KeySym both[2] = {keysym, keysym};
      XChangeKeyboardMapping(display_, code, 2, both, 1);
      break;
    }
    XFree(map);
    XSync(display_, False);
  }
}

bool Desktop::type(unsigned long window, const std::string& utf8) {
  bindKeysFor(utf8);
  return xdotool({"windowfocus", "--sync", std::to_string(window), "type", "--delay", "40", utf8});
}

bool Desktop::resize(unsigned long window, int width, int height) {
  return xdotool({"windowsize", "--sync", std::to_string(window), std::to_string(width),
                  std::to_string(height)});
}

void Desktop::requestClose(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

std::optional<int> Desktop::terminalEnd(ChildProcess& terminal, unsigned long window,
                                        Milliseconds timeout) {
  const Milliseconds first = std::min(timeout, Milliseconds(3000));
  if (const std::optional<int> status = terminal.waitForExit(first)) return status;
  keys(window, {"shift"});
  return terminal.waitForExit(timeout - first);
}

double processCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields 14 and 15 (user and system time) follow the command name in parentheses.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) user = std::stoull(field);
    if (n == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
