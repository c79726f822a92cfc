#include "frontends/window/window_frontend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "frontends/window/window_geometry.h"
#include "frontends/window/window_keys.h"
#include "render/render.h"

namespace {

// The text cursor and blinking cells change phase four times a second: two blinks a second.
constexpr Uint32 BLINK_PHASE_MS = 250;

// A rectangle of the picture, in picture pixels, both corners included; empty when
// right < left.
struct PictureBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool empty() const { return right < left; }
};

// The picture's rectangles that hold the cells: one a text row, from its first cell to its last.
std::vector<PictureBox> boxesOf(const CellSet& cells) {
  std::vector<PictureBox> boxes;
  for (int row = 0; row < TEXT_ROWS; ++row) {
    int first = -1, last = -1;
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
      if (!cells.test(row * TEXT_COLUMNS + column)) continue;
      if (first < 0) first = column;
      last = column;
    }
    if (first < 0) continue;
    boxes.push_back(PictureBox{first * CELL_WIDTH, row * CELL_HEIGHT, (last + 1) * CELL_WIDTH - 1,
                               (row + 1) * CELL_HEIGHT - 1});
  }
  return boxes;
}

// SDL's error text on one line, for the message that tells why no window could be opened.
std::string sdlError() {
  std::string text = SDL_GetError();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text.empty() ? "unknown error" : text;
}

