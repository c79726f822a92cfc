#include "rpk/definition_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "charset/sjis.h"
#include "charset/utf8.h"
#include "formdef/definition_items.h"
#include "rpk/text.h"

const FindingKind FINDING_KINDS[] = {
    {"bom", Severity::Error, true,
     "the file starts with a UTF-8 byte-order mark, which the editors read as part of the first "
     "value"},
    {"utf-8", Severity::Error, false, "the text is UTF-8, not Shift_JIS"},
    {"line-end", Severity::Warning, false,
     "lines ended by LF or CR alone, or a last line without its end, where the editors write CR "
     "LF"},
    {"not-a-number", Severity::Error, true,
     "an item that is no number where a number is due: it is read as the next value, and every "
     "value after it one place late"},
    {"number-rest", Severity::Error, true,
     "a number with more in its item, which is read as the next value, and every value after it "
     "one place late"},
    {"range", Severity::Error, true, "a number outside its 16-bit member, which reads as another"},
    {"cut", Severity::Error, true,
     "an item longer than its slot (16 bytes for a name, 60 for a message)"},
    {"zero-byte", Severity::Error, true, "a zero byte inside an item, which ends its text"},
    {"count", Severity::Error, false, "fewer than 144 values"},
    {"extra", Severity::Error, true,
     "more than 144 values: the editors leave the rest out when they save"},
    {"eof-byte", Severity::Error, true,
     "a 1Ah byte before the end of the file, which ends the text"},
    {"size", Severity::Error, false, "a field size outside 0 to 60"},
    {"budget", Severity::Error, false,
     "field sizes that do not add up with bytesRemaining to 1600"},
    {"record-file", Severity::Error, false,
     "the record file beside the form not a whole number of records, a field of it that is no "
     "Shift_JIS text, or the file unreadable"},
    {"record-missing", Severity::Warning, false, "no record file beside the form"},
    {"long-name", Severity::Warning, false,
     "a field name over the 10 bytes that defedit's table types: retyping it shortens it"},
    {"sjis", Severity::Warning, false, "bytes that show no character in the editors"},
    {"half-place", Severity::Warning, false,
     "a place with one coordinate 0 and the other not: layedit does not show the item"},
    {"bounds", Severity::Warning, false,
     "a place outside the bounds that layedit's move mode keeps to"},
};
const size_t FINDING_KIND_COUNT = sizeof FINDING_KINDS / sizeof FINDING_KINDS[0];

const FindingKind& findingKind(std::string_view name) {
  for (const FindingKind& known : FINDING_KINDS) {
    if (name == known.name) return known;
  }
  // Every finding is made with one of the kinds above.
  std::abort();
}

