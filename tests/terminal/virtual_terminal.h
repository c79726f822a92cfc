// A terminal emulator in memory (libvterm), to see what a user of a real terminal would see:
// bytes in, cells with their characters and colours out, and the answers a terminal gives to
// queries such as the cursor position request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontends/terminal/cell_picture.h"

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

class VirtualTerminal {
 public:
  explicit VirtualTerminal(int rows = TEXT_ROWS, int columns = TEXT_COLUMNS);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void write(std::string_view bytes);
  void resize(int rows, int columns);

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
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  std::string answers_;
};
