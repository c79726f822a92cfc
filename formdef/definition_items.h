// The items of the definition text as every reader of it takes them: what separates them, what
// ends the text, the order of the 144 values, and how a string item goes into its slot. The
// editors' reader (definition_text.cpp) and the companion command's check share them, so that
// what the check reports is what the editors read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charset/sjis.h"
#include "formdef/form_definition.h"

// The word that stands for an empty string.
constexpr std::string_view DEFINITION_NULL_WORD = "__null";
// MS-DOS text mode ends a file at the first Ctrl-Z.
constexpr unsigned char DEFINITION_END_OF_TEXT = 0x1A;

// Items are separated by blanks and the control bytes 09h to 0Dh.
inline bool isDefinitionWhiteSpace(int byte) {
  return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
}

// The scans of both readers find where a run of white space, of an item or of digits ends, 16 bytes
// at a time where the processor has the vector instructions for it, the rest byte by byte. Each
// returns the length of the run from the start.
enum class ByteClass { WhiteSpace, Digit };

template <ByteClass byteClass>
inline bool isOf(unsigned char byte) {
  return byteClass == ByteClass::WhiteSpace ? isDefinitionWhiteSpace(byte)
                                            : (byte >= '0' && byte <= '9');
}

#if defined(__SSE2__)
// One bit for each of the 16 bytes at: whether it is of the class.
template <ByteClass byteClass>
inline unsigned classMask(const unsigned char* at) {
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
inline size_t runLength(const unsigned char* at, size_t length) {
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

inline size_t whiteSpaceRun(const unsigned char* at, size_t length) {
  return runLength<ByteClass::WhiteSpace, true>(at, length);
}
inline size_t itemRun(const unsigned char* at, size_t length) {
  return runLength<ByteClass::WhiteSpace, false>(at, length);
}
inline size_t digitRun(const unsigned char* at, size_t length) {
  return runLength<ByteClass::Digit, true>(at, length);
}

// The value of digits as a 16-bit number, modulo 65536.
inline uint16_t digitsValue(const unsigned char* digits, size_t count) {
  uint16_t value = 0;
  for (size_t i = 0; i < count; ++i) value = static_cast<uint16_t>(value * 10 + (digits[i] - '0'));
  return value;
}

// 10 to the power of n, modulo 65536. 10^16 = 2^16 * 5^16 is 0: only the last 16 digits of a
// number count for its low 16 bits.
inline constexpr size_t DIGITS_THAT_COUNT = 16;
inline uint16_t powerOfTen(size_t n) {
  if (n >= DIGITS_THAT_COUNT) return 0;
  uint16_t power = 1;
  for (size_t i = 0; i < n; ++i) power = static_cast<uint16_t>(power * 10);
  return power;
}

// Calls visit(index, member) for each of the 144 values of definition (a FormDefinition, const
// or not) in the file's order, index 0 to 143: lockFlag, bytesRemaining, each field's name and
// size, the messages, then the field columns and rows and the message columns and rows. member
// is an int16_t or a string slot (a char array).
template <class Definition, class Visit>
void forEachDefinitionValue(Definition& definition, Visit&& visit) {
  int index = 0;
  visit(index++, definition.lockFlag);
  visit(index++, definition.bytesRemaining);
  for (int i = 0; i < FIELD_COUNT; ++i) {
    visit(index++, definition.fieldName[i]);
    visit(index++, definition.fieldSize[i]);
  }
  for (auto& message : definition.messageText) visit(index++, message);
  for (auto& column : definition.fieldColumn) visit(index++, column);
  for (auto& row : definition.fieldRow) visit(index++, row);
  for (auto& column : definition.messageColumn) visit(index++, column);
  for (auto& row : definition.messageRow) visit(index++, row);
}

// One string item, a byte at a time, as a slot of Capacity bytes keeps it. A zero byte ends
// the string in the slot anyway; an item that runs past the slot is cut at the end of its last
// whole character, so that the cut never parts a lead byte from its trail byte, while an item
// that fits is kept as it stands, a last lead byte included.
template <size_t Capacity>
class StringItem {
 public:
  // Takes the item's next byte; returns whether a byte after it can still be kept (once not,
  // the rest of the item only counts towards its length).
  bool take(unsigned char byte) {
    ++length_;
    if (!keeping_) return false;
    if (byte == 0) {
      keeping_ = false;
      zeroAt_ = length_;
      return false;
    }
    if (keptLength_ == Capacity) {
      keeping_ = false;
      cut_ = true;
      return false;
    }
    kept_[keptLength_++] = static_cast<char>(byte);
    if (trailDue_) {
      trailDue_ = false;
    } else if (isSjisLeadByte(byte)) {
      trailDue_ = true;
      return true;
    }
    wholeLength_ = keptLength_;
    return true;
  }
  // Counts bytes of the item passed over without being taken.
  void pass(uint64_t count) { length_ += count; }

  bool keeping() const { return keeping_; }
  // Whether the item ran past the slot.
  bool cut() const { return cut_; }
  // The position (from 1) of the zero byte that ended the string, or 0.
  uint64_t zeroAt() const { return zeroAt_; }
  // The item's whole length in bytes.
  uint64_t length() const { return length_; }
  // What the slot keeps of the item (the null word included: see store).
  std::string_view kept() const { return {kept_, cut_ ? wholeLength_ : keptLength_}; }

  // Puts the item into slot: nothing for the null word, else what it keeps.
  void store(char (&slot)[Capacity + 1]) const {
    std::memset(slot, 0, Capacity + 1);
    if (length_ == DEFINITION_NULL_WORD.size() &&
        std::string_view(kept_, keptLength_) == DEFINITION_NULL_WORD) {
      return;
    }
    std::string_view bytes = kept();
    std::memcpy(slot, bytes.data(), bytes.size());
  }

 private:
  char kept_[Capacity];
  size_t keptLength_ = 0;
  // The length up to the end of the last whole character kept.
  size_t wholeLength_ = 0;
  bool keeping_ = true;
  bool cut_ = false;
  bool trailDue_ = false;
  uint64_t zeroAt_ = 0;
  uint64_t length_ = 0;
};

// The definition text a block at a time: the unread bytes of the block, and the next block read
// in behind them as they run out, up to the end of the file or the first 1Ah. Memory stays the
// same whatever the file holds.
template <size_t BlockSize>
class DefinitionTextBlocks {
 public:
  explicit DefinitionTextBlocks(std::FILE* file) : file_(file) {}

  // Whether reading the file failed.
  bool failed() const { return failed_; }

 protected:
  // The byte ahead bytes after the read position, or -1 past the end of the text.
  int peek(size_t ahead) {
    while (end_ - position_ <= ahead) {
      if (!refill()) return -1;
    }
    return buffer_[position_ + ahead];
  }

  // Reads the next block behind the unread bytes; returns whether any byte came.
  bool refill() {
    if (ended_) return false;
    size_t unread = end_ - position_;
    std::memmove(buffer_, buffer_ + position_, unread);
    position_ = 0;
    end_ = unread;
    size_t count = std::fread(buffer_ + end_, 1, BlockSize - end_, file_);
    if (count < BlockSize - unread) {
      ended_ = true;
      failed_ = std::ferror(file_) != 0;
    }
    if (const void* stop = std::memchr(buffer_ + end_, DEFINITION_END_OF_TEXT, count)) {
      size_t before =
          static_cast<size_t>(static_cast<const unsigned char*>(stop) - (buffer_ + end_));
      // The bytes after the 1Ah in this block count as what follows it.
      if (before + 1 < count) pastEnd_ = true;
      count = before;
      ended_ = true;
      stoppedAt1A_ = true;
    }
    end_ += count;
    return count > 0;
  }

  std::FILE* file_;
  unsigned char buffer_[BlockSize];
  size_t position_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  // The text ended at a 1Ah, and bytes followed it in its block.
  bool stoppedAt1A_ = false;
  bool pastEnd_ = false;
};
