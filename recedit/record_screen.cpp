// The record screen: the form's layout as layedit draws it, each placed field showing the
// record's text where its "?" marks stand; the fields that have a size but no place follow on
// pages of their own.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "charset/sjis.h"
#include "console/graphics.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "formdef/form_definition.h"
#include "formdef/record_file.h"
#include "layedit/layout_drawing.h"
#include "recedit/recedit.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

const char RECORD_HELP[] = "[↑↓]…項目の選択  [RETURN]…入力  [ESC]…取り消し  [SHIFT+RETURN]…決定";
constexpr int16_t ATTR_TEXT = 1;       // black
constexpr int16_t ATTR_HIGHLIGHT = 5;  // black, reversed
// The unplaced fields stand on every other row from row 5, nine to a page.
constexpr int UNPLACED_FIRST_ROW = 5;
constexpr int UNPLACED_PER_PAGE = 9;
constexpr int UNPLACED_COLUMN = 4;

// The record being drawn, for the layout drawing's text of each field.
const std::string* shownRecord = nullptr;

bool isPlaced(int field) {
  const FormDefinition& form = formDefinition();
  return form.fieldColumn[field] != 0 && form.fieldRow[field] != 0;
}

// A field's text as the screen shows it: a control byte would move the console's cursor, so it
// shows as a blank.
std::string shownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return shown;
}

std::string fieldName(int field) {
  const char* name = formDefinition().fieldName[field];
  return std::string(name, strnlen(name, FIELD_NAME_MAX));
}

// The field's name, a colon, the record's text and a "?" for each byte it leaves unfilled; nothing
// for a field of no size, which holds no text.
std::string recordFieldText(int field) {
  const RecordLayout layout = recordLayout(formDefinition());
  if (layout.size[field] == 0) return "";
  const std::string_view text = fieldText(fieldBytes(*shownRecord, layout, field));
  const size_t size = static_cast<size_t>(std::min(layout.size[field], FIELD_SIZE_MAX));
  const std::string shown = shownText(text.substr(0, fittingLength(text, size)));
  return fieldName(field) + ':' + shown + std::string(size - shown.size(), '?');
}

// The fields a user steps through: the placed ones in field-number order, then those with a
// size but no place.
std::vector<int> fieldsInOrder() {
  std::vector<int> placed;
  std::vector<int> unplaced;
  for (int field = 0; field < FIELD_COUNT; ++field) {
    if (formDefinition().fieldSize[field] <= 0) continue;
    (isPlaced(field) ? placed : unplaced).push_back(field);
  }
  placed.insert(placed.end(), unplaced.begin(), unplaced.end());
  return placed;
}

// Where a field's text stands: its row and the column of the first byte after its colon.
struct TextPlace {
  int16_t row = 0;
  int16_t column = 0;
};

TextPlace textPlaceOf(int field, int unplacedIndex) {
  const int16_t nameCells = static_cast<int16_t>(fieldName(field).size() + 1);
  if (unplacedIndex < 0) {
    const FormDefinition& form = formDefinition();
    return {form.fieldRow[field], static_cast<int16_t>(form.fieldColumn[field] + nameCells)};
  }
  const int row = UNPLACED_FIRST_ROW + 2 * (unplacedIndex % UNPLACED_PER_PAGE);
  return {static_cast<int16_t>(row), static_cast<int16_t>(UNPLACED_COLUMN + nameCells)};
}

struct RecordView {
  std::string& record;
  size_t number;
  std::vector<int> fields;
  std::vector<int> unplaced;  // the fields without a place, in order
  int current = 0;            // index into fields

  int unplacedIndex(int field) const {
    auto at = std::find(unplaced.begin(), unplaced.end(), field);
    return at == unplaced.end() ? -1 : static_cast<int>(at - unplaced.begin());
  }
};

void drawTitle(const RecordView& view) {
  const int field = view.fields[static_cast<size_t>(view.current)];
  setTextColor(TCOLOR_BLACK);
  setTextPosition(2, 6);
  consolePrintf("No.%zu  REC No.%2d:%s", view.number, field, fieldName(field).c_str());
}

void drawUnplacedPage(const RecordView& view, int page) {
  const int pages =
      (static_cast<int>(view.unplaced.size()) + UNPLACED_PER_PAGE - 1) / UNPLACED_PER_PAGE;
  setTextColor(TCOLOR_BLACK);
  setTextPosition(3, UNPLACED_COLUMN);
  consolePrintf("配置のない項目 (%d/%d)", page + 1, pages);
  for (int i = page * UNPLACED_PER_PAGE;
       i < static_cast<int>(view.unplaced.size()) && i < (page + 1) * UNPLACED_PER_PAGE; ++i) {
    const int row = UNPLACED_FIRST_ROW + 2 * (i % UNPLACED_PER_PAGE);
    const std::string text = recordFieldText(view.unplaced[static_cast<size_t>(i)]);
    writeItemText(static_cast<int16_t>(row), UNPLACED_COLUMN, text);
    const PixelBox frame = fieldFrameBox(row, UNPLACED_COLUMN, static_cast<int>(text.size()));
    drawFrame(frame.x1, frame.y1, frame.x2, frame.y2, GCOLOR_BLACK);
  }
}

