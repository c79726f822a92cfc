#include "frontends/terminal/terminal_input.h"

#include <algorithm>
#include <string>

#include "charset/sjis.h"
#include "charset/utf8.h"

namespace {

// The modifier parameter of xterm, VT and kitty key sequences is 1 + a bit set: 1 SHIFT, 2 ALT,
// 4 CTRL, 8 SUPER, 32 META (64 CAPS LOCK and 128 NUM LOCK are states, not keys held). ALT and
// META stand for GRPH; SUPER has no PC-9801 counterpart.
uint8_t shiftStateOfModifier(int parameter) {
  if (parameter < 1) return 0;
  const int bits = parameter - 1;
  uint8_t state = 0;
  if (bits & 1) state |= SHIFT_STATE_SHIFT;
  if (bits & (2 | 32)) state |= SHIFT_STATE_GRPH;
  if (bits & 4) state |= SHIFT_STATE_CTRL;
  return state;
}

// The editing and function keys of the "CSI number ~" form, as xterm, the VT220 and the Linux
// console number them. 1/7 and 4/8 are the two spellings of Home and End. The PC-9801 has no
// End key; HELP sat at that place of its editing block.
struct TildeKey {
  int number;
  PhysicalKey key;
  int function;
};
constexpr TildeKey TILDE_KEYS[] = {
    {1, PhysicalKey::HomeClr, 0},   {2, PhysicalKey::Insert, 0},    {3, PhysicalKey::Delete, 0},
    {4, PhysicalKey::Help, 0},      {5, PhysicalKey::RollUp, 0},    {6, PhysicalKey::RollDown, 0},
    {7, PhysicalKey::HomeClr, 0},   {8, PhysicalKey::Help, 0},      {11, PhysicalKey::Function, 1},
    {12, PhysicalKey::Function, 2}, {13, PhysicalKey::Function, 3}, {14, PhysicalKey::Function, 4},
    {15, PhysicalKey::Function, 5}, {17, PhysicalKey::Function, 6}, {18, PhysicalKey::Function, 7},
    {19, PhysicalKey::Function, 8}, {20, PhysicalKey::Function, 9}, {21, PhysicalKey::Function, 10},
};

// Keys named by a final byte. The CSI and SS3 forms share the upper-case letters: cursor keys,
// Home, End and F1 to F4. rxvt spells the cursor keys with lower-case letters, with SHIFT after
// CSI and with CTRL after SS3.
struct LetterKey {
  uint8_t final;
  PhysicalKey key;
  int function;
};
constexpr LetterKey LETTER_KEYS[] = {
    {'A', PhysicalKey::Up, 0},       {'B', PhysicalKey::Down, 0},
    {'C', PhysicalKey::Right, 0},    {'D', PhysicalKey::Left, 0},
    {'H', PhysicalKey::HomeClr, 0},  {'F', PhysicalKey::Help, 0},
    {'P', PhysicalKey::Function, 1}, {'Q', PhysicalKey::Function, 2},
    {'R', PhysicalKey::Function, 3}, {'S', PhysicalKey::Function, 4},
};
constexpr LetterKey RXVT_CURSOR_KEYS[] = {
    {'a', PhysicalKey::Up, 0},
    {'b', PhysicalKey::Down, 0},
    {'c', PhysicalKey::Right, 0},
    {'d', PhysicalKey::Left, 0},
};

template <size_t N>
bool findLetterKey(const LetterKey (&table)[N], uint8_t final, PhysicalKey& key, int& function) {
  for (const LetterKey& entry : table) {
    if (entry.final != final) continue;
    key = entry.key;
    function = entry.function;
    return true;
  }
  return false;
}

bool letterKey(uint8_t final, PhysicalKey& key, int& function) {
  return findLetterKey(LETTER_KEYS, final, key, function);
}

bool rxvtCursorKey(uint8_t final, PhysicalKey& key) {
  int function = 0;
  return findLetterKey(RXVT_CURSOR_KEYS, final, key, function);
}

// The keypad in application mode (SS3 j to y, X) types its characters.
bool keypadCharacter(uint8_t final, uint8_t& character) {
  if (final >= 'p' && final <= 'y') {
    character = static_cast<uint8_t>('0' + (final - 'p'));
    return true;
  }
  static constexpr char KEYPAD[] = "*+,-./";
  if (final >= 'j' && final <= 'o') {
    character = static_cast<uint8_t>(KEYPAD[final - 'j']);
    return true;
  }
  if (final == 'X') {
    character = '=';
    return true;
  }
  return false;
}

// The kitty keyboard protocol's numbers for keypad keys, which it reports in its own form.
struct KittyKey {
  uint32_t codepoint;
  PhysicalKey key;
  char character;
};
constexpr KittyKey KITTY_KEYPAD[] = {
    {57409, PhysicalKey::Character, '.'}, {57410, PhysicalKey::Character, '/'},
    {57411, PhysicalKey::Character, '*'}, {57412, PhysicalKey::Character, '-'},
    {57413, PhysicalKey::Character, '+'}, {57414, PhysicalKey::Return, 0},
    {57415, PhysicalKey::Character, '='}, {57417, PhysicalKey::Left, 0},
    {57418, PhysicalKey::Right, 0},       {57419, PhysicalKey::Up, 0},
    {57420, PhysicalKey::Down, 0},        {57421, PhysicalKey::RollUp, 0},
    {57422, PhysicalKey::RollDown, 0},    {57423, PhysicalKey::HomeClr, 0},
    {57424, PhysicalKey::Help, 0},        {57425, PhysicalKey::Insert, 0},
    {57426, PhysicalKey::Delete, 0},
};

// The probe characters stand at the start of rows 2, 3 and 4: never row 1, whose cursor report
// reads like F3 with modifiers. Each is followed by a cursor position request.
constexpr int FIRST_PROBE_ROW = 2;
constexpr char CENT[] = "\xc2\xa2";
constexpr int PROBES = 3;
// A 1 x 1 query image of the kitty graphics protocol: a terminal that knows the protocol answers
// for image 31 and keeps nothing.
constexpr char KITTY_GRAPHICS_QUERY[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr char KITTY_KEYBOARD_QUERY[] = "\x1b[?u";
constexpr char CELL_SIZE_QUERY[] = "\x1b[16t";
constexpr char MODIFY_OTHER_KEYS_QUERY[] = "\x1b[?4m";
constexpr char SIXEL_GEOMETRY_QUERY[] = "\x1b[?2;1;0S";
constexpr char DEVICE_ATTRIBUTES_REQUEST[] = "\x1b[c";

bool isStringIntroducer(uint8_t byte) {
  // APC, DCS, OSC, PM, SOS.
  return byte == '_' || byte == 'P' || byte == ']' || byte == '^' || byte == 'X';
}

}  // namespace

bool TerminalAnswers::sixel() const {
  return std::find(attributes.begin(), attributes.end(), 4) != attributes.end();
}

bool TerminalAnswers::decodesUtf8() const {
  // One character of three bytes taking three columns, or ¢ (two bytes, narrow even where the
  // ambiguous characters are wide) taking two: the bytes were taken one by one, or as a
  // double-byte character of some other set.
  if (bulletColumns == 3) return false;
  if (centColumns != 0 && centColumns != 1) return false;
  return true;
}

// The answers the program asks for, beside the cursor report, which shares its form with a key.
const TerminalInput::AnswerForm TerminalInput::ANSWER_FORMS[] = {
    {'?', 'c', &TerminalInput::deviceAttributes}, {'?', 'u', &TerminalInput::kittyKeyboard},
    {'>', 'm', &TerminalInput::modifyOtherKeys},  {0, 't', &TerminalInput::cellSize},
    {'?', 'S', &TerminalInput::sixelGeometry},
};

std::string TerminalInput::nextRound() {
  if (roundOpen_) return {};
  std::string round;
  if (rounds_ == 0) {
    if (setting_.probeWidths) {
      const std::string probes[PROBES] = {setting_.bullet, setting_.ellipsis, CENT};
      for (int probe = 0; probe < PROBES; ++probe) {
        round +=
            "\x1b[" + std::to_string(FIRST_PROBE_ROW + probe) + ";1H" + probes[probe] + "\x1b[6n";
      }
    }
    if (!setting_.multiplexer) round += KITTY_GRAPHICS_QUERY;
    round += KITTY_KEYBOARD_QUERY;
    round += CELL_SIZE_QUERY;
  } else if (rounds_ == 1) {
    if (!answers_.kittyKeyboard) round += MODIFY_OTHER_KEYS_QUERY;
    if (answers_.sixel()) round += SIXEL_GEOMETRY_QUERY;
  }
  if (round.empty()) return round;
  ++rounds_;
  roundOpen_ = true;
  return round + DEVICE_ATTRIBUTES_REQUEST;
}

bool TerminalInput::takeRoundAnswered() {
  const bool answered = roundAnswered_;
  roundAnswered_ = false;
  return answered;
}

void TerminalInput::feed(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) feed(bytes[i]);
}

