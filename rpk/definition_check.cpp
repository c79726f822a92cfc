#include "rpk/definition_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <type_traits>

#include "charset/sjis.h"
#include "formdef/definition_items.h"
#include "rpk/text.h"

namespace {

constexpr size_t BLOCK_SIZE = 64 * 1024;
// How much of an item a finding quotes.
constexpr size_t QUOTED_MAX = 64;
constexpr int TYPED_NAME_MAX = 10;

constexpr int LOCK_FLAG = 0;
constexpr int BYTES_REMAINING = 1;
constexpr int FIELD_NAMES = 2;  // then name and size in turn
constexpr int MESSAGES = FIELD_NAMES + 2 * FIELD_COUNT;
constexpr int FIELD_COLUMNS = MESSAGES + MESSAGE_COUNT;
constexpr int FIELD_ROWS = FIELD_COLUMNS + FIELD_COUNT;
constexpr int MESSAGE_COLUMNS = FIELD_ROWS + FIELD_COUNT;
constexpr int MESSAGE_ROWS = MESSAGE_COLUMNS + MESSAGE_COUNT;
static_assert(MESSAGE_ROWS + MESSAGE_COUNT == DEFINITION_VALUE_COUNT);

bool isWhiteSpace(int byte) {
  return isDefinitionWhiteSpace(byte);
}
bool isDigit(int byte) {
  return byte >= '0' && byte <= '9';
}

// Findings in the order they are made, at most FINDINGS_PER_KIND of a kind.
class Collector {
 public:
  explicit Collector(std::vector<Finding>& findings) : findings_(findings) {}
  ~Collector() {
    for (const auto& [kind, left] : left_) {
      findings_.push_back({left.firstLine, kind,
                           "and " + std::to_string(left.count) + " more findings like the above"});
    }
  }
  void add(uint64_t line, const char* kind, std::string message) {
    int& count = counts_[kind];
    if (count < FINDINGS_PER_KIND) {
      ++count;
      findings_.push_back({line, kind, std::move(message)});
      return;
    }
    Left& left = left_[kind];
    if (left.count++ == 0) left.firstLine = line;
  }

 private:
  struct Left {
    uint64_t firstLine = 0;
    uint64_t count = 0;
  };
  std::vector<Finding>& findings_;
  std::map<std::string, int> counts_;
  std::map<std::string, Left> left_;
};

std::string quoted(std::string_view sjis) {
  return "\"" + printableText(sjis) + "\"";
}

// The definition text a byte at a time with look-ahead, counting lines and checking their ends,
// and the reading of the 144 values as the editors' reader does it.
class Scanner : public DefinitionTextBlocks<BLOCK_SIZE> {
 public:
  Scanner(std::FILE* file, Collector& collector)
      : DefinitionTextBlocks(file), collector_(collector) {}

  void readNumber(int index, int16_t& member, CheckResult& result) {
    if (!skipWhiteSpace()) return;
    result.valueLine[index] = line_;
    int first = peek(0);
    bool negative = first == '-';
    size_t signLength = (first == '-' || first == '+') ? 1 : 0;
    if (!isDigit(peek(signLength))) {
      // The item stays to be read as the next value: one finding for it, however often it is
      // tried.
      if (notNumberItem_ != consumed_) {
        notNumberItem_ = consumed_;
        collector_.add(line_, "not-a-number",
                       valueName(index) + ": " + quoted(peekItem()) +
                           " is not a number; the value stays as it was and the item is read "
                           "as the next value");
      }
      return;
    }
    std::string digits;
    for (size_t i = 0; i < signLength; ++i) digits += static_cast<char>(take());
    uint16_t value = 0;
    uint64_t magnitude = 0;
    while (isDigit(peek(0))) {
      int digit = take() - '0';
      value = static_cast<uint16_t>(value * 10 + digit);
      magnitude = std::min<uint64_t>(magnitude * 10 + digit, 1000000);
      if (digits.size() < QUOTED_MAX) digits += static_cast<char>('0' + digit);
    }
    if (negative) value = static_cast<uint16_t>(-value);
    member = static_cast<int16_t>(value);
    if (magnitude > (negative ? 32768u : 32767u)) {
      collector_.add(line_, "range",
                     valueName(index) + ": " + digits +
                         " is outside the 16-bit range and reads as " + std::to_string(member));
    }
    int next = peek(0);
    if (next >= 0 && !isWhiteSpace(next)) {
      collector_.add(line_, "number-rest",
                     valueName(index) + ": the number " + digits + " ends before " +
                         quoted(peekItem()) + ", which is read as the next value");
    }
  }

