// The first screen of the layout editor: the form definition files of the current folder in a
// ten-row window, one of which the user picks.
#pragma once

#include <string>
#include <vector>

constexpr int FILE_LIST_MAX = 127;

// On RETURN leaves the chosen base name, as shown and in upper case, in definitionFileName
// (empty when the list is empty) and the chosen file's own name in definitionFileNameOnDisk;
// on ESC leaves both as they were. Returns with text colour 7 and the cursor shown.
void chooseDefinitionFile();

// Everything on the screen but the list rows.
void drawFileSelectionScreen();

// Whether a name as the list shows it (definitionFileNameShown) is one that the list holds: a
// base name of 1 to 8 bytes with no full stop, then ".rpk" in any case.
bool isListedDefinitionName(const std::string& shownName);

// A file of the list: the name the folder has for it and the Shift_JIS name shown for it.
struct ListedDefinitionFile {
  std::string nameOnDisk;
  std::string shownName;
};

// The files of the current folder that the list shows, sorted by shown name, at most
// FILE_LIST_MAX. A name with a control byte is left out, and of files that show the same name
// only one is listed: the one whose name is in Shift_JIS (its bytes are the name shown), else
// the lowest name on disk.
std::vector<ListedDefinitionFile> gatherDefinitionFiles();
