#include "tests/support/pictures.h"

#include <cstdio>
#include <memory>
#include <string>

#include "formdef/form_definition.h"
#include "render/png_file.h"
#include "render/render.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;

int drawPictures(int argc, char** argv, MainFlow flow, std::span<const Picture> pictures,
                 void (*prepare)(const fs::path& forms, const fs::path& scratch)) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FORM_FOLDER OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  fs::path forms = fs::absolute(argv[1]);
  fs::path output = fs::absolute(argv[2]);
  fs::create_directories(output);
  ScratchFolder scratch("pictures");
  int status = 0;
  for (const Picture& picture : pictures) {
    fs::copy(forms, scratch.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (prepare) prepare(forms, scratch.path());
    auto run = std::make_unique<ProgramRun>();
    ScriptedFrontend user;
    picture.script(user);
    runOnFrontend(user, run->machine, flow);
    std::string path = (output / picture.file).string();
    if (!writeDisplayPng(run->machine.display, path.c_str())) {
      std::fprintf(stderr, "%s cannot be written\n", path.c_str());
      status = 1;
    }
  }
  return status;
}
