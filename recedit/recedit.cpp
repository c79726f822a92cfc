#include "recedit/recedit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "charset/sjis.h"
#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "files/directory.h"
#include "files/safe_file.h"
#include "formdef/form_definition.h"
#include "formdef/record_file.h"
#include "layedit/file_selection.h"
#include "layedit/layout_drawing.h"
#include "machine/program_end.h"
#include "recedit/record_store.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

const char LIST_HELP[] = "[RETURN]開く [INS]追加 [DEL]削除 [HOME]検索 [ESC]中止 [SHIFT+RETURN]保存";
const char MOVE_HELP[] = "[↑↓]…選択  [ROLL UP/ROLL DOWN]…10件ずつ移動";
constexpr int LIST_ROWS = 10;
constexpr int16_t FIRST_LIST_ROW = 6;  // 1-based
constexpr int16_t LIST_COLUMN = 6;
constexpr int16_t QUESTION_ROW = 19;
constexpr int16_t NOTICE_ROW = 25;
constexpr int16_t ATTR_TEXT = 1;       // black
constexpr int16_t ATTR_HIGHLIGHT = 5;  // black, reversed
// A list row: a record number of up to seven digits, two blanks and field 0's text.
constexpr size_t LIST_ROW_CELLS = 7 + 2 + FIELD_SIZE_MAX;

std::string blanks(size_t cells) {
  return std::string(cells, ' ');
}

// The record data file beside the definition file: its base name in upper case for a new file
// and "rpb", found ignoring case where it is there.
std::string dataFileName() {
  std::string name = definitionFileName();
  name.resize(std::min(name.find('.'), name.size()));
  name = upperCaseName(name) + ".rpb";
  std::string found = findFileIgnoringCase(name);
  return found.empty() ? name : found;
}

struct ListState {
  RecordStore& store;
  std::string dataName;
  size_t selected = 0;
  size_t windowTop = 0;
  std::string fileNotice;  // what is wrong with the file, under the key-help bar
  std::string notice;      // the answer to the last key, shown instead until the next key
};

// The list's scrolling is layedit's: the window follows the selection a row at a time, and
// ROLL UP and ROLL DOWN move it a window's height.
void moveSelection(ListState& list, KeyCode key) {
  const size_t count = list.store.count();
  if (count == 0) return;
  size_t& s = list.selected;
  if (key == KEY_UP && s > 0) --s;
  if (key == KEY_DOWN && s + 1 < count) ++s;
  if (key == KEY_ROLL_UP) s = s >= LIST_ROWS ? s - LIST_ROWS : 0;
  if (key == KEY_ROLL_DOWN) s = std::min(s + LIST_ROWS, count - 1);
  if (s < list.windowTop) list.windowTop = s;
  if (s >= list.windowTop + LIST_ROWS) list.windowTop = s - LIST_ROWS + 1;
}

