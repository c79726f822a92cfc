#include "formdef/definition_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "formdef/definition_items.h"

namespace {

constexpr size_t BLOCK_SIZE = DEFINITION_READ_BLOCK_SIZE;

bool isWhiteSpace(unsigned char byte) {
  return isDefinitionWhiteSpace(byte);
}
bool isDigit(int byte) {
  return byte >= '0' && byte <= '9';
}

// Items of the definition text, read a block at a time with a few bytes of look-ahead.
class ItemReader : public DefinitionTextBlocks<BLOCK_SIZE> {
 public:
  explicit ItemReader(std::FILE* file) : DefinitionTextBlocks(file) {}

  // Reads a number into member; on no number the member and the item stay as they are.
  void readNumber(int16_t& member) {
    if (!skipWhiteSpace()) return;
    int first = peek(0);
    bool negative = first == '-';
    size_t signLength = (first == '-' || first == '+') ? 1 : 0;
    if (!isDigit(peek(signLength))) return;
    position_ += signLength;
    // Unsigned 16-bit arithmetic wraps modulo 65536, as the 16-bit accumulator did; a run of
    // digits of any length gives the same low 16 bits as its full value would.
    // Each block's digits are taken on at once: the value so far moves up by as many places.
    uint16_t value = 0;
    for (;;) {
      size_t count = digitRun(buffer_ + position_, end_ - position_);
      size_t counted = std::min(count, DIGITS_THAT_COUNT);
      value = static_cast<uint16_t>(value * powerOfTen(count) +
                                    digitsValue(buffer_ + position_ + count - counted, counted));
      position_ += count;
      if (position_ < end_ || !refill()) break;
    }
    if (negative) value = static_cast<uint16_t>(-value);
    member = static_cast<int16_t>(value);
  }

  // Reads a string item into a slot (its bytes and a terminator); with no item left the slot
  // stays as it is.
  template <size_t N>
  void readString(char (&slot)[N]) {
    if (!skipWhiteSpace()) return;
    StringItem<N - 1> item;
    for (;;) {
      while (item.keeping() && position_ < end_ && !isWhiteSpace(buffer_[position_])) {
        item.take(buffer_[position_++]);
      }
      if (!item.keeping()) {
        // Past what the slot keeps only the item's end is looked for.
        size_t count = itemRun(buffer_ + position_, end_ - position_);
        position_ += count;
        item.pass(count);
      }
      if (position_ < end_ || !refill()) break;
    }
    item.store(slot);
  }

 private:
  // Skips white space; returns whether an item follows.
  bool skipWhiteSpace() {
    for (;;) {
      position_ += whiteSpaceRun(buffer_ + position_, end_ - position_);
      if (position_ < end_) return true;
      if (!refill()) return false;
    }
  }
};

void appendNumber(std::string& text, int16_t value) {
  text += std::to_string(value);
  text += " \r\n";
}

template <size_t N>
void appendString(std::string& text, const char (&slot)[N]) {
  size_t length = strnlen(slot, N);
  if (length == 0) {
    text += DEFINITION_NULL_WORD;
  } else {
    text.append(slot, length);
  }
  text += " \r\n";
}

}  // namespace

std::string formatDefinitionText(const FormDefinition& definition) {
  std::string text;
  text.reserve(1024);
  forEachDefinitionValue(definition, [&](int, const auto& member) {
    if constexpr (std::is_array_v<std::remove_cvref_t<decltype(member)>>) {
      appendString(text, member);
    } else {
      appendNumber(text, member);
    }
  });
  return text;
}

bool readDefinitionText(std::FILE* file, FormDefinition& definition) {
  ItemReader reader(file);
  forEachDefinitionValue(definition, [&](int, auto& member) {
    if constexpr (std::is_array_v<std::remove_cvref_t<decltype(member)>>) {
      reader.readString(member);
    } else {
      reader.readNumber(member);
    }
  });
  return !reader.failed();
}