  template <size_t N>
  void readString(int index, char (&slot)[N], CheckResult& result) {
    constexpr size_t capacity = N - 1;
    if (!skipWhiteSpace()) return;
    result.valueLine[index] = line_;
    StringItem<capacity> item;
    // Past what the slot keeps, the bytes are taken one by one a little further, then passed
    // over a block at a time.
    uint64_t looked = 0;
    while (peek(0) >= 0 && !isWhiteSpace(peek(0))) {
      unsigned char byte = static_cast<unsigned char>(take());
      if (looked < QUOTED_MAX + 16) ++looked;
      if (!item.keeping() && looked >= QUOTED_MAX + 16) {
        item.pass(1 + skipItemRest());
        break;
      }
      item.take(byte);
    }
    item.store(slot);
    if (item.zeroAt()) {
      collector_.add(line_, "zero-byte",
                     valueName(index) + ": a zero byte at byte " + std::to_string(item.zeroAt()) +
                         " of the item ends the text; the " +
                         std::to_string(item.length() - item.zeroAt()) +
                         " bytes after it are dropped");
    }
    if (item.cut()) {
      collector_.add(line_, "cut",
                     valueName(index) + ": the item of " + std::to_string(item.length()) +
                         " bytes is cut to its " + std::to_string(capacity) + "-byte slot after " +
                         std::to_string(item.kept().size()) + " bytes, keeping " +
                         quoted(item.kept()));
    }
  }

  // Counts the items after the last value.
  void countExtraItems() {
    uint64_t count = 0;
    uint64_t firstLine = 0;
    while (skipWhiteSpace()) {
      if (count++ == 0) firstLine = line_;
      take();
      skipItemRest();
    }
    if (count > 0) {
      collector_.add(firstLine, "extra",
                     std::to_string(count) + (count == 1 ? " value" : " values") +
                         " after the 144th: the editors read no further and leave " +
                         (count == 1 ? "it" : "them") + " out when they save");
    }
  }

  // The checks at the end of the text: its last line and a 1Ah before the end of the file.
  void finish() {
    while (peek(0) >= 0) take();
    if (consumed_ > 0 && previous_ != '\n') {
      collector_.add(line_, "line-end", "the last line is not ended by CR LF");
    }
    if (stoppedAt1A_) {
      unsigned char after;
      if (pastEnd_ || std::fread(&after, 1, 1, file_) == 1) {
        collector_.add(line_, "eof-byte",
                       "a 1Ah byte ends the text here; the editors ignore everything after it");
      } else if (std::ferror(file_)) {
        failed_ = true;
      }
    }
  }

 private:
  bool skipWhiteSpace() {
    while (isWhiteSpace(peek(0))) take();
    return peek(0) >= 0;
  }

  // Passes over the rest of an item after its first byte, a block at a time: no byte of it is
  // white space, so no line ends inside it. Returns how many bytes it passed.
  uint64_t skipItemRest() {
    uint64_t skipped = 0;
    while (peek(0) >= 0) {
      size_t start = position_;
      while (position_ < end_ && !isWhiteSpace(buffer_[position_])) ++position_;
      size_t run = position_ - start;
      if (run > 0) previous_ = buffer_[position_ - 1];
      skipped += run;
      consumed_ += run;
      if (position_ < end_) break;
    }
    return skipped;
  }

  // The item at the read position, as far as a finding quotes it.
  std::string peekItem() {
    std::string item;
    for (size_t i = 0; i < QUOTED_MAX; ++i) {
      int byte = peek(i);
      if (byte < 0 || isWhiteSpace(byte)) break;
      item += static_cast<char>(byte);
    }
    return item;
  }

  int take() {
    int byte = peek(0);
    ++position_;
    ++consumed_;
    if (previous_ == '\r' && byte != '\n') {
      collector_.add(line_, "line-end", "a CR that no LF follows");
    }
    if (byte == '\n') {
      if (previous_ != '\r')
        collector_.add(line_, "line-end", "the line is ended by LF, not CR LF");
      ++line_;
    }
    previous_ = byte;
    return byte;
  }

