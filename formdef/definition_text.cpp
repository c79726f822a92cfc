#include "formdef/definition_text.h"

#include <cstring>
#include <string_view>

#include "charset/sjis.h"

namespace {

constexpr std::string_view NULL_WORD = "__null";
// MS-DOS text mode ends a file at the first Ctrl-Z.
constexpr unsigned char END_OF_TEXT = 0x1A;
constexpr size_t BLOCK_SIZE = DEFINITION_READ_BLOCK_SIZE;

bool isWhiteSpace(unsigned char byte) {
  return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
}
bool isDigit(int byte) {
  return byte >= '0' && byte <= '9';
}

// Items of the definition text, read a block at a time with a few bytes of look-ahead.
class ItemReader {
 public:
  explicit ItemReader(std::FILE* file) : file_(file) {}

  bool failed() const { return failed_; }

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
    uint16_t value = 0;
    for (;;) {
      while (position_ < end_ && isDigit(buffer_[position_])) {
        value = static_cast<uint16_t>(value * 10 + (buffer_[position_] - '0'));
        ++position_;
      }
      if (position_ < end_ || !refill()) break;
    }
    if (negative) value = static_cast<uint16_t>(-value);
    member = static_cast<int16_t>(value);
  }

  // Reads a string item into a slot (its bytes and a terminator); with no item left the slot
  // stays as it is.
  template <size_t N>
  void readString(char (&slot)[N]) {
    constexpr size_t capacity = N - 1;
    if (!skipWhiteSpace()) return;
    char kept[capacity];
    size_t keptLength = 0;
    // The length up to the end of the last whole character kept.
    size_t wholeLength = 0;
    bool keeping = true;
    // Whether the item ran past the slot: only then is it cut, at the last whole character.
    bool cut = false;
    bool trailDue = false;
    uint64_t itemLength = 0;
    for (;;) {
      while (position_ < end_ && !isWhiteSpace(buffer_[position_])) {
        unsigned char byte = buffer_[position_++];
        ++itemLength;
        if (!keeping) continue;
        // A zero byte ends the string in the slot anyway; what follows it is dropped.
        if (byte == 0) {
          keeping = false;
          continue;
        }
        if (keptLength == capacity) {
          keeping = false;
          cut = true;
          continue;
        }
        kept[keptLength++] = static_cast<char>(byte);
        if (trailDue) {
          trailDue = false;
        } else if (isSjisLeadByte(byte)) {
          trailDue = true;
          continue;
        }
        wholeLength = keptLength;
      }
      if (position_ < end_ || !refill()) break;
    }
    std::memset(slot, 0, N);
    if (itemLength == NULL_WORD.size() && std::string_view(kept, keptLength) == NULL_WORD) return;
    // An item that fits goes in as it stands, a last lead byte included.
    std::memcpy(slot, kept, cut ? wholeLength : keptLength);
  }

 private:
  // Skips white space; returns whether an item follows.
  bool skipWhiteSpace() {
    for (;;) {
      while (position_ < end_ && isWhiteSpace(buffer_[position_])) ++position_;
      if (position_ < end_) return true;
      if (!refill()) return false;
    }
  }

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
    size_t count = std::fread(buffer_ + end_, 1, BLOCK_SIZE - end_, file_);
    if (count < BLOCK_SIZE - unread) {
      ended_ = true;
      failed_ = std::ferror(file_) != 0;
    }
    if (const void* stop = std::memchr(buffer_ + end_, END_OF_TEXT, count)) {
      count = static_cast<size_t>(static_cast<const unsigned char*>(stop) - (buffer_ + end_));
      ended_ = true;
    }
    end_ += count;
    return count > 0;
  }

  std::FILE* file_;
  unsigned char buffer_[BLOCK_SIZE];
  size_t position_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

void appendNumber(std::string& text, int16_t value) {
  text += std::to_string(value);
  text += " \r\n";
}

template <size_t N>
void appendString(std::string& text, const char (&slot)[N]) {
  size_t length = strnlen(slot, N);
  if (length == 0) {
    text += NULL_WORD;
  } else {
    text.append(slot, length);
  }
  text += " \r\n";
}

}  // namespace

std::string formatDefinitionText(const FormDefinition& definition) {
  std::string text;
  text.reserve(1024);
  appendNumber(text, definition.lockFlag);
  appendNumber(text, definition.bytesRemaining);
  for (int i = 0; i < FIELD_COUNT; ++i) {
    appendString(text, definition.fieldName[i]);
    appendNumber(text, definition.fieldSize[i]);
  }
  for (const auto& message : definition.messageText) appendString(text, message);
  for (int16_t column : definition.fieldColumn) appendNumber(text, column);
  for (int16_t row : definition.fieldRow) appendNumber(text, row);
  for (int16_t column : definition.messageColumn) appendNumber(text, column);
  for (int16_t row : definition.messageRow) appendNumber(text, row);
  return text;
}

bool readDefinitionText(std::FILE* file, FormDefinition& definition) {
  ItemReader reader(file);
  reader.readNumber(definition.lockFlag);
  reader.readNumber(definition.bytesRemaining);
  for (int i = 0; i < FIELD_COUNT; ++i) {
    reader.readString(definition.fieldName[i]);
    reader.readNumber(definition.fieldSize[i]);
  }
  for (auto& message : definition.messageText) reader.readString(message);
  for (int16_t& column : definition.fieldColumn) reader.readNumber(column);
  for (int16_t& row : definition.fieldRow) reader.readNumber(row);
  for (int16_t& column : definition.messageColumn) reader.readNumber(column);
  for (int16_t& row : definition.messageRow) reader.readNumber(row);
  return !reader.failed();
}