class WindowFrontend : public Frontend {
 public:
  explicit WindowFrontend(SDL_Window* window)
      : window_(window),
        on_(RGB_IMAGE_BYTES, 0),
        off_(RGB_IMAGE_BYTES, 0),
        phaseStart_(SDL_GetTicks()) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
      xDisplay_ = info.info.x11.display;
    }
  }

  ~WindowFrontend() override {
    SDL_StopTextInput();
    // The window goes off the screen at once. It is not destroyed, nor SDL shut down: SDL wakes
    // a waiting program by sending an event to its window on a connection of its own, and one
    // sent as the window closed may reach the display server after the window is gone; SDL's
    // closing of that connection then meets the error and Xlib ends the program with status 1.
    // The display server frees the window and everything else when the program ends.
    SDL_HideWindow(window_);
  }

  // No exception leaves the module, whose C++ runtime may not be the program's: the one thing
  // that could be thrown here, a failed allocation, ends the program inside the module.
  void present(const DisplayState& display) noexcept override {
    // Only the cells that changed since the last picture are composed and drawn again.
    const bool first = shown_.empty();
    const CellSet changed = shown_.take(display);
    if (changed.any()) {
      composeCells(display, BlinkPhase::On, changed, on_.data());
      composeCells(display, BlinkPhase::Off, changed, off_.data());
    }
    // A change on the screen starts the blink over with the cursor shown, so that it is seen
    // where it has just moved to: what the other phase showed is drawn again too.
    CellSet redraw = changed;
    if (phase_ == BlinkPhase::Off) redraw |= blinking_;
    blinking_ = blinkingCells(display);
    phase_ = BlinkPhase::On;
    phaseStart_ = SDL_GetTicks();
    if (first) {
      drawWhole();
    } else {
      drawCells(redraw);
    }
  }

  InputStatus nextKey(InputWait wait, KeyEvent& event) noexcept override {
    for (;;) {
      if (closed_) return InputStatus::Ended;
      if (!pending_.empty()) {
        event = pending_.front();
        pending_.pop_front();
        return InputStatus::Key;
      }
      if (wait == InputWait::Poll) {
        SDL_Event sdlEvent;
        if (!SDL_PollEvent(&sdlEvent)) return InputStatus::Empty;
        handle(sdlEvent);
        continue;
      }
      if (blinking_.none()) {
        waitForEvents(-1);
        continue;
      }
      Uint32 elapsed = SDL_GetTicks() - phaseStart_;
      if (elapsed >= BLINK_PHASE_MS) {
        togglePhase();
        continue;
      }
      waitForEvents(static_cast<int>(BLINK_PHASE_MS - elapsed));
    }
  }

 private:
  // Waits up to timeout milliseconds (-1: for ever) for events, and takes them.
  void waitForEvents(int timeout) {
    SDL_Event sdlEvent;
    if (!xDisplay_) {
      if (timeout < 0 ? SDL_WaitEvent(&sdlEvent) : SDL_WaitEventTimeout(&sdlEvent, timeout)) {
        handle(sdlEvent);
      }
      return;
    }
    // SDL's own wait reads the X connection over and over before and after it sleeps, which
    // costs more than the picture of a key. Here the program sleeps on the connection once
    // SDL's queue and Xlib's are empty, and has SDL read it once a wake. A signal (SDL turns an
    // interrupt into a quit event) ends the sleep as an event would.
    if (SDL_PeepEvents(&sdlEvent, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      handle(sdlEvent);
      return;
    }
    XFlush(xDisplay_);
    if (XEventsQueued(xDisplay_, QueuedAlready) == 0) {
      pollfd connection{ConnectionNumber(xDisplay_), POLLIN, 0};
      if (poll(&connection, 1, timeout) == 0) return;
    }
    SDL_PumpEvents();
    while (SDL_PeepEvents(&sdlEvent, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      handle(sdlEvent);
    }
  }

  void togglePhase() {
    phase_ = phase_ == BlinkPhase::On ? BlinkPhase::Off : BlinkPhase::On;
    phaseStart_ += BLINK_PHASE_MS;
    // After a long stall (a suspended process) pick the rhythm up from now.
    if (SDL_GetTicks() - phaseStart_ >= BLINK_PHASE_MS) phaseStart_ = SDL_GetTicks();
    drawCells(blinking_);
  }

  void handle(const SDL_Event& sdlEvent) {
    switch (sdlEvent.type) {
      case SDL_QUIT:
        close();
        return;
      case SDL_WINDOWEVENT:
        switch (sdlEvent.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            close();
            return;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_RESTORED:
            drawWhole();
            return;
          default:
            return;
        }
      case SDL_KEYDOWN: {
        modifiers_ = sdlEvent.key.keysym.mod;
        KeyEvent event;
        if (keyDownEvent(sdlEvent.key.keysym, event)) pending_.push_back(event);
        return;
      }
      case SDL_KEYUP:
        modifiers_ = sdlEvent.key.keysym.mod;
        return;
      case SDL_TEXTINPUT:
        // The text follows the key press that typed it, so the modifiers of that press hold.
        for (const KeyEvent& event : textInputEvents(sdlEvent.text.text, shiftStateOf(modifiers_)))
          pending_.push_back(event);
        return;
      default:
        return;
    }
  }

  // Closing the window is the end of all input: whatever was typed ahead is dropped.
  void close() {
    closed_ = true;
    pending_.clear();
  }

  const std::vector<uint8_t>& picture() const { return phase_ == BlinkPhase::On ? on_ : off_; }

  void drawWhole() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    PictureRect rect = pictureRectFor(surface->w, surface->h);
    blit(surface, rect, PictureBox{0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1});
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
  }

  void drawCells(const CellSet& cells) {
    if (cells.none()) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    PictureRect rect = pictureRectFor(surface->w, surface->h);
    std::vector<SDL_Rect> changed;
    for (const PictureBox& box : boxesOf(cells)) {
      SDL_Rect written = blit(surface, rect, box);
      if (written.w > 0 && written.h > 0) changed.push_back(written);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!changed.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, changed.data(), static_cast<int>(changed.size()));
    }
  }

  // Copies the box of the current picture into the surface, each picture pixel as a square of
  // scale x scale, clipped to the surface. Returns the window rectangle written.
  SDL_Rect blit(SDL_Surface* surface, const PictureRect& rect, const PictureBox& box) {
    const int s = rect.scale;
    int left = std::max(rect.x + box.left * s, 0);
    int top = std::max(rect.y + box.top * s, 0);
    int right = std::min(rect.x + (box.right + 1) * s, surface->w);  // exclusive
    int bottom = std::min(rect.y + (box.bottom + 1) * s, surface->h);
    if (right <= left || bottom <= top) return SDL_Rect{0, 0, 0, 0};

    const std::vector<uint8_t>& rgb = picture();
    const SDL_PixelFormat* format = surface->format;
    const int bytes = format->BytesPerPixel;
    uint8_t* pixels = static_cast<uint8_t*>(surface->pixels);
    for (int wy = top; wy < bottom; ++wy) {
      uint8_t* row = pixels + wy * surface->pitch;
      int py = (wy - rect.y) / s;
      // Each picture row is scale window rows alike: build the first, copy it for the rest.
      if ((wy - rect.y) % s != 0 && wy != top) {
        std::memcpy(row + left * bytes, row - surface->pitch + left * bytes,
                    (right - left) * bytes);
        continue;
      }
      const uint8_t* source = rgb.data() + py * SCREEN_WIDTH * 3;
      // Neighbouring pixels mostly share their colour: map a colour only when it changes.
      uint32_t lastColour = 0xFFFFFFFF;
      Uint32 value = 0;
      for (int wx = left; wx < right; ++wx) {
        const uint8_t* p = source + ((wx - rect.x) / s) * 3;
        uint32_t colour = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        if (colour != lastColour) {
          value = SDL_MapRGB(format, p[0], p[1], p[2]);
          lastColour = colour;
        }
        store(row + wx * bytes, bytes, value);
      }
    }
    return SDL_Rect{left, top, right - left, bottom - top};
  }

  static void store(uint8_t* at, int bytes, Uint32 value) {
    switch (bytes) {
      case 4:
        std::memcpy(at, &value, 4);
        return;
      case 2: {
        Uint16 half = static_cast<Uint16>(value);
        std::memcpy(at, &half, 2);
        return;
      }
      case 3:
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
        at[0] = static_cast<uint8_t>(value >> 16);
        at[1] = static_cast<uint8_t>(value >> 8);
        at[2] = static_cast<uint8_t>(value);
#else
        at[0] = static_cast<uint8_t>(value);
        at[1] = static_cast<uint8_t>(value >> 8);
        at[2] = static_cast<uint8_t>(value >> 16);
#endif
        return;
      default:
        *at = static_cast<uint8_t>(value);
        return;
    }
  }

  SDL_Window* window_;
  // The X display's connection when SDL drives one; null on other video drivers.
  Display* xDisplay_ = nullptr;
  std::vector<uint8_t> on_;
  std::vector<uint8_t> off_;
  // The display the two pictures were composed from.
  ShownDisplay shown_;
  CellSet blinking_;
  BlinkPhase phase_ = BlinkPhase::On;
  Uint32 phaseStart_;
  std::deque<KeyEvent> pending_;
  uint16_t modifiers_ = 0;
  bool closed_ = false;
};

