#include "tests/terminal/virtual_terminal.h"

#include <vterm.h>

#include "charset/utf8.h"
#include "frontends/terminal/screen_painter.h"

namespace {

int setTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* terminal = static_cast<VirtualTerminal*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) terminal->noteCursorVisible(value->boolean);
  if (prop == VTERM_PROP_ALTSCREEN) terminal->noteAltScreen(value->boolean);
  return 1;
}

void output(const char* bytes, size_t length, void* user) {
  static_cast<VirtualTerminal*>(user)->noteAnswer(bytes, length);
}

const VTermScreenCallbacks CALLBACKS = {nullptr, nullptr, nullptr, setTermProp,
                                        nullptr, nullptr, nullptr, nullptr};

Rgb rgbOf(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &CALLBACKS, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
  vterm_free(vt_);
}

void VirtualTerminal::write(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VirtualTerminal::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

ShownCell VirtualTerminal::cell(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw);
  ShownCell cell;
  cell.width = raw.width;
  if (raw.chars[0] != static_cast<uint32_t>(-1)) {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i]; ++i) {
      appendUtf8(raw.chars[i], cell.text);
    }
    if (cell.text.empty()) cell.text.push_back(' ');
  }
  cell.foreground = rgbOf(screen_, raw.fg);
  cell.background = rgbOf(screen_, raw.bg);
  cell.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&raw.bg);
  if (raw.attrs.reverse) {
    std::swap(cell.foreground, cell.background);
    cell.defaultBackground = false;
  }
  cell.blink = raw.attrs.blink;
  cell.underline = raw.attrs.underline != 0;
  return cell;
}

std::string VirtualTerminal::rowText(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) text += cell(row, column).text;
  return text;
}

int VirtualTerminal::cursorRow() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.row;
}

int VirtualTerminal::cursorColumn() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.col;
}

std::string VirtualTerminal::takeAnswers() {
  std::string answers;
  answers.swap(answers_);
  return answers;
}
