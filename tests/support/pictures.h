// Drawing a program's screens as PNG pictures for the README: each picture is one run of the
// program's main flow on a scratch copy of a form folder, with a scripted user; the display it
// ends on is the picture.
#pragma once

#include <filesystem>
#include <span>

#include "frontends/run.h"
#include "tests/support/scripted_frontend.h"

struct Picture {
  const char* file;
  void (*script)(ScriptedFrontend&);
};

// The main of a pictures tool: PROGRAM FORM_FOLDER OUTPUT_FOLDER. prepare, when given, adds to
// the scratch folder after each fresh copy of the forms. Returns the exit status.
int drawPictures(int argc, char** argv, MainFlow flow, std::span<const Picture> pictures,
                 void (*prepare)(const std::filesystem::path& forms,
                                 const std::filesystem::path& scratch) = nullptr);