  Collector& collector_;
  uint64_t line_ = 1;
  uint64_t consumed_ = 0;
  uint64_t notNumberItem_ = UINT64_MAX;
  int previous_ = -1;
};

std::string slotText(const char* slot, size_t capacity) {
  return std::string(slot, strnlen(slot, capacity));
}

}  // namespace

std::string valueName(int index) {
  if (index == LOCK_FLAG) return "lockFlag";
  if (index == BYTES_REMAINING) return "bytesRemaining";
  auto numbered = [](const char* what, int number, const char* member) {
    return std::string(what) + " " + std::to_string(number) + member;
  };
  if (index < MESSAGES) {
    int field = (index - FIELD_NAMES) / 2;
    return numbered("field", field, (index - FIELD_NAMES) % 2 ? " size" : " name");
  }
  if (index < FIELD_COLUMNS) return numbered("message", index - MESSAGES, "");
  if (index < FIELD_ROWS) return numbered("field", index - FIELD_COLUMNS, " column");
  if (index < MESSAGE_COLUMNS) return numbered("field", index - FIELD_ROWS, " row");
  if (index < MESSAGE_ROWS) return numbered("message", index - MESSAGE_COLUMNS, " column");
  return numbered("message", index - MESSAGE_ROWS, " row");
}

bool isValidSjis(std::string_view bytes) {
  return sjisToUtf8(bytes).find("\xEF\xBF\xBD") == std::string::npos;
}

bool isRoundTripSjis(std::string_view bytes) {
  return isValidSjis(bytes) && utf8ToSjis(sjisToUtf8(bytes)) == bytes;
}

int recordLength(const FormDefinition& definition) {
  return std::clamp(RECORD_BUDGET - definition.bytesRemaining, 0, RECORD_BUDGET);
}

namespace {

// Where layedit's move mode keeps an item: its rows, its first column, and the column its text
// may reach.
struct PlaceBounds {
  int lowestRow, highestRow, lowestColumn, columnReach;
};
constexpr PlaceBounds FIELD_BOUNDS = {4, 22, 4, 78};
constexpr PlaceBounds MESSAGE_BOUNDS = {3, 23, 3, 79};

// The checks of the form's own rules, each noting what it finds at the line of its value.
class RuleChecks {
 public:
  RuleChecks(const FormDefinition& form, const uint64_t* valueLine, std::vector<Finding>& findings)
      : form_(form), valueLine_(valueLine), collector_(findings) {}

  // Each field's name and size, and the sizes against bytesRemaining.
  void fields() {
    int sizes = 0;
    for (int i = 0; i < FIELD_COUNT; ++i) {
      std::string name = slotText(form_.fieldName[i], FIELD_NAME_MAX);
      std::string what = valueName(FIELD_NAMES + 2 * i);
      if (!isValidSjis(name)) {
        collector_.add(lineOf(FIELD_NAMES + 2 * i), "sjis",
                       what + " " + quoted(name) + " holds bytes that are not Shift_JIS");
      }
      if (name.size() > TYPED_NAME_MAX) {
        collector_.add(lineOf(FIELD_NAMES + 2 * i), "long-name",
                       what + " " + quoted(name) + " has " + std::to_string(name.size()) +
                           " bytes: defedit stores at most 10 typed bytes, so retyping it "
                           "shortens it");
      }
      int size = form_.fieldSize[i];
      sizes += size;
      if (size < 0 || size > FIELD_SIZE_MAX) {
        collector_.add(lineOf(FIELD_NAMES + 2 * i + 1), "size",
                       valueName(FIELD_NAMES + 2 * i + 1) + " " + std::to_string(size) +
                           " is outside 0 to 60");
      }
    }
    if (sizes + form_.bytesRemaining != RECORD_BUDGET) {
      collector_.add(lineOf(BYTES_REMAINING), "budget",
                     "the field sizes add up to " + std::to_string(sizes) +
                         " and bytesRemaining is " + std::to_string(form_.bytesRemaining) +
                         ": together " + std::to_string(sizes + form_.bytesRemaining) +
                         ", not 1600");
    }
  }