// A line under the key-help bar when a field of the record is not Shift_JIS text padded with
// 00h: the file keeps such a field as it is until the user types it anew.
void drawFaultLine(const RecordView& view) {
  const RecordLayout layout = recordLayout(formDefinition());
  for (int field : view.fields) {
    size_t at = 0;
    if (fieldFault(fieldBytes(view.record, layout, field), at) == FieldFault::None) continue;
    setTextColor(TCOLOR_WHITE);
    setTextPosition(25, 3);
    consolePrintf("No.%2d の項目は Shift_JIS の文字ではありません。", field);
    return;
  }
}

void drawRecordScreen(const RecordView& view) {
  clearGraphics();
  drawLayoutScreen();
  clearWorkArea();
  shownRecord = &view.record;
  const int field = view.fields[static_cast<size_t>(view.current)];
  const int unplaced = view.unplacedIndex(field);
  if (unplaced < 0) {
    drawPlacedItems(recordFieldText);
  } else {
    drawUnplacedPage(view, unplaced / UNPLACED_PER_PAGE);
  }
  // The current field stands out as a reversed text, as a chosen row of a list does.
  const TextPlace place = textPlaceOf(field, unplaced);
  const std::string text = recordFieldText(field);
  const int16_t nameCells = static_cast<int16_t>(fieldName(field).size() + 1);
  putTextAt(static_cast<int16_t>(place.row - 1), static_cast<int16_t>(place.column - nameCells - 1),
            ATTR_HIGHLIGHT, text.c_str());
  fillPixelBox(KEY_HELP_BAR, GCOLOR_CYAN);
  putTextAt(23, 4, ATTR_TEXT, RECORD_HELP);
  drawTitle(view);
  drawFaultLine(view);
}

void fillBar(TextPlace place, size_t cells, int16_t colour) {
  const int16_t firstColumn = static_cast<int16_t>(place.column - 1);
  const int16_t top = static_cast<int16_t>((place.row - 1) * CELL_HEIGHT);
  fillCellBox(firstColumn, top, static_cast<int16_t>(firstColumn + cells - 1),
              static_cast<int16_t>(top + CELL_HEIGHT - 1), colour);
}

// The typed line as a field's text: control bytes and a lead byte without its trail byte are no
// characters and are left out; the rest is cut to the field's size at a character boundary.
std::string typedFieldText(const char* line, size_t size) {
  std::string text;
  const auto* bytes = reinterpret_cast<const unsigned char*>(line);
  for (size_t i = 0; bytes[i] != 0; ++i) {
    if (bytes[i] < 0x20 || bytes[i] == 0x7F) continue;
    if (isSjisLeadByte(bytes[i])) {
      if (!isSjisTrailByte(bytes[i + 1])) continue;
      text += line[i];
      ++i;
    }
    text += line[i];
  }
  text.resize(fittingLength(text, size));
  return text;
}

// Types the field's text at its place over a black bar of its size, as defedit types a name:
// RETURN ends the line, an empty line keeps the text. Returns whether the text changed.
bool typeField(RecordView& view) {
  const int field = view.fields[static_cast<size_t>(view.current)];
  const RecordLayout layout = recordLayout(formDefinition());
  const size_t size = static_cast<size_t>(layout.size[field]);
  const TextPlace place = textPlaceOf(field, view.unplacedIndex(field));
  fillBar(place, std::min<size_t>(size, FIELD_SIZE_MAX), GCOLOR_BLACK);
  // The bar alone stands for the text while it is typed.
  setTextPosition(place.row, place.column);
  consolePrintf("%*s", static_cast<int>(std::min<size_t>(size, FIELD_SIZE_MAX)), "");
  setTextColor(TCOLOR_WHITE);
  setCursorVisible(1);
  setTextPosition(place.row, place.column);
  char line[LINE_INPUT_MAX + 1];
  const bool typed = readInputLine(line);
  setCursorVisible(0);
  setTextColor(TCOLOR_BLACK);
  if (!typed) return false;
  const std::string text = typedFieldText(line, size);
  if (text.empty()) return false;
  putFieldText(text, view.record.data() + layout.offset[field], size);
  return true;
}

}  // namespace

bool editRecord(std::string& record, size_t number) {
  std::string edited = record;
  RecordView view{edited, number, fieldsInOrder(), {}, 0};
  for (int field : view.fields) {
    if (!isPlaced(field)) view.unplaced.push_back(field);
  }
  if (view.fields.empty()) return false;
  const int last = static_cast<int>(view.fields.size()) - 1;
  for (;;) {
    drawRecordScreen(view);
    setCursorVisible(0);
    const KeyCode key = readKey();
    if (key == KEY_UP && view.current > 0) --view.current;
    if (key == KEY_DOWN && view.current < last) ++view.current;
    if (key == KEY_RETURN) typeField(view);
    if (key == KEY_ESC) return false;
    if (key == KEY_SHIFT_RETURN) {
      const bool changed = edited != record;
      record = edited;
      return changed;
    }
  }
}
