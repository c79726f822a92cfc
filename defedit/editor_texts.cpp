#include "defedit/editor_texts.h"

#include <cstring>

#include "charset/sjis.h"
#include "formdef/form_definition.h"
#include "screen/console_io.h"
#include "screen/text_screen.h"

namespace {

// The ideographic space, 81h 40h.
constexpr char IDEOGRAPHIC_SPACE[] = "　";

}  // namespace

int16_t centredColumn(size_t length) {
  int n = static_cast<int>(length);
  return static_cast<int16_t>(41 - n / 2 - n % 2);
}

void writeCentredFileName(int16_t row) {
  const char* name = definitionFileName();
  setTextPosition(row, centredColumn(std::strlen(name)));
  consolePrintf("%s", name);
}

void writeEditorScreenTexts() {
  setTextPosition(2, 32);
  consolePrintf("るぴか Version 1.0");
  writeCentredFileName(4);
  setTextPosition(23, 13);
  consolePrintf("[↑↓]…選択  [←→]…サイズの増減  [RETURN]…項目名の変更");
  setTextPosition(24, 25);
  consolePrintf("[ESC]…中止  [SHIFT+RETURN]…決定");
  setTextPosition(22, 24);
  consolePrintf("第０項目が一覧表示の対象になります。");
}

bool storeTypedText(const char* line, char* slot, size_t capacity) {
  static_assert(sizeof IDEOGRAPHIC_SPACE == 3, "the ideographic space is a double-byte character");
  // A typed line of 255 blanks is twice as long once each is stored as the ideographic space.
  char stored[LINE_INPUT_MAX * 2 + 1];
  if (capacity > sizeof stored - 1) capacity = sizeof stored - 1;
  size_t length = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(line);
  for (size_t i = 0; bytes[i] != 0;) {
    const char* character = line + i;
    size_t typed = 1;  // bytes of the line that make the character
    size_t width = 1;  // bytes it takes in the slot
    if (bytes[i] == ' ' || bytes[i] == '\t') {
      character = IDEOGRAPHIC_SPACE;
      width = 2;
    } else if (bytes[i] < 0x20) {
      // A control byte would end the item, or the whole file, when it is read back.
      ++i;
      continue;
    } else if (isSjisLeadByte(bytes[i])) {
      // A lead byte with no trail byte behind it is no character; it is left out, and what
      // follows it counts on its own.
      if (!isSjisTrailByte(bytes[i + 1])) {
        ++i;
        continue;
      }
      typed = width = 2;
    }
    if (length + width > capacity) break;
    std::memcpy(stored + length, character, width);
    length += width;
    i += typed;
  }
  if (length == 0) return false;
  std::memcpy(slot, stored, length);
  slot[length] = 0;
  return true;
}
