// The first screen of the layout editor: the form definition files of the current folder in a
// ten-row window, one of which the user picks.
#pragma once

#include <string>
#include <vector>

constexpr int FILE_LIST_MAX = 127;

// On RETURN leaves the chosen base name in definitionFileName (empty when the list is empty);
// on ESC leaves it as it was. Returns with text colour 7 and the cursor shown.
void chooseDefinitionFile();

// Everything on the screen but the list rows.
void drawFileSelectionScreen();

// Whether a name in the folder is one that the list shows: a base name of 1 to 8 bytes with no
// full stop, then ".rpk" in any case.
bool isListedDefinitionName(const std::string& name);

// The names of the current folder that the list shows, sorted by name, at most FILE_LIST_MAX.
std::vector<std::string> gatherDefinitionFileNames();