const char* severityName(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

namespace {

constexpr size_t BLOCK_SIZE = 64 * 1024;
// How much of an item a finding quotes.
constexpr size_t QUOTED_MAX = 64;
constexpr int TYPED_NAME_MAX = 10;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

constexpr int LOCK_FLAG = 0;
constexpr int BYTES_REMAINING = 1;
constexpr int FIELD_NAMES = 2;  // then name and size in turn
constexpr int MESSAGES = FIELD_NAMES + 2 * FIELD_COUNT;
constexpr int FIELD_COLUMNS = MESSAGES + MESSAGE_COUNT;
constexpr int FIELD_ROWS = FIELD_COLUMNS + FIELD_COUNT;
constexpr int MESSAGE_COLUMNS = FIELD_ROWS + FIELD_COUNT;
constexpr int MESSAGE_ROWS = MESSAGE_COLUMNS + MESSAGE_COUNT;
static_assert(MESSAGE_ROWS + MESSAGE_COUNT == DEFINITION_VALUE_COUNT);

constexpr const char* SHIFT_NOTE =
    "every value after it is read one place late, so the checks of those values are left out";

bool isWhiteSpace(int byte) {
  return isDefinitionWhiteSpace(byte);
}
bool isDigit(int byte) {
  return byte >= '0' && byte <= '9';
}

std::string quoted(std::string_view sjis) {
  return "\"" + printableText(sjis) + "\"";
}

// Where the next value's item is read instead, for a finding about a shift.
std::string readAsNext(int index) {
  return index + 1 < DEFINITION_VALUE_COUNT ? valueName(index + 1) : "a value after the 144th";
}

// The definition text a byte at a time with look-ahead, counting lines (LF, CR LF and a CR alone
// each end one) and columns, and the reading of the 144 values as the editors' reader does it.
class Scanner : public DefinitionTextBlocks<BLOCK_SIZE> {
 public:
  Scanner(std::FILE* file, CheckResult& result) : DefinitionTextBlocks(file), result_(result) {
    startsWithBom_ = true;
    for (size_t i = 0; i < UTF8_BOM.size(); ++i) {
      startsWithBom_ = startsWithBom_ && peek(i) == static_cast<unsigned char>(UTF8_BOM[i]);
    }
  }

  void readNumber(int index, int16_t& member) {
    if (!startValue(index)) return;
    int first = peek(0);
    bool negative = first == '-';
    size_t signLength = (first == '-' || first == '+') ? 1 : 0;
    if (!isDigit(peek(signLength))) {
      // The item stays to be read as the next value: one finding for it, however often it is
      // tried, and none for what the shift makes of the values after it.
      if (notNumberItem_ == consumed_) return;
      notNumberItem_ = consumed_;
      if (consumed_ == 0 && startsWithBom_) {
        add(index, "bom",
            "the file starts with a UTF-8 byte-order mark (EF BB BF), which the editors read as "
            "part of the first item: it is no number, " +
                valueName(index) + " keeps " + std::to_string(member) +
                ", and the item is read as the next value",
            SHIFT_NOTE);
      } else {
        add(index, "not-a-number",
            valueName(index) + ": " + quoted(peekItem()) + " is not a number: the value keeps " +
                std::to_string(member) + " and the item is read as " + readAsNext(index),
            SHIFT_NOTE);
      }
      shiftFrom(index);
      return;
    }
    std::string digits;
    for (size_t i = 0; i < signLength; ++i) digits += static_cast<char>(take());
    // The value as the editors' reader takes it, a block's run of digits at a time; the
    // magnitude only as far as it tells whether the number fits.
    uint16_t value = 0;
    uint64_t magnitude = 0;
    constexpr uint64_t BEYOND = 1000000;
    for (;;) {
      const unsigned char* at = buffer_ + position_;
      size_t count = digitRun(at, end_ - position_);
      size_t counted = std::min(count, DIGITS_THAT_COUNT);
      value = static_cast<uint16_t>(value * powerOfTen(count) +
                                    digitsValue(at + count - counted, counted));
      for (size_t i = 0; i < count && magnitude < BEYOND; ++i) {
        magnitude = std::min<uint64_t>(magnitude * 10 + (at[i] - '0'), BEYOND);
      }
      for (size_t i = 0; i < count && digits.size() < QUOTED_MAX; ++i) {
        digits += static_cast<char>(at[i]);
      }
      pass(count);
      if (position_ < end_ || !refill()) break;
    }
    if (negative) value = static_cast<uint16_t>(-value);
    member = static_cast<int16_t>(value);
    if (magnitude > (negative ? 32768u : 32767u)) {
      add(index, "range",
          valueName(index) + ": " + digits + " is outside the 16-bit range and reads as " +
              std::to_string(member));
      result_.wrapped[index] = true;
    }
    int next = peek(0);
    if (next >= 0 && !isWhiteSpace(next)) {
      add(index, "number-rest",
          valueName(index) + ": the number " + digits + " ends before " + quoted(peekItem()) +
              ", which is read as " + readAsNext(index),
          SHIFT_NOTE);
      shiftFrom(index + 1);
    }
  }

  template <size_t N>
  void readString(int index, char (&slot)[N]) {
    constexpr size_t capacity = N - 1;
    if (!startValue(index)) return;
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
      add(index, "zero-byte",
          valueName(index) + ": a zero byte at byte " + std::to_string(item.zeroAt()) +
              " of the item ends the text; the " + std::to_string(item.length() - item.zeroAt()) +
              " bytes after it are dropped");
    }
    if (item.cut()) {
      add(index, "cut",
          valueName(index) + ": the item of " + std::to_string(item.length()) +
              " bytes is cut to its " + std::to_string(capacity) + "-byte slot after " +
              std::to_string(item.kept().size()) + " bytes, keeping " + quoted(item.kept()));
    }
  }

  // Counts the items after the last value.
  void countExtraItems() {
    uint64_t count = 0;
    uint64_t firstLine = 0;
    uint64_t firstColumn = 0;
    while (skipWhiteSpace()) {
      if (count++ == 0) {
        firstLine = line_;
        firstColumn = column_;
      }
      take();
      skipItemRest();
    }
    if (count > 0 && result_.shiftedFrom == DEFINITION_VALUE_COUNT) {
      result_.findings.push_back({firstLine,
                                  firstColumn,
                                  "extra",
                                  std::to_string(count) + (count == 1 ? " value" : " values") +
                                      " after the 144th: the editors read no further and leave " +
                                      (count == 1 ? "it" : "them") + " out when they save",
                                  {},
                                  -1});
    }
  }

  // The checks at the end of the text: its line ends and a 1Ah before the end of the file.
  void finish() {
    while (peek(0) >= 0) take();
    if (previous_ == '\r') lineEnd(loneCr_);
    addLineEnds(lf_, "LF alone");
    addLineEnds(loneCr_, "a CR alone");
    if (consumed_ > 0 && previous_ != '\n' && previous_ != '\r') {
      result_.findings.push_back(
          {line_, column_, "line-end", "the last line is not ended by CR LF", {}, -1});
    }
    if (stoppedAt1A_) {
      unsigned char after;
      if (pastEnd_ || std::fread(&after, 1, 1, file_) == 1) {
        result_.findings.push_back(
            {line_,
             column_,
             "eof-byte",
             "a 1Ah byte ends the text here; the editors ignore everything after it",
             {},
             -1});
      } else if (std::ferror(file_)) {
        failed_ = true;
      }
    }
    result_.lines = line_;
  }

 private:
  struct LineEnds {
    uint64_t count = 0;
    uint64_t firstLine = 0;
    uint64_t firstColumn = 0;
  };

  // Skips to the value's item and notes where it stands; false when the text has ended.
  bool startValue(int index) {
    if (!skipWhiteSpace()) return false;
    result_.valueLine[index] = line_;
    result_.valueColumn[index] = column_;
    return true;
  }

  void add(int index, const char* kind, std::string message, std::string note = {}) {
    if (index >= result_.shiftedFrom) return;
    result_.findings.push_back({result_.valueLine[index], result_.valueColumn[index], kind,
                                std::move(message), std::move(note), index});
  }

  void shiftFrom(int index) { result_.shiftedFrom = std::min(result_.shiftedFrom, index); }

  void lineEnd(LineEnds& ends) {
    if (ends.count++ == 0) {
      ends.firstLine = endingLine_;
      ends.firstColumn = endingColumn_;
    }
  }

  // One finding for all the line ends of a kind.
  void addLineEnds(const LineEnds& ends, const char* what) {
    if (ends.count == 0) return;
    uint64_t all = line_ - 1;
    std::string message = ends.count == all
                              ? std::string("the lines are ended by ") + what +
                                    ", not CR LF as the editors write them"
                              : std::to_string(ends.count) + " of the " + std::to_string(all) +
                                    " line ends are " + what +
                                    ", not CR LF as the editors write them, the first here";
    result_.findings.push_back({ends.firstLine, ends.firstColumn, "line-end", message, {}, -1});
  }

  bool skipWhiteSpace() {
    for (;;) {
      // A CR's line end is told by the byte after it, which take looks at.
      if (previous_ == '\r' && position_ < end_ && isWhiteSpace(buffer_[position_])) take();
      size_t run = whiteSpaceRun(buffer_ + position_, end_ - position_);
      passWhiteSpace(run);
      if (position_ < end_) return true;
      if (!refill()) return false;
    }
  }

  // Passes over bytes that hold no line end and no CR's end: each column one further.
  void pass(size_t count) {
    if (count == 0) return;
    if (previous_ == '\r') lineEnd(loneCr_);
    previous_ = buffer_[position_ + count - 1];
    position_ += count;
    consumed_ += count;
    column_ += count;
  }

  // Passes over a run of white space at the read position, counting its line ends: where it
  // holds no CR (a blank's run, or LF ends), at the speed of memchr and std::count.
  void passWhiteSpace(size_t run) {
    const unsigned char* at = buffer_ + position_;
    if (run == 0) return;
    if (previous_ == '\r' || std::memchr(at, '\r', run)) {
      for (size_t i = 0; i < run; ++i) take();
      return;
    }
    const auto* firstLf = static_cast<const unsigned char*>(std::memchr(at, '\n', run));
    if (!firstLf) return pass(run);
    endingLine_ = line_;
    endingColumn_ = column_ + static_cast<uint64_t>(firstLf - at);
    lineEnd(lf_);
    const auto count = static_cast<uint64_t>(std::count(firstLf, at + run, '\n'));
    lf_.count += count - 1;
    line_ += count;
    const unsigned char* lastLf = at + run - 1;
    while (*lastLf != '\n') --lastLf;
    column_ = static_cast<uint64_t>(at + run - lastLf);
    previous_ = at[run - 1];
    position_ += run;
    consumed_ += run;
  }

  // Passes over the rest of an item after its first byte, a block at a time: no byte of it is
  // white space, so no line ends inside it. Returns how many bytes it passed.
  uint64_t skipItemRest() {
    uint64_t skipped = 0;
    while (peek(0) >= 0) {
      size_t run = itemRun(buffer_ + position_, end_ - position_);
      pass(run);
      skipped += run;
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
    if (previous_ == '\r' && byte != '\n') lineEnd(loneCr_);
    if (byte == '\r' || (byte == '\n' && previous_ != '\r')) {
      endingLine_ = line_;
      endingColumn_ = column_;
      if (byte == '\n') lineEnd(lf_);
      ++line_;
      column_ = 1;
    } else if (byte != '\n') {
      ++column_;
    }
    previous_ = byte;
    return byte;
  }

  CheckResult& result_;
  bool startsWithBom_ = false;
  uint64_t line_ = 1;
  uint64_t column_ = 1;
  // Where the line that the last line end ended, and that end.
  uint64_t endingLine_ = 0;
  uint64_t endingColumn_ = 0;
  LineEnds lf_;
  LineEnds loneCr_;
  uint64_t consumed_ = 0;
  uint64_t notNumberItem_ = UINT64_MAX;
  int previous_ = -1;
};

std::string slotText(const char* slot, size_t capacity) {
  return std::string(slot, strnlen(slot, capacity));
}

// Whether text is UTF-8 of more than ASCII; a character cut short at its end counts, as a slot
// cuts an item.
bool isUtf8BeyondAscii(std::string_view text) {
  bool beyond = false;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    Utf8Character character = decodeUtf8(text.substr(i));
    if (character.kind == Utf8Character::Kind::Incomplete) return beyond;
    if (character.kind == Utf8Character::Kind::Invalid) return false;
    beyond = true;
    i += character.length;
  }
  return beyond;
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

bool isRoundTripSjis(std::string_view bytes) {
  return sjisToUtf8(bytes).find("\xEF\xBF\xBD") == std::string::npos &&
         utf8ToSjis(sjisToUtf8(bytes)) == bytes;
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

// The checks of the form's own rules, each noting what it finds at the place of its value, and
// each left out where a value it needs is not to be trusted.
class RuleChecks {
 public:
  explicit RuleChecks(CheckResult& result) : result_(result), form_(result.definition) {}

  // Each field's name and size, and the sizes against bytesRemaining.
  void fields() {
    int sizes = 0;
    bool sizesKnown = reliable(BYTES_REMAINING);
    for (int i = 0; i < FIELD_COUNT; ++i) {
      const int nameIndex = FIELD_NAMES + 2 * i;
      const int sizeIndex = nameIndex + 1;
      std::string name = slotText(form_.fieldName[i], FIELD_NAME_MAX);
      std::string what = valueName(nameIndex);
      if (reliable(nameIndex) && !showsWhole(name)) {
        add(nameIndex, "sjis", what + " " + quoted(name) + " holds bytes that show no character");
      }
      if (reliable(nameIndex) && name.size() > TYPED_NAME_MAX) {
        add(nameIndex, "long-name",
            what + " " + quoted(name) + " has " + std::to_string(name.size()) +
                " bytes: defedit stores at most 10 typed bytes, so retyping it shortens it");
      }
      int size = form_.fieldSize[i];
      sizes += size;
      sizesKnown = sizesKnown && reliable(sizeIndex);
      if (reliable(sizeIndex) && (size < 0 || size > FIELD_SIZE_MAX)) {
        add(sizeIndex, "size",
            valueName(sizeIndex) + " " + std::to_string(size) + " is outside 0 to 60");
      }
    }
    if (sizesKnown && sizes + form_.bytesRemaining != RECORD_BUDGET) {
      add(BYTES_REMAINING, "budget",
          "the field sizes add up to " + std::to_string(sizes) + " and bytesRemaining is " +
              std::to_string(form_.bytesRemaining) + ": together " +
              std::to_string(sizes + form_.bytesRemaining) + ", not 1600");
    }
  }

  void messages() {
    for (int i = 0; i < MESSAGE_COUNT; ++i) {
      std::string text = slotText(form_.messageText[i], MESSAGE_MAX);
      if (reliable(MESSAGES + i) && !showsWhole(text)) {
        add(MESSAGES + i, "sjis",
            valueName(MESSAGES + i) + " " + quoted(text) + " holds bytes that show no character");
      }
    }
  }

  // Places: both coordinates or neither, and within what layedit's move mode allows.
  void places() {
    for (int i = 0; i < FIELD_COUNT; ++i) {
      int marks = std::clamp<int>(form_.fieldSize[i], 0, FIELD_SIZE_MAX);
      int width = static_cast<int>(strnlen(form_.fieldName[i], FIELD_NAME_MAX)) + 1 + marks;
      bool widthKnown = reliable(FIELD_NAMES + 2 * i) && reliable(FIELD_NAMES + 2 * i + 1);
      place("field " + std::to_string(i), FIELD_COLUMNS + i, FIELD_ROWS + i, form_.fieldColumn[i],
            form_.fieldRow[i], widthKnown ? width : -1, FIELD_BOUNDS);
    }
    for (int i = 0; i < MESSAGE_COUNT; ++i) {
      int width = static_cast<int>(strnlen(form_.messageText[i], MESSAGE_MAX));
      place("message " + std::to_string(i), MESSAGE_COLUMNS + i, MESSAGE_ROWS + i,
            form_.messageColumn[i], form_.messageRow[i], reliable(MESSAGES + i) ? width : -1,
            MESSAGE_BOUNDS);
    }
  }

 private:
  bool reliable(int index) const { return isReliableValue(result_, index); }

  void add(int index, const char* kind, std::string message) {
    uint64_t line = result_.valueLine[index];
    result_.findings.push_back({line ? line : 1,
                                line ? result_.valueColumn[index] : 1,
                                kind,
                                std::move(message),
                                {},
                                index});
  }

  // A width of -1: not known, so that only the coordinates are checked.
  void place(const std::string& item, int columnIndex, int rowIndex, int16_t column, int16_t row,
             int width, const PlaceBounds& bounds) {
    if (!reliable(columnIndex) || !reliable(rowIndex)) return;
    if ((column == 0) != (row == 0)) {
      add(column == 0 ? rowIndex : columnIndex, "half-place",
          item + " has column " + std::to_string(column) + " and row " + std::to_string(row) +
              ": it is placed only when both are set, and layedit does not show it");
      return;
    }
    if (column == 0 || width < 0) return;
    int highestColumn = bounds.columnReach - width;
    if (highestColumn < bounds.lowestColumn) {
      add(columnIndex, "bounds",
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
      add(rowIndex, "bounds", where);
    } else if (column < bounds.lowestColumn || column > highestColumn) {
      add(columnIndex, "bounds", where);
    }
  }

  CheckResult& result_;
  const FormDefinition& form_;
};

// One finding for text in UTF-8 where the file should hold Shift_JIS: every string beyond ASCII
// is UTF-8 (which Shift_JIS text almost never is), and the findings that follow from it about
// those strings (their bytes, their lengths) are left out.
void checkForUtf8(CheckResult& result) {
  std::string texts[DEFINITION_VALUE_COUNT];
  forEachDefinitionValue(result.definition, [&](int index, auto& member) {
    if constexpr (std::is_array_v<std::remove_cvref_t<decltype(member)>>) {
      texts[index] = slotText(member, sizeof member - 1);
    }
  });
  bool seen[DEFINITION_VALUE_COUNT] = {};
  int first = -1;
  for (int index = 0; index < DEFINITION_VALUE_COUNT; ++index) {
    const std::string& text = texts[index];
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!result.valueLine[index] || ascii) continue;
    if (!isUtf8BeyondAscii(text)) return;
    seen[index] = true;
    if (first < 0) first = index;
  }
  if (first < 0) return;
  std::erase_if(result.findings, [&](const Finding& f) {
    return f.value >= 0 && seen[f.value] &&
           (f.kind == "sjis" || f.kind == "cut" || f.kind == "long-name");
  });
  result.findings.push_back({result.valueLine[first], result.valueColumn[first], "utf-8",
                             "the text is UTF-8, not Shift_JIS: the editors show " +
                                 valueName(first) + " \"" + printableName(texts[first]) + "\" as " +
                                 quoted(texts[first]),
                             "iconv -f UTF-8 -t CP932 converts the file", first});
}

}  // namespace

CheckResult checkDefinitionText(std::FILE* file) {
  CheckResult result;
  FormDefinition& d = result.definition;
  Scanner scanner(file, result);
  forEachDefinitionValue(d, [&](int index, auto& member) {
    if constexpr (std::is_array_v<std::remove_cvref_t<decltype(member)>>) {
      scanner.readString(index, member);
    } else {
      scanner.readNumber(index, member);
    }
  });
  int read =
      static_cast<int>(std::count_if(std::begin(result.valueLine), std::end(result.valueLine),
                                     [](uint64_t line) { return line != 0; }));
  scanner.countExtraItems();
  if (read < DEFINITION_VALUE_COUNT && result.shiftedFrom == DEFINITION_VALUE_COUNT) {
    int last = read - 1;
    result.findings.push_back(
        {last >= 0 ? result.valueLine[last] : 1,
         last >= 0 ? result.valueColumn[last] : 1,
         "count",
         "the file ends after " + std::to_string(read) + (read == 1 ? " value" : " values") +
             "; the editors read 144, and the rest keep what they held before",
         {},
         -1});
  }
  scanner.finish();
  result.readFailed = scanner.failed();
  RuleChecks checks(result);
  checks.fields();
  checks.messages();
  checks.places();
  // A name cut to its slot is one fault, not a long name as well.
  std::vector<Finding>& findings = result.findings;
  bool cut[DEFINITION_VALUE_COUNT] = {};
  for (const Finding& f : findings) {
    if (f.kind == "cut") cut[f.value] = true;
  }
  std::erase_if(findings, [&](const Finding& f) { return f.kind == "long-name" && cut[f.value]; });
  checkForUtf8(result);
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return std::tie(a.line, a.column) < std::tie(b.line, b.column);
  });
  return result;
}