void drawListRows(const ListState& list) {
  const std::string empty = blanks(LIST_ROW_CELLS);
  for (int r = 0; r < LIST_ROWS; ++r) {
    const int16_t row = static_cast<int16_t>(FIRST_LIST_ROW - 1 + r);
    putTextAt(row, LIST_COLUMN - 1, ATTR_TEXT, empty.c_str());
    const size_t index = list.windowTop + static_cast<size_t>(r);
    if (index >= list.store.count()) continue;
    std::string text = list.store.listText(index);
    for (char& c : text) {
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    char line[LIST_ROW_CELLS + 16];
    std::snprintf(line, sizeof line, "%7zu  %s", index + 1, text.c_str());
    putTextAt(row, LIST_COLUMN - 1, index == list.selected ? ATTR_HIGHLIGHT : ATTR_TEXT, line);
  }
}

void drawListScreen(const ListState& list) {
  clearGraphics();
  drawLayoutScreen();
  clearWorkArea();
  setTextColor(TCOLOR_BLACK);
  setTextPosition(2, 6);
  consolePrintf("%s  %zu 件", definitionFileName(), list.store.count());
  const char* name = formDefinition().fieldName[0];
  setTextPosition(4, LIST_COLUMN);
  consolePrintf("    No.  %.*s", FIELD_NAME_MAX, name);
  setTextPosition(17, LIST_COLUMN);
  consolePrintf("%s", MOVE_HELP);
  fillPixelBox(KEY_HELP_BAR, GCOLOR_CYAN);
  putTextAt(23, 4, ATTR_TEXT, LIST_HELP);
  const std::string& notice = list.notice.empty() ? list.fileNotice : list.notice;
  if (!notice.empty()) {
    setTextColor(TCOLOR_WHITE);
    setTextPosition(NOTICE_ROW, 3);
    consolePrintf("%s", notice.c_str());
    setTextColor(TCOLOR_BLACK);
  }
  drawListRows(list);
}

void clearQuestionRow() {
  setTextColor(TCOLOR_BLACK);
  setTextPosition(QUESTION_ROW, 3);
  consolePrintf("%s", blanks(76).c_str());
}

// A yes/no question on the list screen: Y or RETURN says yes, N or ESC no.
bool askYesNo(const char* question) {
  clearQuestionRow();
  setTextPosition(QUESTION_ROW, LIST_COLUMN);
  consolePrintf("%s  [Y]…はい  [N]…いいえ", question);
  for (;;) {
    const KeyCode key = readKey();
    if (key == 'y' || key == 'Y' || key == KEY_RETURN) return true;
    if (key == 'n' || key == 'N' || key == KEY_ESC) return false;
  }
}

// Asks for the text that field 0 is to begin with; empty when none was typed.
std::string askSearchText() {
  clearQuestionRow();
  setTextPosition(QUESTION_ROW, LIST_COLUMN);
  consolePrintf("検索:");
  const int16_t column = LIST_COLUMN + 6;
  const int16_t top = static_cast<int16_t>((QUESTION_ROW - 1) * CELL_HEIGHT);
  fillCellBox(column - 1, top, column - 1 + FIELD_SIZE_MAX - 1, top + CELL_HEIGHT - 1,
              GCOLOR_BLACK);
  setTextColor(TCOLOR_WHITE);
  setCursorVisible(1);
  setTextPosition(QUESTION_ROW, column);
  char line[LINE_INPUT_MAX + 1];
  const bool typed = readInputLine(line);
  setCursorVisible(0);
  setTextColor(TCOLOR_BLACK);
  return typed ? std::string(line) : std::string();
}

void openRecord(ListState& list, size_t index) {
  std::string record = list.store.record(index);
  if (editRecord(record, index + 1)) list.store.replace(index, std::move(record));
}

// Keeps the old record file whole before a save that changes more than its records: beside it
// as NAME.rpb~ where no such file is yet, else in the recovery folder.
FileResult keepOldFile(const ListState& list, std::string& where) {
  std::string old;
  FileResult read = list.store.oldContents(old);
  if (!read) return read;
  where = list.dataName + "~";
  if (replaceFileContents(where, old, true)) return {};
  return keepRecoveryCopy(list.dataName, old, where);
}

void tellAndWait(ListState& list, const std::string& notice) {
  list.notice = notice;
  drawListScreen(list);
  readKey();
}

// SHIFT+RETURN: the records go into NAME.rpb through the safe replacement. A file that someone
// else saved meanwhile is never written over: the records go to the recovery folder instead.
void saveRecords(ListState& list) {
  if (!list.store.changed()) return;
  if (list.store.partial()) {
    std::string where;
    FileResult kept = keepOldFile(list, where);
    if (!kept) {
      stopOnFileError(list.dataName + ": the old file could not be kept: " + kept.reason);
    }
    sayAfterScreen(list.dataName +
                   ": was not a whole number of records; the old file was kept in " + where);
  }
  // The file is looked at again once the save has the folder to itself, so that no save of
  // another program can come between the look and the write.
  bool changedMeanwhile = false;
  FileResult written = replaceFileContentsFrom(list.dataName, [&](int fd, std::string& bytes) {
    if (list.store.changedSinceOpened(fd)) {
      changedMeanwhile = true;
      return FileResult::failure("changed by someone else since it was opened");
    }
    bytes = list.store.contents();
    return FileResult{};
  });
  if (written) return;
  std::string where;
  FileResult kept = keepRecoveryCopy(list.dataName, list.store.contents(), where);
  const std::string keptText =
      kept ? "the records being edited were kept in " + where
           : "the records being edited could not be kept either: " + kept.reason;
  if (!changedMeanwhile) stopOnFileError(list.dataName + ": " + written.reason + "; " + keptText);
  sayAfterScreen(
      list.dataName +
      ": changed by someone else since it was opened, so it was left as they saved it; " +
      keptText);
  try {
    tellAndWait(list, "他で変更されたので保存しません。記録は回復用のフォルダにあります。");
  } catch (const ProgramEnd&) {
  }
  endProgram(EXIT_STATUS_FAILED);
}

void editRecordList(ListState& list) {
  for (;;) {
    drawListScreen(list);
    setCursorVisible(0);
    const KeyCode key = readKey();
    list.notice.clear();
    RecordStore& store = list.store;
    moveSelection(list, key);
    if (key == KEY_RETURN && store.count() > 0) openRecord(list, list.selected);
    if (key == KEY_INS) {
      const size_t at = store.count() == 0 ? 0 : list.selected + 1;
      store.insertBlank(at);
      list.selected = at;
      moveSelection(list, 0);
      openRecord(list, at);
    }
    if (key == KEY_DEL && store.count() > 0 && askYesNo("この記録を削除しますか？")) {
      store.erase(list.selected);
      if (list.selected >= store.count() && list.selected > 0) --list.selected;
      moveSelection(list, 0);
    }
    if (key == KEY_HOME_CLR) {
      const std::string text = askSearchText();
      if (!text.empty()) {
        const size_t found = store.findNext(list.selected, text);
        if (found == store.count()) list.notice = "見つかりません。";
        if (found < store.count()) list.selected = found;
        moveSelection(list, 0);
      }
    }
    if (key == KEY_SHIFT_RETURN) {
      saveRecords(list);
      return;
    }
    if (key == KEY_ESC && (!store.changed() || askYesNo("変更を保存せずに終了しますか？"))) {
      return;
    }
  }
}

}  // namespace

