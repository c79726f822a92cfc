#include "tests/terminal/virtual_terminal.h"

#include <unicode/uchar.h>
#include <vterm.h>

#include <algorithm>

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

// The first of the wide Hangul syllables that stand in for ambiguous characters.
constexpr uint32_t FIRST_STAND_IN = 0xAC00;

bool isAmbiguous(uint32_t codepoint) {
  return u_getIntPropertyValue(static_cast<UChar32>(codepoint), UCHAR_EAST_ASIAN_WIDTH) ==
         U_EA_AMBIGUOUS;
}

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int columns, AmbiguousDrawing ambiguous)
    : rows_(rows), columns_(columns), ambiguous_(ambiguous) {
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

void VirtualTerminal::play(const TerminalKind& kind) {
  keyQueries_ = kind.keyQueries;
  kittyGraphics_ = kind.kittyGraphics;
  cellWidth_ = kind.cellWidth;
  cellHeight_ = kind.cellHeight;
  deviceAttributes_ = kind.deviceAttributes;
  converter_ = kind.code ? LegacyEncoding::ofCodeset(kind.code) : nullptr;
  // libvterm chooses its character sets when it is reset.
  vterm_set_utf8(vt_, kind.utf8 ? 1 : 0);
  vterm_screen_reset(screen_, 1);
}

void VirtualTerminal::write(std::string_view bytes) {
  if (converter_) {
    std::string utf8;
    converter_->decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), utf8);
    std::unique_ptr<LegacyEncoding> converter = std::move(converter_);
    write(utf8);
    converter_ = std::move(converter);
    return;
  }
  // The key protocols' answers, before libvterm answers the device attributes request that
  // follows the queries.
  if (keyQueries_ == KeyQueries::Kitty && bytes.find("\x1b[?u") != std::string_view::npos) {
    answers_ += "\x1b[?0u";
  }
  if (kittyGraphics_ && bytes.find("\x1b_Gi=31,") != std::string_view::npos) {
    answers_ += "\x1b_Gi=31;OK\x1b\\";
  }
  if (kittyGraphics_ && bytes.find("\x1b[16t") != std::string_view::npos) {
    answers_ += "\x1b[6;" + std::to_string(cellHeight_) + ";" + std::to_string(cellWidth_) + "t";
  }
  if (keyQueries_ == KeyQueries::ModifyOtherKeys &&
      bytes.find("\x1b[?4m") != std::string_view::npos) {
    answers_ += "\x1b[>4;0m";
  }
  if (ambiguous_ == AmbiguousDrawing::Wide) return writeWithWideAmbiguous(bytes);
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

uint32_t VirtualTerminal::standInFor(uint32_t codepoint) {
  auto known = std::find(standIns_.begin(), standIns_.end(), codepoint);
  if (known == standIns_.end()) known = standIns_.insert(standIns_.end(), codepoint);
  return FIRST_STAND_IN + static_cast<uint32_t>(known - standIns_.begin());
}

void VirtualTerminal::writeWithWideAmbiguous(std::string_view bytes) {
  // The control sequences are all ASCII, so every byte from 80h on belongs to a character
  // written to the screen.
  const std::string text = unfinished_ + std::string(bytes);
  unfinished_.clear();
  std::string given;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      given += text[i++];
      continue;
    }
    const Utf8Character character = decodeUtf8(std::string_view(text).substr(i));
    if (character.kind == Utf8Character::Kind::Incomplete) {
      unfinished_ = text.substr(i);
      break;
    }
    if (character.kind == Utf8Character::Kind::Invalid) {
      given += text[i++];
      continue;
    }
    if (isAmbiguous(character.codepoint)) {
      appendUtf8(standInFor(character.codepoint), given);
    } else {
      given.append(text, i, character.length);
    }
    i += character.length;
  }
  vterm_input_write(vt_, given.data(), given.size());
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
      uint32_t codepoint = raw.chars[i];
      const uint32_t standIn = codepoint - FIRST_STAND_IN;
      if (codepoint >= FIRST_STAND_IN && standIn < standIns_.size()) codepoint = standIns_[standIn];
      appendUtf8(codepoint, cell.text);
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
  // libvterm's device attributes, CSI ? ... c, taken out where the terminal plays one without.
  for (size_t at = answers.find("\x1b[?"); !deviceAttributes_ && at != std::string::npos;
       at = answers.find("\x1b[?", at)) {
    const size_t final = answers.find_first_of(
        "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", at + 3);
    if (final != std::string::npos && answers[final] == 'c') {
      answers.erase(at, final + 1 - at);
    } else {
      ++at;
    }
  }
  return answers;
}
