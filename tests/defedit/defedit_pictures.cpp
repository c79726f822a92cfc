// Draws the three screens of the definition editor on a form folder and writes them as PNG
// pictures: defedit_pictures FORM_FOLDER OUTPUT_FOLDER. The form folder is copied to a scratch
// folder first, so nothing in it changes.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "defedit/defedit.h"
#include "formdef/form_definition.h"
#include "platform/render/render.h"
#include "platform/run.h"
#include "platform/scripted/scripted_frontend.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
  const char* file;
  void (*script)(ScriptedFrontend&);
};

const Picture PICTURES[] = {
    {"defedit-prompt.png", [](ScriptedFrontend& u) { u.type("MEIBO"); }},
    {"defedit-fields.png",
     [](ScriptedFrontend& u) {
       u.type("MEIBO").press(PhysicalKey::Return).press(PhysicalKey::Down, 3);
     }},
    {"defedit-messages.png",
     [](ScriptedFrontend& u) {
       u.type("MEIBO").press(PhysicalKey::Return).press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
       u.press(PhysicalKey::Down);
     }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FORM_FOLDER OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  fs::path forms = fs::absolute(argv[1]);
  fs::path output = fs::absolute(argv[2]);
  fs::create_directories(output);
  std::string scratch = (fs::temp_directory_path() / "defedit-pictures-XXXXXX").string();
  if (!mkdtemp(scratch.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  int status = 0;
  for (const Picture& picture : PICTURES) {
    fs::copy(forms, scratch, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (chdir(scratch.c_str()) != 0) {
      std::perror(scratch.c_str());
      status = 1;
      break;
    }
    formState() = FormState{};
    auto machine = std::make_unique<Machine>();
    ScriptedFrontend user;
    picture.script(user);
    runOnFrontend(user, *machine, defeditMain);
    std::string path = (output / picture.file).string();
    if (!writeDisplayPng(machine->display, path.c_str())) {
      std::fprintf(stderr, "%s cannot be written\n", path.c_str());
      status = 1;
    }
  }
  fs::remove_all(scratch);
  return status;
}
