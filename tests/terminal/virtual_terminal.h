// A terminal emulator in memory (libvterm), to see what a user of a real terminal would see:
// bytes in, cells with their characters and colours out, and the answers a terminal gives to
// queries such as the cursor position request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal/cell_picture.h"
#include "frontends/terminal/legacy_encoding.h"

struct VTerm;
struct VTermScreen;

struct ShownCell {
  std::string text;  // UTF-8; empty for the right half of a wide character
  int width = 1;
  Rgb foreground;  // after reverse video
  Rgb background;
  bool defaultBackground = false;
  bool blink = false;
  bool underline = false;
};

// How the terminal draws the East Asian ambiguous characters (● … ↑ ①, most block elements):
// one column wide, as most do, or two, as one set up for CJK text does (xterm -cjk_width).
enum class AmbiguousDrawing { Narrow, Wide };

// Which of the key protocols' queries the terminal answers, as kitty (its keyboard protocol) or
// xterm (modifyOtherKeys) does; libvterm itself answers neither.
enum class KeyQueries { None, Kitty, ModifyOtherKeys };

// What kind of terminal the virtual one plays beyond libvterm's own answers.
struct TerminalKind {
  KeyQueries keyQueries = KeyQueries::None;
  // false: each byte is a character of its own (Latin-1), as in a terminal not set to UTF-8.
  bool utf8 = true;
  // Answers the kitty graphics query and the cell size, as kitty does; the pictures themselves
  // it does not show.
  bool kittyGraphics = false;
  int cellWidth = 8;
  int cellHeight = 16;
  // A terminal in UTF-8 behind a converter such as luit: the bytes it is given are taken in this
  // code ("EUC-JP", "SHIFT_JIS", as the locale names it), and it draws what they are.
  const char* code = nullptr;
  // Answers the primary device attributes request (libvterm does); false plays a terminal that
  // answers the cursor position requests alone.
  bool deviceAttributes = true;
};

class VirtualTerminal {
 public:
  explicit VirtualTerminal(int rows = TEXT_ROWS, int columns = TEXT_COLUMNS,
                           AmbiguousDrawing ambiguous = AmbiguousDrawing::Narrow);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void write(std::string_view bytes);
  void resize(int rows, int columns);
  void play(const TerminalKind& kind);

  ShownCell cell(int row, int column) const;
  // The characters of a row as UTF-8, a wide character once, a blank as a space.
  std::string rowText(int row) const;
  int cursorRow() const;
  int cursorColumn() const;
  bool cursorVisible() const { return cursorVisible_; }
  bool altScreen() const { return altScreen_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // What the terminal sent back since the last call (answers to queries).
  std::string takeAnswers();

  // For the emulator's callbacks.
  void noteCursorVisible(bool visible) { cursorVisible_ = visible; }
  void noteAltScreen(bool on) { altScreen_ = on; }
  void noteAnswer(const char* bytes, size_t length) { answers_.append(bytes, length); }

 private:
  // libvterm draws every ambiguous character one column wide. Drawing them wide, each is given
  // to it as a wide stand-in (a Hangul syllable) and read back as itself.
  void writeWithWideAmbiguous(std::string_view bytes);
  uint32_t standInFor(uint32_t codepoint);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  std::string answers_;
  KeyQueries keyQueries_ = KeyQueries::None;
  bool kittyGraphics_ = false;
  int cellWidth_ = 8;
  int cellHeight_ = 16;
  bool deviceAttributes_ = true;
  std::unique_ptr<LegacyEncoding> converter_;
  AmbiguousDrawing ambiguous_;
  std::string unfinished_;          // the start of a UTF-8 character cut off at the end of a write
  std::vector<uint32_t> standIns_;  // the ambiguous character of each stand-in, in order
};
