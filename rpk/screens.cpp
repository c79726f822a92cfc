#include "rpk/screens.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

#include "charset/utf8.h"
#include "defedit/defedit.h"
#include "defedit/editor_texts.h"
#include "files/directory.h"
#include "formdef/form_definition.h"
#include "layedit/file_selection.h"
#include "layedit/layedit.h"
#include "machine/machine.h"
#include "machine/program_end.h"
#include "render/render.h"
#include "rpk/text.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

namespace fs = std::filesystem;

// Keys from a list; when they run out, input has ended and the program stops where it waits.
class KeyListFrontend : public Frontend {
 public:
  void add(const KeyEvent& event) { keys_.push_back(event); }
  void present(const DisplayState&) override {}
  InputStatus nextKey(InputWait, KeyEvent& event) override {
    if (keys_.empty()) return InputStatus::Ended;
    event = keys_.front();
    keys_.pop_front();
    return InputStatus::Key;
  }

 private:
  std::deque<KeyEvent> keys_;
};

// The base name that the editors' prompt takes for the file: 1 to 8 letters and digits.
std::string promptName(const fs::path& path) {
  std::string stem = path.stem().string();
  bool typeable = !stem.empty() && stem.size() <= 8;
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) typeable = false;
  }
  return typeable ? stem : "FORM";
}

// A folder of its own for the run, removed with what it holds; the working folder is put back.
class ScratchRun {
 public:
  bool open(std::string& error) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/rpk-render-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
      error = "no scratch folder: " + std::string(std::strerror(errno));
      return false;
    }
    folder_ = name.data();
    previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous_ < 0 || chdir(folder_.c_str()) != 0) {
      error = "cannot enter the scratch folder: " + std::string(std::strerror(errno));
      return false;
    }
    return true;
  }
  const std::string& folder() const { return folder_; }
  ~ScratchRun() {
    if (previous_ >= 0) {
      if (fchdir(previous_) != 0) {
        // The folder the run started in is gone; the process goes on where it is.
      }
      close(previous_);
    }
    if (!folder_.empty()) {
      std::error_code ignored;
      fs::remove_all(folder_, ignored);
    }
  }

 private:
  std::string folder_;
  int previous_ = -1;
};

// defedit's screens show the name typed at its prompt, which takes letters and digits only: the
// file's own name, as defedit holds a name (in upper case, within its slot), takes its place
// where the prompt could not take it.
void showOwnName(const std::string& ownName, FormScreen screen) {
  std::string shown = upperCaseName(definitionFileNameShown(ownName));
  char* typed = definitionFileName();
  if (shown.empty() || shown == typed || shown.size() >= DEFINITION_FILE_NAME_SIZE ||
      printableText(shown) != editorsText(shown)) {
    return;
  }
  // The field table shows the name on row 4, the message screen on row 5.
  const int16_t row = screen == FormScreen::Fields ? 4 : 5;
  setTextPosition(row, centredColumn(std::strlen(typed)));
  consolePrintf("%s", std::string(std::strlen(typed), ' ').c_str());
  std::snprintf(typed, DEFINITION_FILE_NAME_SIZE, "%s", shown.c_str());
  writeCentredFileName(row);
}

}  // namespace

bool drawFormScreen(const std::string& path, const std::string& shownName, FormScreen screen,
                    DisplayState& display, std::string& error) {
  std::error_code failure;
  fs::path target = fs::absolute(path, failure);
  if (failure) {
    error = failure.message();
    return false;
  }
  std::string name = promptName(target);
  ScratchRun run;
  if (!run.open(error)) return false;
  if (symlink(target.c_str(), (name + ".RPK").c_str()) != 0) {
    error = "cannot link the file into the scratch folder: " + std::string(std::strerror(errno));
    return false;
  }
  KeyListFrontend keys;
  if (screen == FormScreen::Layout) {
    // The list holds the one file.
    keys.add(keyEvent(PhysicalKey::Return));
  } else {
    for (char c : name) keys.add(characterEvent(static_cast<uint8_t>(c)));
    keys.add(keyEvent(PhysicalKey::Return));
    if (screen == FormScreen::Messages) keys.add(keyEvent(PhysicalKey::Return, SHIFT_STATE_SHIFT));
  }
  // The run's own form and machine, as a program's main has them.
  auto form = std::make_unique<FormState>();
  FormStateScope formScope(*form);
  auto machine = std::make_unique<Machine>();
  machine->frontend = &keys;
  {
    MachineScope scope(*machine);
    try {
      (screen == FormScreen::Layout ? layeditMain : defeditMain)();
    } catch (const ProgramEnd&) {
      // The keys ran out where the screen waits for the next one.
    }
    if (screen != FormScreen::Layout) showOwnName(shownName, screen);
  }
  display = machine->display;
  return true;
}

std::string composeScaled(const DisplayState& display, int scale) {
  std::vector<uint8_t> rgb(RGB_IMAGE_BYTES);
  composeDisplay(display, BlinkPhase::On, rgb.data());
  if (scale == 1) return std::string(rgb.begin(), rgb.end());
  size_t width = static_cast<size_t>(SCREEN_WIDTH) * scale;
  std::string scaled;
  scaled.reserve(width * 3 * SCREEN_HEIGHT * scale);
  std::string row;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    row.clear();
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const uint8_t* pixel = &rgb[(static_cast<size_t>(y) * SCREEN_WIDTH + x) * 3];
      for (int k = 0; k < scale; ++k) row.append(reinterpret_cast<const char*>(pixel), 3);
    }
    for (int k = 0; k < scale; ++k) scaled += row;
  }
  return scaled;
}
