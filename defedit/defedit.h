// The definition editor: its main flow and the three screens that the flow runs in turn.
#pragma once

// Runs one whole edit: the file name prompt, the field table, the messages, the save.
void defeditMain();

// Asks for the base name, looks the definition file up and loads it when it exists. Returns with
// the base name and ".rpk" in definitionFileName.
void promptDefinitionFile();

// Names and sizes the 28 fields on the framed editor screen until SHIFT+RETURN.
void editFieldTable();

// Writes the 10 embedded messages on a screen of its own until SHIFT+RETURN.
void editMessages();
