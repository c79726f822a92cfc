// Build-time tool: copies a C++ source written in UTF-8 and gives every character beyond ASCII
// in its ordinary string and character literals the Shift_JIS (CP932) bytes that the program
// keeps, written as octal escapes, so that the texts stay readable in the source and any C++20
// compiler takes the copy. Comments, prefixed literals (u8"", u"", U"", L"") and everything
// outside literals pass through unchanged, and a #line directive makes diagnostics point at the
// source. A character that Shift_JIS lacks stops the build with its place in the source.
//
// Usage: sjis_literals SOURCE.cpp COPY.cpp

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "charset/iconv_converter.h"

namespace {

// The CP932 bytes of one UTF-8 character, or nothing when it has none.
class Cp932Encoder {
 public:
  bool ok() const { return converter_.ok(); }

  std::optional<std::string> encode(const std::string& utf8) const {
    std::string out;
    if (!converter_.convertCharacter(utf8, out)) return std::nullopt;
    return out;
  }

 private:
  IconvConverter converter_{"CP932", "UTF-8"};
};

// How many bytes the UTF-8 character starting with this byte takes; 0 for no lead byte.
size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool isIdentifierCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

class Converter {
 public:
  Converter(const std::string& source, const std::string& path) : in_(source), path_(path) {}

  // The converted text, or nothing (with a word on standard error) when it cannot be made.
  std::optional<std::string> run() {
    out_ = "#line 1 \"" + path_ + "\"\n";
    while (at_ < in_.size()) {
      if (!step()) return std::nullopt;
    }
    return out_;
  }

 private:
  bool step() {
    const char c = in_[at_];
    if (c == '/' && next() == '/') return copyUntil("\n");
    if (c == '/' && next() == '*') return copyUntil("*/");
    if (c == '"' || (c == '\'' && !inNumber())) {
      const std::string prefix = identifierBefore();
      if (!prefix.empty() && prefix.back() == 'R') return rawLiteral(prefix);
      return literal(c, prefix.empty());
    }
    take(1);
    return true;
  }

  char next() const { return at_ + 1 < in_.size() ? in_[at_ + 1] : '\0'; }

  void take(size_t length) {
    for (size_t k = 0; k < length && at_ < in_.size(); ++k) {
      if (in_[at_] == '\n') ++line_;
      out_ += in_[at_++];
    }
  }

  // Copies up to and including the end mark (or to the end of the source).
  bool copyUntil(const std::string& end) {
    size_t found = in_.find(end, at_ + 2);
    take(found == std::string::npos ? in_.size() - at_ : found + end.size() - at_);
    return true;
  }

  // The identifier that ends right before the current character: a literal's prefix.
  std::string identifierBefore() const {
    size_t start = at_;
    while (start > 0 && isIdentifierCharacter(in_[start - 1])) --start;
    return in_.substr(start, at_ - start);
  }

  // A quote inside a number is a digit separator (1'000), not a character literal.
  bool inNumber() const {
    size_t start = at_;
    while (start > 0 && (isIdentifierCharacter(in_[start - 1]) || in_[start - 1] == '\'')) {
      --start;
    }
    return start < at_ && std::isdigit(static_cast<unsigned char>(in_[start]));
  }

  bool fail(const std::string& what) const {
    std::fprintf(stderr, "%s:%d: %s\n", path_.c_str(), line_, what.c_str());
    return false;
  }

  // An ordinary literal from its opening quote to its closing one; converted only when it has
  // no prefix, since a prefixed literal says its own encoding.
  bool literal(char quote, bool convert) {
    take(1);
    while (at_ < in_.size() && in_[at_] != quote) {
      const unsigned char byte = static_cast<unsigned char>(in_[at_]);
      if (byte == '\n') return fail("a literal runs on past the end of its line");
      if (byte == '\\') {
        take(2);
      } else if (byte < 0x80 || !convert) {
        take(1);
      } else if (!shiftJis()) {
        return false;
      }
    }
    take(1);
    return true;
  }

  // One UTF-8 character of a literal as the octal escapes of its Shift_JIS bytes: at most three
  // digits each, so that a digit after it is never read as part of the escape.
  bool shiftJis() {
    const size_t length = utf8Length(static_cast<unsigned char>(in_[at_]));
    if (length == 0 || at_ + length > in_.size()) return fail("a literal holds bytes no UTF-8");
    const std::string character = in_.substr(at_, length);
    std::optional<std::string> bytes = encoder_.encode(character);
    if (!bytes) return fail("\"" + character + "\" has no Shift_JIS form");
    for (char b : *bytes) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(b));
      out_ += escape;
    }
    at_ += length;
    return true;
  }

  // R"delimiter( ... )delimiter", copied as it stands; beyond ASCII only with a prefix.
  bool rawLiteral(const std::string& prefix) {
    const size_t open = in_.find('(', at_);
    if (open == std::string::npos) return fail("a raw literal without its opening parenthesis");
    const std::string end = ")" + in_.substr(at_ + 1, open - at_ - 1) + "\"";
    const size_t close = in_.find(end, open);
    if (close == std::string::npos) return fail("a raw literal without its end");
    if (prefix == "R") {
      for (size_t k = open; k < close; ++k) {
        if (static_cast<unsigned char>(in_[k]) >= 0x80) {
          return fail("a raw literal holds characters beyond ASCII: use an ordinary one");
        }
      }
    }
    take(close + end.size() - at_);
    return true;
  }

  const std::string& in_;
  const std::string path_;
  std::string out_;
  size_t at_ = 0;
  int line_ = 1;
  Cp932Encoder encoder_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sjis_literals SOURCE.cpp COPY.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sjis_literals: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!Cp932Encoder().ok()) {
    std::fprintf(stderr, "sjis_literals: iconv has no CP932\n");
    return 1;
  }
  Converter converter(source, argv[1]);
  std::optional<std::string> copy = converter.run();
  if (!copy) return 1;

  const std::string tempPath = std::string(argv[2]) + ".tmp";
  std::FILE* out = std::fopen(tempPath.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "sjis_literals: cannot write %s\n", tempPath.c_str());
    return 1;
  }
  const bool written = std::fwrite(copy->data(), 1, copy->size(), out) == copy->size();
  if (std::fclose(out) != 0 || !written || std::rename(tempPath.c_str(), argv[2]) != 0) {
    std::remove(tempPath.c_str());
    std::fprintf(stderr, "sjis_literals: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
