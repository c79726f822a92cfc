#include "formdef/definition_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formdef/definition_items.h"

namespace {

constexpr size_t BLOCK_SIZE = DEFINITION_READ_BLOCK_SIZE;

bool isWhiteSpace(unsigned char byte) {
  return isDefinitionWhiteSpace(byte);
}
bool isDigit(int byte) {
  return byte >= '0' && byte <= '9';
}

// The scans below find where a run of white space, of an item or of digits ends, 16 bytes at a
// time where the processor has the vector instructions for it, the rest byte by byte. Each
// returns the length of the run from the start.
enum class ByteClass { WhiteSpace, Digit };

template <ByteClass byteClass>
bool isOf(unsigned char byte) {
  return byteClass == ByteClass::WhiteSpace ? isWhiteSpace(byte) : isDigit(byte);
}

#if defined(__SSE2__)
// One bit for each of the 16 bytes at: whether it is of the class.
template <ByteClass byteClass>
unsigned classMask(const unsigned char* at) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  // A range test as one unsigned comparison: byte - low <= high - low.
  auto inRange = [&](char low, char high) {
    __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(high - low))),
                          offset);
  };
  __m128i found = byteClass == ByteClass::WhiteSpace
                      ? _mm_or_si128(inRange(0x09, 0x0D), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')))
                      : inRange('0', '9');
  return static_cast<unsigned>(_mm_movemask_epi8(found));
}
#endif

// The length of the run of bytes that are (inClass) or are not of the class.
template <ByteClass byteClass, bool inClass>
size_t runLength(const unsigned char* at, size_t length) {
  size_t done = 0;
#if defined(__SSE2__)
  for (; done + 16 <= length; done += 16) {
    unsigned mask = classMask<byteClass>(at + done);
    unsigned stops = inClass ? ~mask & 0xFFFF : mask;
    if (stops) return done + static_cast<size_t>(__builtin_ctz(stops));
  }
#endif
  while (done < length && isOf<byteClass>(at[done]) == inClass) ++done;
  return done;
}

size_t whiteSpaceRun(const unsigned char* at, size_t length) {
  return runLength<ByteClass::WhiteSpace, true>(at, length);
}
size_t itemRun(const unsigned char* at, size_t length) {
  return runLength<ByteClass::WhiteSpace, false>(at, length);
}
size_t digitRun(const unsigned char* at, size_t length) {
  return runLength<ByteClass::Digit, true>(at, length);
}

// The value of digits as a 16-bit number, modulo 65536.
uint16_t digitsValue(const unsigned char* digits, size_t count) {
  uint16_t value = 0;
  for (size_t i = 0; i < count; ++i) value = static_cast<uint16_t>(value * 10 + (digits[i] - '0'));
  return value;
}

// 10 to the power of n, modulo 65536. 10^16 = 2^16 * 5^16 is 0: only the last 16 digits of a
// number count for its low 16 bits.
constexpr size_t DIGITS_THAT_COUNT = 16;
uint16_t powerOfTen(size_t n) {
  if (n >= DIGITS_THAT_COUNT) return 0;
  uint16_t power = 1;
  for (size_t i = 0; i < n; ++i) power = static_cast<uint16_t>(power * 10);
  return power;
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
