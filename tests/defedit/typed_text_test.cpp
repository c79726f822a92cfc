// How a typed line becomes a field name or a message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "defedit/editor_texts.h"

namespace {

struct TypedCase {
  const char* what;
  std::string typed;
  size_t capacity;
  std::string stored;  // what the slot holds afterwards; "OLD" = left as it was
};

// Shift_JIS bytes: あ 82A0, 姓 90A9, 名 96BC, the ideographic space 8140.
const TypedCase TYPED_CASES[] = {
    {"short line whole", "NAME", 10, "NAME"},
    {"cut to ten bytes", "123456789012", 10, "1234567890"},
    {"exactly ten bytes", "1234567890", 10, "1234567890"},
    {"double-byte cut on a boundary", "A\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0", 10,
     "A\x82\xA0\x82\xA0\x82\xA0\x82\xA0"},
    {"blank becomes the ideographic space", "\x90\xA9 \x96\xBC", 10, "\x90\xA9\x81\x40\x96\xBC"},
    {"tab becomes the ideographic space", "a\tb", 10,
     "a\x81\x40"
     "b"},
    {"blanks widen before the cut", "a b c d e", 10,
     "a\x81\x40"
     "b\x81\x40"
     "c\x81\x40"
     "d"},
    {"a space that no longer fits is dropped whole", "123456789 ", 10, "123456789"},
    {"only blanks", "   ", 10, "\x81\x40\x81\x40\x81\x40"},
    {"sixty bytes of a message", std::string(70, 'x'), 60, std::string(60, 'x')},
    {"empty line keeps the slot", "", 10, "OLD"},
    {"a lone lead byte is no character", "\x82", 10, "OLD"},
    {"a lead byte at the end is left out", "AB\x82", 10, "AB"},
    // Each of these would split the item, or end the file, when it is read back.
    {"a lead byte before a blank is left out, the blank is not", "A\x82 B", 10,
     "A\x81\x40"
     "B"},
    {"a lead byte before a control byte is left out with it", "A\x82\nB", 10, "AB"},
    {"control bytes are left out",
     "A\r\nB\x0b\x0c\x1a"
     "C",
     10, "ABC"},
    {"a line of control bytes keeps the slot", "\r\n", 10, "OLD"},
};

TEST(StoreTypedText, StoresTheLineAsTheFileCanCarryIt) {
  for (const TypedCase& c : TYPED_CASES) {
    char slot[61];
    std::memset(slot, '#', sizeof slot);
    std::strcpy(slot, "OLD");
    bool changed = storeTypedText(c.typed.c_str(), slot, c.capacity);
    EXPECT_EQ(std::string(slot), c.stored) << c.what;
    EXPECT_EQ(changed, c.stored != "OLD") << c.what;
    // Nothing is written behind the terminator of what was stored.
    size_t end = std::strlen(slot) + 1;
    if (changed && end < sizeof slot && end >= 4) {
      EXPECT_EQ(slot[end], '#') << c.what;
    }
  }
}

}  // namespace
