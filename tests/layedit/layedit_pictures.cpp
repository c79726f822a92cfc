// Draws the screens of the layout editor on a form folder and writes them as PNG pictures:
// layedit_pictures FORM_FOLDER OUTPUT_FOLDER. The form folder is copied to a scratch folder
// first, so nothing in it changes; two more forms are added there so that the list shows a few.
#include <filesystem>

#include "layedit/layedit.h"
#include "tests/support/pictures.h"

namespace {

namespace fs = std::filesystem;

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

// Two more forms beside the sample, so that the list shows a few.
void addForms(const fs::path& forms, const fs::path& scratch) {
  for (const char* name : {"ADDRESS.RPK", "URIAGE.RPK"}) {
    fs::copy_file(forms / "MEIBO.RPK", scratch / name, fs::copy_options::overwrite_existing);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return drawPictures(argc, argv, layeditMain, PICTURES, addForms);
}