// The video drivers worth trying, as SDL's driver setting: only those for which a display is
// at hand. SDL would otherwise fall back to a window that nobody can see, and the display
// libraries it tries on the way write messages of their own to standard error. A driver that
// the user names in SDL_VIDEODRIVER overrides this.
std::string displayDrivers() {
  std::string drivers;
  auto add = [&](const char* name) { drivers += (drivers.empty() ? "" : ",") + std::string(name); };
  auto set = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  if (set("DISPLAY")) add("x11");
  if (set("WAYLAND_DISPLAY")) add("wayland");
  if (drivers.empty() && access("/dev/dri", F_OK) == 0) add("kmsdrm");
  return drivers;
}

}  // namespace

std::unique_ptr<Frontend> openWindowFrontend(const char* title, std::string& error) {
  std::string drivers = displayDrivers();
  if (drivers.empty() && !std::getenv("SDL_VIDEODRIVER")) {
    error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  // The picture is drawn pixel by pixel into the window's own surface. SDL would otherwise put
  // a 3-D renderer under that surface, which on a machine without a graphics card renders in
  // software at many times the cost, and recreates the window on the way.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SDL's own signal handlers stay: an interrupt closes the window, which ends the program.
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const char* display = std::getenv("DISPLAY");
    error = "cannot open a window" +
            (display && *display ? " on DISPLAY " + std::string(display) : std::string()) + ": " +
            sdlError();
    SDL_Quit();
    return nullptr;
  }
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
  int scale = pictureScaleFor(usable.w, usable.h);
  SDL_Window* window =
      SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale,
                       SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
  if (!window) {
    error = "cannot open a window: " + sdlError();
    SDL_Quit();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, SCREEN_WIDTH, SCREEN_HEIGHT);
  SDL_StartTextInput();
  return std::make_unique<WindowFrontend>(window);
}
