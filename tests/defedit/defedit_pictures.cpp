// Draws the three screens of the definition editor on a form folder and writes them as PNG
// pictures: defedit_pictures FORM_FOLDER OUTPUT_FOLDER. The form folder is copied to a scratch
// folder first, so nothing in it changes.
#include "defedit/defedit.h"
#include "tests/support/pictures.h"

namespace {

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
  return drawPictures(argc, argv, defeditMain, PICTURES);
}
