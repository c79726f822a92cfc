#include "screen/console_io.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/keyboard.h"
#include "console/textplane.h"
#include "platform/machine.h"
#include "platform/sjis.h"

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
      putCell(display, singleByteCharWord(b));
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

// Width in bytes of the last character of text[0, length).
size_t lastCharacterLength(const char* text, size_t length) {
  size_t i = 0;
  size_t last = 0;
  while (i < length) {
    last = isSjisLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < length ? 2 : 1;
    i += last;
  }
  return last;
}

// Takes back the echo of n cells: the position steps back and the cells show blanks.
void unechoCells(size_t n) {
  TextScreenState& screen = machine().display.screen;
  for (size_t k = 0; k < n; ++k) {
    if (screen.column > 1) {
      --screen.column;
    } else if (screen.row > 1) {
      --screen.row;
      screen.column = TEXT_COLUMNS;
    }
  }
  int16_t row = screen.row;
  int16_t column = screen.column;
  for (size_t k = 0; k < n; ++k) consoleWrite(" ", 1);
  screen.row = row;
  screen.column = column;
}

}  // namespace

bool readInputLine(char (&buffer)[LINE_INPUT_MAX + 1]) {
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
      if (length == 0) continue;
      size_t n = lastCharacterLength(buffer, length);
      length -= n;
      unechoCells(n);
      continue;
    }
    if (byte == 27) {
      unechoCells(length);
      length = 0;
      continue;
    }
    if (byte < 32) continue;
    char character[2] = {static_cast<char>(byte), 0};
    size_t n = 1;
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
    consoleWrite(character, n);
  }
  buffer[length] = 0;
  return true;
}