void receditMain() {
  installEditingKeys();
  enterGraphicsMode();
  clearGraphics();
  clearTextPlane();
  if (definitionFileName()[0] == '\0') {
    chooseDefinitionFile();
    if (definitionFileName()[0] == '\0') stopOnFileError("no form definition file chosen");
    std::strcat(definitionFileName(), ".RPK");
  }
  loadFormDefinition();
  const RecordLayout layout = recordLayout(formDefinition());
  if (layout.length == 0) {
    stopOnFileError(std::string(definitionFileName()) +
                    ": the form has no field with a size, so it holds no records");
  }
  const FormDefinition& form = formDefinition();
  const size_t blankLength =
      static_cast<size_t>(std::clamp(RECORD_BUDGET - form.bytesRemaining, 0, RECORD_BUDGET));
  RecordStore store;
  ListState list{store, dataFileName(), 0, 0, "", ""};
  FileResult opened = store.open(list.dataName, layout, blankLength);
  if (!opened) stopOnFileError(list.dataName + ": " + opened.reason);
  if (store.partial()) {
    list.fileNotice = "記録ファイルの長さが記録の長さの倍数ではありません。";
    sayAfterScreen(list.dataName + ": is not a whole number of records of " +
                   std::to_string(layout.length) +
                   " bytes; its last part is shown padded with 00h");
  }
  editRecordList(list);
  clearGraphics();
  clearTextPlane();
  setTextColor(TCOLOR_WHITE);
}
