// Shows the composed display as pixels in a terminal that draws pictures: the whole picture
// once, then only the cells that changed; with the kitty graphics protocol edited in place in
// the one image that the terminal keeps, with sixel as pictures drawn over the old ones. Pure:
// pictures in, bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/terminal/pixel_picture.h"

enum class PixelProtocol { Kitty, Sixel };

class PixelPainter {
 public:
  PixelPainter(PixelProtocol protocol, PixelCellSize cell) : protocol_(protocol), cell_(cell) {}

  // Forgets what the terminal shows: the next paint clears the screen and sends the whole
  // picture again.
  void invalidate() { shownValid_ = false; }
  // Appends the bytes that turn what the terminal shows into the composed 640 x 400 picture,
  // whose top left corner stands at the cell (row, column), both 1-based. True when it cleared
  // the screen and drew the whole picture.
  bool paint(const uint8_t* composed, int row, int column, std::string& out);

  PixelProtocol protocol() const { return protocol_; }
  PixelCellSize cellSize() const { return cell_; }

 private:
  void send(const CellRect& rect, const uint8_t* composed, std::string& out);

  PixelProtocol protocol_;
  PixelCellSize cell_;
  std::vector<uint8_t> shown_;
  bool shownValid_ = false;
  int row_ = 1;
  int column_ = 1;
  std::vector<uint8_t> scaled_;
};

// The number of the one image that pixel mode keeps in the terminal.
constexpr int PIXEL_IMAGE_ID = 1;
