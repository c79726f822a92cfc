#include "layedit/layedit.h"

#include <cstring>

#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "formdef/form_definition.h"
#include "layedit/file_selection.h"
#include "layedit/layout_drawing.h"
#include "layedit/placement_editor.h"
#include "screen/text_screen.h"

void layeditMain() {
  installEditingKeys();
  enterGraphicsMode();
  clearGraphics();
  clearTextPlane();
  chooseDefinitionFile();
  // Nothing was chosen (ESC, or RETURN on an empty list): there is no file to open, and a file
  // that happens to be named ".RPK" is not the user's choice.
  if (definitionFileName()[0] == '\0') stopOnFileError("no form definition file chosen");
  std::strcat(definitionFileName(), ".RPK");
  loadFormDefinition();
  clearGraphics();
  drawLayoutScreen();
  clearTextPlane();
  editPlacements();
  setTextColor(TCOLOR_WHITE);
}
