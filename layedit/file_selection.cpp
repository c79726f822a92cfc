#include "layedit/file_selection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

#include "charset/sjis.h"
#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "files/directory.h"
#include "formdef/form_definition.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

constexpr int FILE_NAME_SLOT_SIZE = 16;
constexpr int LIST_ROWS = 10;
constexpr int BASE_NAME_MAX = 8;

// The twelve cells of a list row: the widest 8.3 name.
const char LIST_ROW_BLANKS[] = "            ";

constexpr int16_t ATTR_LIST_NAME = 1;       // black
constexpr int16_t ATTR_LIST_HIGHLIGHT = 5;  // black, reversed

struct FileList {
  // One slot more than can be filled, all empty at the start.
  char names[FILE_LIST_MAX + 1][FILE_NAME_SLOT_SIZE] = {};
  // The name each slot's file has in the folder, which may be in UTF-8.
  std::vector<std::string> namesOnDisk;
  int count = 0;
};

struct Selection {
  int selected = 0;
  int windowTop = 0;
  int highlightRow = 0;
};

int lastIndexOf(const FileList& list) {
  return list.count > 0 ? list.count - 1 : 0;
}

void drawListRows(const FileList& list, const Selection& selection) {
  for (int r = 0; r < LIST_ROWS; ++r) {
    int16_t row = static_cast<int16_t>(7 + r);
    putTextAt(row, 46, ATTR_LIST_NAME, LIST_ROW_BLANKS);
    // The attribute goes on the name's own cells only, so the highlight is as wide as the name
    // and an empty row shows none.
    int16_t attribute = r == selection.highlightRow ? ATTR_LIST_HIGHLIGHT : ATTR_LIST_NAME;
    putTextAt(row, 46, attribute, list.names[selection.windowTop + r]);
  }
}

void moveSelection(Selection& s, KeyCode key, int lastIndex) {
  if (key == KEY_UP) {
    --s.selected;
    --s.highlightRow;
  }
  if (key == KEY_DOWN) {
    ++s.selected;
    ++s.highlightRow;
  }
  const int highestRow = std::min(LIST_ROWS - 1, lastIndex);
  s.highlightRow = std::clamp(s.highlightRow, 0, highestRow);
  s.selected = std::clamp(s.selected, 0, lastIndex);
  if (s.selected < s.windowTop) s.windowTop = s.selected;
  if (s.selected > s.windowTop + LIST_ROWS - 1) ++s.windowTop;
}

}  // namespace

bool isListedDefinitionName(const std::string& shownName) {
  if (shownName.size() >= FILE_NAME_SLOT_SIZE) return false;
  size_t stop = shownName.find('.');
  if (stop == std::string::npos || stop == 0 || stop > BASE_NAME_MAX) return false;
  return sameNameIgnoringCase(std::string_view(shownName).substr(stop), ".rpk");
}

