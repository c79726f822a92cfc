// Draws the screens of the layout editor on a form folder and writes them as PNG pictures:
// layedit_pictures FORM_FOLDER OUTPUT_FOLDER. The form folder is copied to a scratch folder
// first, so nothing in it changes; two more forms are added there so that the list shows a few.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "formdef/form_definition.h"
#include "layedit/layedit.h"
#include "platform/render/render.h"
#include "platform/run.h"
#include "platform/scripted/scripted_frontend.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
  const char* file;
  void (*script)(ScriptedFrontend&);
};

// The list sorts MEIBO.RPK between the two extra forms, so one ↓ reaches it.
const Picture PICTURES[] = {
    {"layedit-files.png", [](ScriptedFrontend& u) { u.press(PhysicalKey::Down); }},
    {"layedit-layout.png",
     [](ScriptedFrontend& u) {
       u.press(PhysicalKey::Down).press(PhysicalKey::Return).press(PhysicalKey::Down, 2);
     }},
    {"layedit-move.png",
     [](ScriptedFrontend& u) {
       u.press(PhysicalKey::Down).press(PhysicalKey::Return).press(PhysicalKey::Down, 2);
       u.press(PhysicalKey::Return).press(PhysicalKey::Right, 30);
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
  std::string scratch = (fs::temp_directory_path() / "layedit-pictures-XXXXXX").string();
  if (!mkdtemp(scratch.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  int status = 0;
  for (const Picture& picture : PICTURES) {
    fs::copy(forms, scratch, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy_file(forms / "MEIBO.RPK", fs::path(scratch) / "ADDRESS.RPK",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(forms / "MEIBO.RPK", fs::path(scratch) / "URIAGE.RPK",
                  fs::copy_options::overwrite_existing);
    if (chdir(scratch.c_str()) != 0) {
      std::perror(scratch.c_str());
      status = 1;
      break;
    }
    formState() = FormState{};
    auto machine = std::make_unique<Machine>();
    ScriptedFrontend user;
    picture.script(user);
    runOnFrontend(user, *machine, layeditMain);
    std::string path = (output / picture.file).string();
    if (!writeDisplayPng(machine->display, path.c_str())) {
      std::fprintf(stderr, "%s cannot be written\n", path.c_str());
      status = 1;
    }
  }
  fs::remove_all(scratch);
  return status;
}
