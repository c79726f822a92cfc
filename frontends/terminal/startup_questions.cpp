#include "frontends/terminal/startup_questions.h"

#include <algorithm>
#include <string_view>

namespace {

// The probe characters stand at the start of rows 2, 3 and 4: never row 1, whose cursor report
// reads like F3 with modifiers. Each is followed by a cursor position request.
constexpr char WIDTH_PROBES[] =
    "\x1b[2;1H\xe2\x97\x8f\x1b[6n"  // ●
    "\x1b[3;1H\xe2\x80\xa6\x1b[6n"  // …
    "\x1b[4;1H\xc2\xa2\x1b[6n";     // ¢
constexpr int FIRST_PROBE_ROW = 2;
// A 1 x 1 query image of the kitty graphics protocol: a terminal that knows the protocol answers
// for image 31 and keeps nothing.
constexpr char KITTY_GRAPHICS_QUERY[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr char KITTY_KEYBOARD_QUERY[] = "\x1b[?u";
constexpr char CELL_SIZE_QUERY[] = "\x1b[16t";
constexpr char MODIFY_OTHER_KEYS_QUERY[] = "\x1b[?4m";
constexpr char SIXEL_GEOMETRY_QUERY[] = "\x1b[?2;1;0S";
constexpr char DEVICE_ATTRIBUTES_REQUEST[] = "\x1b[c";

// A sequence longer than this is no answer of the kind asked for.
constexpr size_t SEQUENCE_MAX = 256;

// The numbers of a parameter string such as "63;1;4": an empty parameter is 0, a sub-parameter
// (after ':') is left out.
std::vector<int> numbersOf(std::string_view text) {
  std::vector<int> numbers{0};
  bool sub = false;
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      int& n = numbers.back();
      if (n < 1000000) n = n * 10 + (c - '0');
    }
  }
  return numbers;
}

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

std::string StartupQuestions::nextRound() {
  std::string round;
  if (round_ == 0) {
    if (probeWidths_) round += WIDTH_PROBES;
    round += KITTY_GRAPHICS_QUERY;
    round += KITTY_KEYBOARD_QUERY;
    round += CELL_SIZE_QUERY;
  } else if (round_ == 1 && roundAnswered_) {
    if (!answers_.kittyKeyboard) round += MODIFY_OTHER_KEYS_QUERY;
    if (answers_.sixel()) round += SIXEL_GEOMETRY_QUERY;
  }
  if (round.empty()) return round;
  ++round_;
  roundAnswered_ = false;
  return round + DEVICE_ATTRIBUTES_REQUEST;
}

void StartupQuestions::feed(const uint8_t* bytes, size_t count, std::string& passOn) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t byte = bytes[i];
    switch (state_) {
      case State::Ground:
        if (byte == 0x1B) {
          sequence_.assign(1, '\x1b');
          state_ = State::Escape;
        } else {
          passOn += static_cast<char>(byte);
        }
        break;
      case State::Escape:
        afterEscape(byte, passOn);
        break;
      case State::Csi:
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::Ground;
          finishCsi(byte, passOn);
        } else if (byte >= 0x20 && byte < 0x40 && sequence_.size() < SEQUENCE_MAX) {
          sequence_ += static_cast<char>(byte);
        } else {
          // Not a sequence of the kind any answer is: what came is passed on as it came.
          state_ = State::Ground;
          passOn += sequence_;
          const uint8_t again = byte;
          feed(&again, 1, passOn);
        }
        break;
      case State::String:
        if (byte == 0x07) {
          state_ = State::Ground;
          finishString();
        } else if (byte == 0x1B) {
          state_ = State::StringEscape;
        } else if (sequence_.size() < SEQUENCE_MAX) {
          sequence_ += static_cast<char>(byte);
        }
        break;
      case State::StringEscape:
        state_ = State::Ground;
        finishString();
        if (byte != '\\') {
          // The string ended without its terminator; the ESC starts what comes next.
          const uint8_t escape = 0x1B;
          feed(&escape, 1, passOn);
          feed(&byte, 1, passOn);
        }
        break;
    }
  }
}

void StartupQuestions::afterEscape(uint8_t byte, std::string& passOn) {
  if (byte == '[') {
    sequence_ += '[';
    state_ = State::Csi;
  } else if (isStringIntroducer(byte)) {
    sequence_ += static_cast<char>(byte);
    state_ = State::String;
  } else if (byte == 0x1B) {
    passOn += '\x1b';  // the first ESC stood alone
  } else {
    passOn += '\x1b';
    passOn += static_cast<char>(byte);
    state_ = State::Ground;
  }
}

