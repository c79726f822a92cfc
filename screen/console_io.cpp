#include "screen/console_io.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "charset/sjis.h"
#include "console/keyboard.h"
#include "console/textplane.h"
#include "machine/machine.h"

namespace {

void lineFeed(DisplayState& display) {
  TextScreenState& screen = display.screen;
  screen.column = 1;
  if (screen.row < TEXT_ROWS) {
    ++screen.row;
    return;
  }
  // The bottom row is full: the screen scrolls up by one row.
  auto& chars = display.text.chars;
  auto& attrs = display.text.attrs;
  std::memmove(chars.data(), chars.data() + TEXT_COLUMNS,
               (TEXT_CELLS - TEXT_COLUMNS) * sizeof chars[0]);
  std::memmove(attrs.data(), attrs.data() + TEXT_COLUMNS, TEXT_CELLS - TEXT_COLUMNS);
  for (int n = TEXT_CELLS - TEXT_COLUMNS; n < TEXT_CELLS; ++n) {
    chars[n] = 0;
    attrs[n] = TEXT_ATTR_NORMAL;
  }
}

void putCell(DisplayState& display, uint16_t word) {
  TextScreenState& screen = display.screen;
  int cell = (screen.row - 1) * TEXT_COLUMNS + (screen.column - 1);
  display.text.chars[cell] = word;
  display.text.attrs[cell] = screen.attribute;
  if (++screen.column > TEXT_COLUMNS) lineFeed(display);
}

}  // namespace

void consoleWrite(const char* text, size_t length) {
  DisplayState& display = machine().display;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  for (size_t i = 0; i < length; ++i) {
    uint8_t b = bytes[i];
    if (b == '\n') {
      lineFeed(display);
    } else if (b == '\r') {
      display.screen.column = 1;
    } else if (b < 32) {
      continue;
    } else if (isSjisLeadByte(b)) {
      if (i + 1 >= length) break;
      uint8_t trail = bytes[++i];
      // A double-width character never splits over two rows.
      if (display.screen.column == TEXT_COLUMNS) lineFeed(display);
      uint16_t word = doubleByteCharWord(b, trail);
      putCell(display, word);
      putCell(display, word | CHAR_RIGHT_HALF);
    } else {
      putCell(display, b);
    }
  }
}

void consolePrintf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    va_end(again);
    consoleWrite(small, length);
    return;
  }
  std::vector<char> large(length + 1);
  std::vsnprintf(large.data(), large.size(), format, again);
  va_end(again);
  consoleWrite(large.data(), length);
}

namespace {

// One character of the typed line as its echo took it: its bytes, and whether a double-byte
// character met the last column and went on at the start of the next row, leaving that cell.
struct EchoedCharacter {
  uint8_t bytes;
  bool skippedRowEnd;
};

void stepBack(TextScreenState& screen) {
  if (screen.column > 1) {
    --screen.column;
  } else if (screen.row > 1) {
    --screen.row;
    screen.column = TEXT_COLUMNS;
  }
}

// Takes back the echo of one character: its cells show blanks and the position goes back to
// where the character was typed.
void unecho(const EchoedCharacter& character) {
  TextScreenState& screen = machine().display.screen;
  for (int k = 0; k < character.bytes; ++k) stepBack(screen);
  int16_t row = screen.row;
  int16_t column = screen.column;
  consoleWrite("  ", character.bytes);
  screen.row = row;
  screen.column = column;
  if (character.skippedRowEnd) stepBack(screen);
}

}  // namespace

bool readInputLine(char (&buffer)[LINE_INPUT_MAX + 1]) {
  EchoedCharacter echoed[LINE_INPUT_MAX];
  size_t count = 0;
  size_t length = 0;
  buffer[0] = 0;
  for (;;) {
    int byte = readConsoleByte();
    if (byte < 0) {
      buffer[0] = 0;
      return false;
    }
    if (byte == 13) break;
    // DEL, which the DEL key types, rubs out the last character as BS does; it is no
    // character of a name or a message.
    if (byte == 8 || byte == 0x7F) {
      if (count == 0) continue;
      const EchoedCharacter& last = echoed[--count];
      length -= last.bytes;
      unecho(last);
      continue;
    }
    if (byte == 27) {
      while (count > 0) unecho(echoed[--count]);
      length = 0;
      continue;
    }
    // A TAB stays in the line for the program to make of it what its files can hold, and
    // echoes as one blank; every other control byte is no character of a line.
    if (byte < 32 && byte != 9) continue;
    char character[2] = {static_cast<char>(byte), 0};
    uint8_t n = 1;
    if (isSjisLeadByte(static_cast<uint8_t>(byte))) {
      int trail = readConsoleByte();
      if (trail < 0) {
        buffer[0] = 0;
        return false;
      }
      character[1] = static_cast<char>(trail);
      n = 2;
    }
    // A full buffer takes no more characters, as the console's line input beeps and refuses.
    if (length + n > LINE_INPUT_MAX) continue;
    std::memcpy(buffer + length, character, n);
    length += n;
    echoed[count++] = {n, n == 2 && machine().display.screen.column == TEXT_COLUMNS};
    consoleWrite(byte == 9 ? " " : character, n);
  }
  buffer[length] = 0;
  return true;
}