void TerminalInput::feed(uint8_t byte) {
  switch (state_) {
    case State::Ground:
      return ground(byte);
    case State::Escape:
      return escape(byte);
    case State::Csi:
      return csi(byte);
    case State::Ss3:
      return ss3(byte);
    case State::Utf8:
      return utf8(byte);
    case State::String:
    case State::StringEscape:
      return string(byte);
    case State::LinuxFunction:
      state_ = State::Ground;
      // The Linux console spells F1 to F5 as ESC [ [ A to ESC [ [ E.
      if (byte >= 'A' && byte <= 'E') return emitFunction(byte - 'A' + 1, 0);
      return ground(byte);
  }
}

void TerminalInput::feed(const uint8_t* bytes, size_t count, int64_t nowMs) {
  if (count > 0) lastByteMs_ = nowMs;
  feed(bytes, count);
}

void TerminalInput::timeIs(int64_t nowMs) {
  if (waitingForMore() && nowMs - lastByteMs_ >= ESCAPE_QUIET_MS) quietTimeElapsed();
}

int TerminalInput::quietTimeLeft(int64_t nowMs) const {
  if (!waitingForMore()) return -1;
  const int64_t left = lastByteMs_ + ESCAPE_QUIET_MS - nowMs;
  return left > 0 ? static_cast<int>(left) : 0;
}