void StartupQuestions::finishCsi(uint8_t final, std::string& passOn) {
  const std::string_view body = std::string_view(sequence_).substr(2);
  const char marker = body.empty() ? '\0' : body[0];
  const std::vector<int> numbers =
      numbersOf(marker == '?' || marker == '>' ? body.substr(1) : body);
  const bool privateMarker = marker == '?' || marker == '>' || marker == '<' || marker == '=';
  bool answer = false;
  if (final == 'R' && !privateMarker && numbers.size() == 2 && probeWidths_ && round_ >= 1) {
    const int probe = numbers[0] - FIRST_PROBE_ROW;
    if (probe >= 0 && probe < 3) {
      const int moved = std::max(0, numbers[1] - 1);
      int* columns[3] = {&answers_.bulletColumns, &answers_.ellipsisColumns, &answers_.centColumns};
      *columns[probe] = moved;
      answer = true;
    }
  } else if (final == 'c' && marker == '?') {
    answers_.deviceAttributes = true;
    answers_.attributes = numbers;
    roundAnswered_ = true;
    answer = true;
  } else if (final == 'u' && marker == '?') {
    answers_.kittyKeyboard = true;
    answer = true;
  } else if (final == 'm' && marker == '>' && !numbers.empty() && numbers[0] == 4) {
    answers_.modifyOtherKeys = true;
    answer = true;
  } else if (final == 't' && !privateMarker && numbers.size() == 3 && numbers[0] == 6) {
    answers_.cellHeight = numbers[1];
    answers_.cellWidth = numbers[2];
    answer = true;
  } else if (final == 'S' && marker == '?' && !numbers.empty()) {
    // XTSMGRAPHICS: item 2 (the sixel geometry), status 0 (success), width, height.
    if (numbers.size() == 4 && numbers[0] == 2 && numbers[1] == 0) {
      answers_.sixelWidth = numbers[2];
      answers_.sixelHeight = numbers[3];
    }
    answer = true;
  } else if (privateMarker && final != '~') {
    // An answer to something not asked here, never a key.
    answer = true;
  }
  if (answer) {
    heard_ = true;
    return;
  }
  passOn += sequence_;
  passOn += static_cast<char>(final);
}

void StartupQuestions::finishString() {
  // Only the kitty graphics answer is read; any other string is a terminal's report and
  // dropped, never keys.
  heard_ = true;
  const std::string_view body = std::string_view(sequence_).substr(2);
  if (sequence_[1] != '_' || body.empty() || body[0] != 'G') return;
  const size_t semicolon = body.find(';');
  const std::string_view keys =
      body.substr(1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - 1);
  const std::string_view message =
      semicolon == std::string_view::npos ? std::string_view() : body.substr(semicolon + 1);
  bool ours = false;
  size_t start = 0;
  while (start <= keys.size()) {
    const size_t comma = keys.find(',', start);
    const std::string_view key = keys.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (key == "i=31") ours = true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (ours && message == "OK") answers_.kittyGraphics = true;
}

void StartupQuestions::finish(std::string& passOn) {
  // An ESC or a CSI sequence left open is a key being typed, or an answer whose rest the key
  // decoder reads. An application program command string left open is the kitty graphics
  // answer cut short, which the key decoder reads as well; any other string is no key.
  if (state_ == State::Escape || state_ == State::Csi) passOn += sequence_;
  if ((state_ == State::String || state_ == State::StringEscape) && sequence_[1] == '_') {
    passOn += sequence_;
    if (state_ == State::StringEscape) passOn += '\x1b';
  }
  state_ = State::Ground;
  sequence_.clear();
}

bool StartupQuestions::takeLateAnswers(TerminalKeyDecoder& decoder) {
  const bool before = roundAnswered_;
  std::string passOn;  // stays empty: what the decoder hands on is answers only
  CursorReport report;
  while (decoder.nextReport(report)) {
    feed("\x1b[" + std::to_string(report.row) + ";" + std::to_string(report.column) + "R", passOn);
  }
  std::string answer;
  while (decoder.nextAnswer(answer)) feed(answer, passOn);
  return roundAnswered_ && !before;
}