namespace {

// A control byte would not show in the list (a name "a\nb.rpk" would look like "ab.rpk"), so a
// name holding one is no form definition file name.
bool holdsControlByte(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Whether a name of the folder is one the list shows, told from the name alone: the folder's
// other files are never looked at.
bool isListedFileName(std::string_view name) {
  // A name that the form state cannot hold whole is never listed: cut short, it could be
  // another file's name.
  if (name.size() >= DEFINITION_FILE_NAME_ON_DISK_SIZE || name.size() < 5) return false;
  if (!sameNameIgnoringCase(name.substr(name.size() - 4), ".rpk")) return false;
  if (holdsControlByte(name)) return false;
  return isListedDefinitionName(definitionFileNameShown(name));
}

}  // namespace

std::vector<ListedDefinitionFile> gatherDefinitionFiles() {
  std::vector<ListedDefinitionFile> files;
  for (std::string& name : listRegularFiles(isListedFileName)) {
    std::string shown = definitionFileNameShown(name);
    files.push_back({std::move(name), std::move(shown)});
  }
  // The folder's own order changes from one file system to the next; names sorted give the
  // same list wherever the forms are kept.
  std::sort(files.begin(), files.end(),
            [](const ListedDefinitionFile& a, const ListedDefinitionFile& b) {
              return std::tie(a.shownName, a.nameOnDisk) < std::tie(b.shownName, b.nameOnDisk);
            });
  // Two files can show the same name (one in UTF-8, one in Shift_JIS), and nothing on the
  // screen could tell them apart: only one is listed, the one whose bytes are the name shown
  // where there is one, else the lowest name on disk.
  std::vector<ListedDefinitionFile> listed;
  for (size_t i = 0; i < files.size();) {
    size_t end = i;
    size_t chosen = i;
    for (; end < files.size() && files[end].shownName == files[i].shownName; ++end) {
      if (files[end].nameOnDisk == files[end].shownName) chosen = end;
    }
    listed.push_back(std::move(files[chosen]));
    i = end;
  }
  if (listed.size() > FILE_LIST_MAX) listed.resize(FILE_LIST_MAX);
  return listed;
}

void drawFileSelectionScreen() {
  clearGraphics();
  clearTextPlane();
  for (int n = 6; n >= 1; --n) {
    drawFrame(static_cast<int16_t>(148 - n), static_cast<int16_t>(76 - n),
              static_cast<int16_t>(487 + n), static_cast<int16_t>(302 + n),
              static_cast<int16_t>(n));
  }
  fillBox(150, 78, 485, 300, GCOLOR_WHITE);
  fillBox(150, 78, 485, 98, GCOLOR_GREEN);
  drawFrame(360, 108, 472, 274, GCOLOR_BLACK);
  setTextColor(TCOLOR_BLACK);
  setTextPosition(6, 34);
  consolePrintf("ファイル選択");
  setTextPosition(12, 22);
  consolePrintf("[ESC]…メニューへ戻る");
  setTextPosition(13, 22);
  consolePrintf("[↑↓]…選択");
  setTextPosition(14, 22);
  consolePrintf("[return]…決定");
}

void chooseDefinitionFile() {
  setCursorVisible(0);
  FileList list;
  setTextPosition(1, 1);
  for (ListedDefinitionFile& file : gatherDefinitionFiles()) {
    std::memcpy(list.names[list.count], file.shownName.c_str(), file.shownName.size() + 1);
    list.namesOnDisk.push_back(std::move(file.nameOnDisk));
    ++list.count;
  }
  const int lastIndex = lastIndexOf(list);
  drawFileSelectionScreen();

  Selection selection;
  KeyCode key = 0;
  do {
    drawListRows(list, selection);
    key = readKey();
    moveSelection(selection, key, lastIndex);
  } while (key != KEY_RETURN && key != KEY_ESC);

  if (key == KEY_RETURN) {
    const char* chosen = list.names[selection.selected];
    size_t baseLength = std::strcspn(chosen, ".");
    char* fileName = definitionFileName();
    std::memset(fileName, 0, DEFINITION_FILE_NAME_SIZE);
    // The name the program holds is in upper case, as the directory search always gave it;
    // the file loaded and written back is the one listed, under its own spelling.
    const std::string nameOnDisk =
        list.count > 0 ? list.namesOnDisk[static_cast<size_t>(selection.selected)] : "";
    std::snprintf(formState().definitionFileNameOnDisk, DEFINITION_FILE_NAME_ON_DISK_SIZE, "%s",
                  nameOnDisk.c_str());
    // Only ASCII letters change; the second byte of a double-byte character can fall in the
    // range of the small letters and stays as it is.
    for (size_t i = 0; i < baseLength; ++i) {
      char c = chosen[i];
      if (isSjisLeadByte(static_cast<uint8_t>(c)) && i + 1 < baseLength) {
        fileName[i] = c;
        fileName[i + 1] = chosen[i + 1];
        ++i;
        continue;
      }
      fileName[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  setTextColor(TCOLOR_WHITE);
  setCursorVisible(1);
}