void TerminalInput::quietTimeElapsed() {
  const State state = state_;
  const bool empty = sequenceLength_ == 0 && !sequenceOverlong_;
  state_ = State::Ground;
  // What stands alone after ESC is a key typed with ALT (GRPH): ESC [, ESC O, or a string's
  // introducer with nothing after it.
  if (state == State::Escape) {
    emitKey(PhysicalKey::Escape, 0);
  } else if (state == State::Csi && empty) {
    emit(characterEvent('[', 0, SHIFT_STATE_GRPH));
  } else if (state == State::Ss3 && empty) {
    emit(characterEvent('O', 0, SHIFT_STATE_GRPH));
  } else if (state == State::String && string_.size() == 1) {
    emit(characterEvent(static_cast<uint8_t>(string_[0]), 0, SHIFT_STATE_GRPH));
  }
}

bool TerminalInput::next(KeyEvent& event) {
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

bool TerminalInput::takeRepaintRequest() {
  const bool requested = repaintRequested_;
  repaintRequested_ = false;
  return requested;
}

void TerminalInput::ground(uint8_t byte) {
  if (byte == 0x1B) {
    state_ = State::Escape;
    return;
  }
  // With the terminal in raw mode the Return key sends CR; the Backspace key sends DEL (7Fh),
  // while Ctrl+H sends BS (08h), which the console keeps apart from the BS key.
  if (byte == 0x0D) return emitKey(PhysicalKey::Return, 0);
  if (byte == 0x7F) return emitKey(PhysicalKey::Backspace, 0);
  if (byte == 0x09) return emitKey(PhysicalKey::Tab, 0);
  if (byte == 0x0C) {
    repaintRequested_ = true;
    return;
  }
  if (byte < 0x20) return emit(characterEvent(byte, 0, SHIFT_STATE_CTRL));
  if (byte < 0x80) return emit(characterEvent(byte));
  // The lead byte of a UTF-8 character; a stray continuation byte or an invalid lead is dropped.
  utf8_[0] = byte;
  utf8Length_ = 1;
  if (decodeUtf8(collectedUtf8()).kind == Utf8Character::Kind::Invalid) return;
  state_ = State::Utf8;
}

void TerminalInput::utf8(uint8_t byte) {
  utf8_[utf8Length_++] = byte;
  const Utf8Character character = decodeUtf8(collectedUtf8());
  if (character.kind == Utf8Character::Kind::Incomplete) return;
  state_ = State::Ground;
  if (character.kind == Utf8Character::Kind::Invalid) {
    // The character was cut short or is malformed: it is dropped, and a byte that can start
    // something starts afresh.
    if ((byte & 0xC0) != 0x80) ground(byte);
    return;
  }
  const std::string sjis = utf8ToSjis(collectedUtf8());
  // A character that Shift_JIS lacks converts to nothing and is dropped.
  if (sjis.empty() || sjis.size() > 2) return;
  const auto first = static_cast<uint8_t>(sjis[0]);
  const auto second = sjis.size() == 2 ? static_cast<uint8_t>(sjis[1]) : uint8_t{0};
  emit(characterEvent(first, second));
}

void TerminalInput::escape(uint8_t byte) {
  sequenceLength_ = 0;
  sequenceOverlong_ = false;
  if (byte == '[') {
    state_ = State::Csi;
    return;
  }
  if (byte == 'O') {
    state_ = State::Ss3;
    return;
  }
  // A string: a terminal's answer (the kitty graphics protocol's) or report, never keys.
  if (isStringIntroducer(byte)) {
    state_ = State::String;
    string_.assign(1, static_cast<char>(byte));
    return;
  }
  // A second ESC: the first was the ESC key, and the second starts anew.
  if (byte == 0x1B) return emitKey(PhysicalKey::Escape, 0);
  state_ = State::Ground;
  // ESC before a key is how terminals send it with ALT (here GRPH).
  if (byte == 0x0D) return emitKey(PhysicalKey::Return, SHIFT_STATE_GRPH);
  if (byte == 0x7F) return emitKey(PhysicalKey::Backspace, SHIFT_STATE_GRPH);
  if (byte == 0x09) return emitKey(PhysicalKey::Tab, SHIFT_STATE_GRPH);
  if (byte < 0x20) return emit(characterEvent(byte, 0, SHIFT_STATE_CTRL | SHIFT_STATE_GRPH));
  if (byte < 0x80) return emit(characterEvent(byte, 0, SHIFT_STATE_GRPH));
  emitKey(PhysicalKey::Escape, 0);
  ground(byte);
}

void TerminalInput::string(uint8_t byte) {
  if (state_ == State::StringEscape) {
    // ESC \ ends the string; an ESC before anything else cuts it short, and it is dropped. An
    // introducer that nothing followed was a key typed with ALT.
    state_ = State::Ground;
    if (byte == '\\') return finishString();
    if (string_.size() == 1)
      emit(characterEvent(static_cast<uint8_t>(string_[0]), 0, SHIFT_STATE_GRPH));
    state_ = State::Escape;
    return escape(byte);
  }
  if (byte == 0x1B) {
    state_ = State::StringEscape;
  } else if (byte == 0x07) {
    state_ = State::Ground;
    finishString();
  } else if (string_.size() < STRING_MAX) {
    string_ += static_cast<char>(byte);
  }
}

void TerminalInput::finishString() {
  heard_ = true;
  // Only the kitty graphics answer to the query image is read: "G", its keys (i=31 among
  // them), ";" and its message. Any other string is a report not asked for here.
  const std::string_view text = string_;
  if (text.substr(0, 2) != "_G") return;
  const size_t semicolon = text.find(';');
  if (semicolon == std::string_view::npos || text.substr(semicolon + 1) != "OK") return;
  const std::string keys = "," + std::string(text.substr(2, semicolon - 2)) + ",";
  if (keys.find(",i=31,") != std::string::npos) answers_.kittyGraphics = true;
}

void TerminalInput::csi(uint8_t byte) {
  if (byte == 0x1B) {
    // An unfinished sequence cut off by a new one.
    state_ = State::Escape;
    return;
  }
  if (byte < 0x20 || byte >= 0x7F) {
    state_ = State::Ground;
    return ground(byte);
  }
  // rxvt ends its SHIFT forms of the editing keys with '$', which is otherwise an intermediate.
  const bool final = (byte >= 0x40) || (byte == '$' && sequenceLength_ > 0);
  if (!final) {
    const bool answer = sequenceLength_ > 0 && sequence_[0] >= '<' && sequence_[0] <= '?';
    if (sequenceLength_ == (answer ? SEQUENCE_MAX : KEY_SEQUENCE_MAX)) {
      sequenceOverlong_ = true;
    } else {
      sequence_[sequenceLength_++] = byte;
    }
    return;
  }
  state_ = State::Ground;
  if (!sequenceOverlong_) finishCsi(byte);
}

void TerminalInput::finishCsi(uint8_t final) {
  if (final == '[' && sequenceLength_ == 0) {
    state_ = State::LinuxFunction;
    return;
  }
  CsiParameters parameters;
  // An intermediate byte marks a form this reader does not know: neither key nor answer.
  if (!readCsiParameters(parameters)) return;
  if (cursorReport(final, parameters)) return;
  for (const AnswerForm& form : ANSWER_FORMS) {
    if (form.marker == parameters.marker && form.final == final && (this->*form.read)(parameters)) {
      heard_ = true;
      return;
    }
  }
  // A private marker marks an answer to something not asked here: never a key.
  if (parameters.marker != 0) {
    heard_ = true;
    return;
  }
  if (letterKeyForm(final, parameters)) return;
  if (kittyKeyForm(final, parameters)) return;
  if (modifyOtherKeysForm(final, parameters)) return;
  tildeKeyForm(final, parameters);
}

bool TerminalInput::readCsiParameters(CsiParameters& parameters) const {
  int i = 0;
  if (sequenceLength_ > 0 && sequence_[0] >= '<' && sequence_[0] <= '?') {
    parameters.marker = sequence_[i++];
  }
  bool inSubparameter = false;
  int& count = parameters.count;
  for (; i < sequenceLength_; ++i) {
    const uint8_t b = sequence_[i];
    if (b >= '0' && b <= '9') {
      if (inSubparameter || count >= PARAMETER_MAX) continue;
      int& value = parameters.values[count];
      if (value < 100000) value = value * 10 + (b - '0');
    } else if (b == ';') {
      if (count < PARAMETER_MAX) ++count;
      inSubparameter = false;
    } else if (b == ':') {
      inSubparameter = true;
    } else {
      return false;
    }
  }
  const bool any = sequenceLength_ > (parameters.marker ? 1 : 0);
  if (any && count < PARAMETER_MAX) ++count;
  return true;
}

bool TerminalInput::cursorReport(uint8_t final, const CsiParameters& parameters) {
  // Row 1 is left out: CSI 1 ; m R is also F3 with modifiers, so the frontend never asks for a
  // report while the cursor stands on row 1. The reports of the rows the probes stand on say
  // how far each probe character moved the cursor; any other is no key.
  if (final != 'R' || parameters.marker != 0 || parameters.count < 2) return false;
  const int row = parameters.values[0];
  if (row == 1) return false;
  const int probe = row - FIRST_PROBE_ROW;
  if (setting_.probeWidths && rounds_ > 0 && probe >= 0 && probe < PROBES) {
    int* columns[PROBES] = {&answers_.bulletColumns, &answers_.ellipsisColumns,
                            &answers_.centColumns};
    *columns[probe] = std::max(0, parameters.values[1] - 1);
  }
  return true;
}

bool TerminalInput::deviceAttributes(const CsiParameters& parameters) {
  answers_.deviceAttributes = true;
  answers_.attributes.assign(parameters.values, parameters.values + parameters.count);
  if (roundOpen_) {
    roundOpen_ = false;
    roundAnswered_ = true;
  }
  return true;
}

bool TerminalInput::kittyKeyboard(const CsiParameters&) {
  answers_.kittyKeyboard = true;
  return true;
}

bool TerminalInput::modifyOtherKeys(const CsiParameters& parameters) {
  if (parameters.at(0, 0) != 4) return false;
  answers_.modifyOtherKeys = true;
  return true;
}

// The window report CSI 6 ; height ; width t.
bool TerminalInput::cellSize(const CsiParameters& parameters) {
  if (parameters.count != 3 || parameters.values[0] != 6) return false;
  answers_.cellHeight = parameters.values[1];
  answers_.cellWidth = parameters.values[2];
  return true;
}

// XTSMGRAPHICS: item 2 (the sixel geometry), status 0 (success), width, height.
bool TerminalInput::sixelGeometry(const CsiParameters& parameters) {
  if (parameters.count == 4 && parameters.values[0] == 2 && parameters.values[1] == 0) {
    answers_.sixelWidth = parameters.values[2];
    answers_.sixelHeight = parameters.values[3];
  }
  return true;
}

// CSI 1 ; modifier letter (cursor keys, Home, End, F1 to F4), CSI Z (SHIFT+TAB), and rxvt's
// SHIFT+cursor keys in lower case.
bool TerminalInput::letterKeyForm(uint8_t final, const CsiParameters& parameters) {
  PhysicalKey key;
  int function = 0;
  if (letterKey(final, key, function)) {
    const uint8_t state = shiftStateOfModifier(parameters.at(1, 1));
    if (key == PhysicalKey::Function) {
      emitFunction(function, state);
    } else {
      emitKey(key, state);
    }
    return true;
  }
  if (final == 'Z') {
    emitKey(PhysicalKey::Tab, SHIFT_STATE_SHIFT);
    return true;
  }
  if (sequenceLength_ == 0 && rxvtCursorKey(final, key)) {
    emitKey(key, SHIFT_STATE_SHIFT);
    return true;
  }
  return false;
}

// The kitty keyboard protocol: CSI codepoint ; modifier u.
bool TerminalInput::kittyKeyForm(uint8_t final, const CsiParameters& parameters) {
  if (final != 'u') return false;
  const auto codepoint = static_cast<uint32_t>(parameters.at(0, 0));
  emitCodepoint(codepoint, shiftStateOfModifier(parameters.at(1, 1)));
  return true;
}

// xterm's modifyOtherKeys: CSI 27 ; modifier ; character ~.
bool TerminalInput::modifyOtherKeysForm(uint8_t final, const CsiParameters& parameters) {
  if (final != '~' || parameters.at(0, 0) != 27) return false;
  emitCodepoint(static_cast<uint32_t>(parameters.at(2, 0)),
                shiftStateOfModifier(parameters.at(1, 1)));
  return true;
}

// CSI number ~ with a modifier, and rxvt's spellings with $ (SHIFT), ^ (CTRL) and @ (both).
bool TerminalInput::tildeKeyForm(uint8_t final, const CsiParameters& parameters) {
  uint8_t state = 0;
  switch (final) {
    case '~':
      state = shiftStateOfModifier(parameters.at(1, 1));
      break;
    case '$':
      state = SHIFT_STATE_SHIFT;
      break;
    case '^':
      state = SHIFT_STATE_CTRL;
      break;
    case '@':
      state = SHIFT_STATE_CTRL | SHIFT_STATE_SHIFT;
      break;
    default:
      return false;
  }
  const int number = parameters.at(0, 0);
  for (const TildeKey& row : TILDE_KEYS) {
    if (row.number != number) continue;
    if (row.key == PhysicalKey::Function) {
      emitFunction(row.function, state);
    } else {
      emitKey(row.key, state);
    }
    return true;
  }
  return false;
}

void TerminalInput::ss3(uint8_t byte) {
  if (byte == 0x1B) {
    state_ = State::Escape;
    return;
  }
  if (byte < 0x20 || byte >= 0x7F) {
    state_ = State::Ground;
    ground(byte);
    return;
  }
  // Some terminals put a modifier digit between SS3 and the final letter.
  if (byte >= '0' && byte <= '9') {
    if (sequenceLength_ < SEQUENCE_MAX) sequence_[sequenceLength_++] = byte;
    return;
  }
  state_ = State::Ground;
  int modifier = 0;
  for (int i = 0; i < sequenceLength_ && modifier < 1000; ++i) {
    modifier = modifier * 10 + (sequence_[i] - '0');
  }
  const uint8_t state = shiftStateOfModifier(modifier);
  PhysicalKey key;
  int function = 0;
  if (letterKey(byte, key, function)) {
    if (key == PhysicalKey::Function) return emitFunction(function, state);
    return emitKey(key, state);
  }
  if (byte == 'M') return emitKey(PhysicalKey::Return, state);
  if (rxvtCursorKey(byte, key)) return emitKey(key, SHIFT_STATE_CTRL);
  uint8_t character = 0;
  if (keypadCharacter(byte, character)) emit(characterEvent(character, 0, state));
}

void TerminalInput::emitFunction(int number, uint8_t shiftState) {
  // Many terminals send the same CR for RETURN with and without SHIFT, so F10 stands in for
  // SHIFT+RETURN, the key that accepts a screen.
  if (number == 10) return emitKey(PhysicalKey::Return, SHIFT_STATE_SHIFT | shiftState);
  KeyEvent event = keyEvent(PhysicalKey::Function, shiftState);
  event.function = static_cast<uint8_t>(number);
  emit(event);
}

void TerminalInput::emitCodepoint(uint32_t codepoint, uint8_t shiftState) {
  switch (codepoint) {
    case 13:
      return emitKey(PhysicalKey::Return, shiftState);
    case 27:
      return emitKey(PhysicalKey::Escape, shiftState);
    case 9:
      return emitKey(PhysicalKey::Tab, shiftState);
    case 8:
    case 127:
      return emitKey(PhysicalKey::Backspace, shiftState);
    default:
      break;
  }
  for (const KittyKey& row : KITTY_KEYPAD) {
    if (row.codepoint != codepoint) continue;
    if (row.key != PhysicalKey::Character) return emitKey(row.key, shiftState);
    return emit(characterEvent(static_cast<uint8_t>(row.character), 0, shiftState));
  }
  if (codepoint >= 57399 && codepoint <= 57408) {
    return emit(characterEvent(static_cast<uint8_t>('0' + codepoint - 57399), 0, shiftState));
  }
  // CTRL with a letter or one of @ [ \ ] ^ _ types its control byte, as on the main keys.
  if (shiftState & SHIFT_STATE_CTRL) {
    uint32_t upper = codepoint;
    if (upper >= 'a' && upper <= 'z') upper -= 'a' - 'A';
    if (upper >= '@' && upper <= '_') {
      const auto control = static_cast<uint8_t>(upper & 0x1F);
      if (control == 0x0C) {
        repaintRequested_ = true;
        return;
      }
      return emit(characterEvent(control, 0, shiftState));
    }
  }
  if (codepoint < 0x20 || (codepoint >= 0x7F && codepoint < 0xA0)) return;
  const std::string sjis = utf8ToSjis(utf8Of(codepoint));
  if (sjis.empty() || sjis.size() > 2) return;
  const auto first = static_cast<uint8_t>(sjis[0]);
  const auto second = sjis.size() == 2 ? static_cast<uint8_t>(sjis[1]) : uint8_t{0};
  emit(characterEvent(first, second, shiftState));
}
