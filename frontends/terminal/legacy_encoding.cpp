#include "frontends/terminal/legacy_encoding.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>

#include "charset/utf8.h"

namespace {

// The name without case, dashes and underscores: "Shift_JIS" and "SHIFT-JIS" are one.
std::string plainName(const char* name) {
  std::string plain;
  for (const char* c = name; *c; ++c) {
    if (*c == '-' || *c == '_') continue;
    plain += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  return plain;
}

// Box pieces whose strokes run across only, or up and down only.
bool horizontalPiece(uint32_t c) {
  switch (c) {
    case 0x2500:
    case 0x2501:
    case 0x2504:
    case 0x2505:
    case 0x2508:
    case 0x2509:
    case 0x254C:
    case 0x254D:
    case 0x2550:
    case 0x2574:
    case 0x2576:
    case 0x2578:
    case 0x257A:
    case 0x257C:
    case 0x257E:
      return true;
    default:
      return false;
  }
}

bool verticalPiece(uint32_t c) {
  switch (c) {
    case 0x2502:
    case 0x2503:
    case 0x2506:
    case 0x2507:
    case 0x250A:
    case 0x250B:
    case 0x254E:
    case 0x254F:
    case 0x2551:
    case 0x2575:
    case 0x2577:
    case 0x2579:
    case 0x257B:
    case 0x257D:
    case 0x257F:
      return true;
    default:
      return false;
  }
}

// The ASCII character nearest in shape to one that a one-column cell cannot show.
char asciiFallback(uint32_t c) {
  if (c >= 0x2500 && c < 0x2580) {
    if (horizontalPiece(c)) return '-';
    if (verticalPiece(c)) return '|';
    return '+';
  }
  switch (c) {
    case 0x2581:  // lower eighths, thin ones
    case 0x2582:
      return '_';
    case 0x2594:  // upper eighth
      return '-';
    case 0x258E:  // thin left or right columns, halves
    case 0x258F:
    case 0x2595:
    case 0x258C:
    case 0x2590:
      return '|';
    case 0x2596:  // one quadrant
    case 0x2597:
      return '.';
    case 0x2598:
    case 0x259D:
      return '\'';
    case 0x259A:
      return '\\';
    case 0x259E:
      return '/';
    case 0x23BA:  // the horizontal scan lines, top to bottom
    case 0x23BB:
    case 0x23AF:
    case 0x23BC:
      return '-';
    case 0x23BD:
      return '_';
    case 0x23B8:  // the vertical lines, left to right
    case 0x23D0:
    case 0x23B9:
      return '|';
    case 0x00A5:
      return '\\';  // the yen sign stands at 5Ch in the JIS Roman set
    case 0x203E:
      return '~';  // the overline at 7Eh
    default:
      break;
  }
  if (c >= 0x2580 && c < 0x25A0) return '#';  // the fuller blocks and the shades
  return '?';
}

}  // namespace

std::unique_ptr<LegacyEncoding> LegacyEncoding::ofLocale() {
  // A locale of its own, so that the program's global one stays as it is.
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return nullptr;
  std::unique_ptr<LegacyEncoding> encoding = ofCodeset(nl_langinfo_l(CODESET, locale));
  freelocale(locale);
  return encoding;
}

std::unique_ptr<LegacyEncoding> LegacyEncoding::ofCodeset(const char* codeset) {
  if (!codeset) return nullptr;
  const std::string name = plainName(codeset);
  const char* code = nullptr;
  bool eucJp = false;
  if (name == "SHIFTJIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS31J" ||
      name == "MSKANJI") {
    // CP932 holds the NEC rows that the PC-9801 shows (circled numbers and the like).
    code = "CP932";
  } else if (name == "EUCJP" || name == "EUCJPMS" || name == "UJIS") {
    code = "EUC-JP-MS";
    eucJp = true;
  } else {
    return nullptr;
  }
  auto out = std::make_unique<IconvConverter>(code, "UTF-8");
  auto in = std::make_unique<IconvConverter>("UTF-8", code);
  if (eucJp && (!out->ok() || !in->ok())) {
    out = std::make_unique<IconvConverter>("EUC-JP", "UTF-8");
    in = std::make_unique<IconvConverter>("UTF-8", "EUC-JP");
  }
  if (!out->ok() || !in->ok()) return nullptr;
  return std::unique_ptr<LegacyEncoding>(new LegacyEncoding(std::move(out), std::move(in), eucJp));
}

LegacyEncoding::~LegacyEncoding() = default;

std::string LegacyEncoding::encoded(uint32_t codepoint) const {
  std::string utf8;
  if (!appendUtf8(codepoint, utf8)) return {};
  std::string bytes;
  if (!out_->convertCharacter(utf8, bytes)) return {};
  return bytes;
}

bool LegacyEncoding::narrow(const std::string& bytes) const {
  // Shift_JIS: ASCII and the half-width katakana are one byte. EUC-JP: the katakana come after
  // the single shift 8Eh.
  if (bytes.size() == 1) return true;
  return eucJp_ && bytes.size() == 2 && static_cast<uint8_t>(bytes[0]) == 0x8E;
}

void LegacyEncoding::appendCharacter(uint32_t codepoint, bool wide, std::string& out) const {
  const bool control = codepoint < 0x20 || (codepoint >= 0x7F && codepoint < 0xA0);
  if (!control) {
    const std::string bytes = encoded(codepoint);
    if (!bytes.empty() && narrow(bytes) != wide) {
      out += bytes;
      return;
    }
    if (wide && (horizontalPiece(codepoint) || verticalPiece(codepoint) ||
                 (codepoint >= 0x2500 && codepoint < 0x2580))) {
      // A box piece the JIS rows lack: the light one of its direction, which they have.
      const uint32_t light = horizontalPiece(codepoint) ? 0x2500
                             : verticalPiece(codepoint) ? 0x2502
                                                        : 0x253C;
      const std::string piece = encoded(light);
      if (!piece.empty() && !narrow(piece)) {
        out += piece;
        return;
      }
    }
  }
  const char fallback = control ? '?' : asciiFallback(codepoint);
  out += fallback;
  if (wide) out += fallback == '-' ? '-' : ' ';
}

void LegacyEncoding::decode(const uint8_t* bytes, size_t count, std::string& utf8) {
  pending_.append(reinterpret_cast<const char*>(bytes), count);
  std::string buffer(pending_.size() * 4 + 16, '\0');
  char* in = pending_.data();
  size_t inLeft = pending_.size();
  char* out = buffer.data();
  size_t outLeft = buffer.size();
  while (inLeft > 0) {
    if (in_->convert(in, inLeft, out, outLeft)) break;
    if (errno == EILSEQ) {
      // No character starts here: the byte is dropped, as the UTF-8 path drops a stray one.
      ++in;
      --inLeft;
      in_->reset();
      continue;
    }
    break;  // EINVAL: the rest is the start of a character still coming
  }
  utf8.append(buffer.data(), static_cast<size_t>(out - buffer.data()));
  pending_.erase(0, pending_.size() - inLeft);
}