  void messages() {
    for (int i = 0; i < MESSAGE_COUNT; ++i) {
      std::string text = slotText(form_.messageText[i], MESSAGE_MAX);
      if (!isValidSjis(text)) {
        collector_.add(
            lineOf(MESSAGES + i), "sjis",
            valueName(MESSAGES + i) + " " + quoted(text) + " holds bytes that are not Shift_JIS");
      }
    }
  }

  // Places: both coordinates or neither, and within what layedit's move mode allows.
  void places() {
    for (int i = 0; i < FIELD_COUNT; ++i) {
      int marks = std::clamp<int>(form_.fieldSize[i], 0, FIELD_SIZE_MAX);
      int width = static_cast<int>(strnlen(form_.fieldName[i], FIELD_NAME_MAX)) + 1 + marks;
      place("field " + std::to_string(i), FIELD_COLUMNS + i, FIELD_ROWS + i, form_.fieldColumn[i],
            form_.fieldRow[i], width, FIELD_BOUNDS);
    }
    for (int i = 0; i < MESSAGE_COUNT; ++i) {
      int width = static_cast<int>(strnlen(form_.messageText[i], MESSAGE_MAX));
      place("message " + std::to_string(i), MESSAGE_COLUMNS + i, MESSAGE_ROWS + i,
            form_.messageColumn[i], form_.messageRow[i], width, MESSAGE_BOUNDS);
    }
  }

 private:
  uint64_t lineOf(int index) const { return valueLine_ ? valueLine_[index] : 0; }

  void place(const std::string& item, int columnIndex, int rowIndex, int16_t column, int16_t row,
             int width, const PlaceBounds& bounds) {
    if ((column == 0) != (row == 0)) {
      collector_.add(lineOf(column == 0 ? rowIndex : columnIndex), "half-place",
                     item + " has column " + std::to_string(column) + " and row " +
                         std::to_string(row) +
                         ": it is placed only when both are set, and layedit does not show it");
      return;
    }
    if (column == 0) return;
    int highestColumn = bounds.columnReach - width;
    if (highestColumn < bounds.lowestColumn) {
      collector_.add(lineOf(columnIndex), "bounds",
                     item + "'s text of " + std::to_string(width) +
                         " bytes is wider than the layout's work area");
      return;
    }
    std::string where =
        item + " stands at row " + std::to_string(row) + ", column " + std::to_string(column) +
        ": layedit keeps it to rows " + std::to_string(bounds.lowestRow) + " to " +
        std::to_string(bounds.highestRow) + " and columns " + std::to_string(bounds.lowestColumn) +
        " to " + std::to_string(highestColumn);
    if (row < bounds.lowestRow || row > bounds.highestRow) {
      collector_.add(lineOf(rowIndex), "bounds", where);
    } else if (column < bounds.lowestColumn || column > highestColumn) {
      collector_.add(lineOf(columnIndex), "bounds", where);
    }
  }

  const FormDefinition& form_;
  const uint64_t* valueLine_;
  Collector collector_;
};

}  // namespace

void checkDefinitionRules(const FormDefinition& form, const uint64_t* valueLine,
                          std::vector<Finding>& findings) {
  RuleChecks checks(form, valueLine, findings);
  checks.fields();
  checks.messages();
  checks.places();
}

CheckResult checkDefinitionText(std::FILE* file) {
  CheckResult result;
  FormDefinition& d = result.definition;
  {
    Collector collector(result.findings);
    Scanner scanner(file, collector);
    forEachDefinitionValue(d, [&](int index, auto& member) {
      if constexpr (std::is_array_v<std::remove_cvref_t<decltype(member)>>) {
        scanner.readString(index, member, result);
      } else {
        scanner.readNumber(index, member, result);
      }
    });
    int read =
        static_cast<int>(std::count_if(std::begin(result.valueLine), std::end(result.valueLine),
                                       [](uint64_t line) { return line != 0; }));
    scanner.countExtraItems();
    uint64_t lastLine = *std::max_element(std::begin(result.valueLine), std::end(result.valueLine));
    scanner.finish();
    if (read < DEFINITION_VALUE_COUNT) {
      collector.add(lastLine, "count",
                    "the file ends after " + std::to_string(read) +
                        (read == 1 ? " value" : " values") +
                        "; the editors read 144, and the rest keep what they held before");
    }
    result.readFailed = scanner.failed();
  }
  checkDefinitionRules(d, result.valueLine, result.findings);
  std::stable_sort(result.findings.begin(), result.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return result;
}
