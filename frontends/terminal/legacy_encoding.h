// A terminal that does not decode UTF-8 but speaks one of the Japanese multibyte codes (Shift_JIS
// and its CP932 form, or EUC-JP), as the locale's character set names it: the painter's text goes
// out in that code and typed text comes back from it, both through iconv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "charset/iconv_converter.h"

class LegacyEncoding {
 public:
  // The code that the character set of the user's locale (LC_CTYPE from the environment) names,
  // or null when it is none of the Japanese ones.
  static std::unique_ptr<LegacyEncoding> ofLocale();
  // The same for a character set's name as nl_langinfo gives it ("SHIFT_JIS", "EUC-JP", ...).
  static std::unique_ptr<LegacyEncoding> ofCodeset(const char* codeset);
  ~LegacyEncoding();
  LegacyEncoding(const LegacyEncoding&) = delete;
  LegacyEncoding& operator=(const LegacyEncoding&) = delete;

  // Appends one character for a cell one or two columns wide. A character that the code lacks,
  // or one that would take the other number of columns there, is drawn with the nearest that
  // it has (ASCII or a JIS box piece), so that every following cell stays in its column.
  void appendCharacter(uint32_t codepoint, bool wide, std::string& out) const;
  // Turns typed bytes into UTF-8; a character cut off at the end waits for the next bytes, and a
  // byte that starts none is dropped.
  void decode(const uint8_t* bytes, size_t count, std::string& utf8);

 private:
  LegacyEncoding(std::unique_ptr<IconvConverter> out, std::unique_ptr<IconvConverter> in,
                 bool eucJp)
      : out_(std::move(out)), in_(std::move(in)), eucJp_(eucJp) {}
  // The character in the terminal's code, empty when it has none.
  std::string encoded(uint32_t codepoint) const;
  bool narrow(const std::string& bytes) const;

  std::unique_ptr<IconvConverter> out_;
  std::unique_ptr<IconvConverter> in_;
  bool eucJp_;
  std::string pending_;
};
