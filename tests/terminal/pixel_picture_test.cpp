#include "frontends/terminal/pixel_picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frontends/terminal/pixel_painter.h"
#include "render/render.h"

namespace {

using Picture = std::vector<uint8_t>;

// A picture of cells in a few colours, as a composed screen is: each cell one of four
// patterns in one of eight colours.
void paintCell(Picture& picture, int row, int column, int pattern, int colour) {
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    for (int x = 0; x < CELL_WIDTH; ++x) {
      const bool on = pattern == 0 || (pattern == 1 && y == CELL_HEIGHT - 1) ||
                      (pattern == 2 && x == 0) || (pattern == 3 && (x + y) % 3 == 0);
      uint8_t* p =
          picture.data() + ((row * CELL_HEIGHT + y) * SCREEN_WIDTH + column * CELL_WIDTH + x) * 3;
      p[0] = on && (colour & 1) ? 255 : 0;
      p[1] = on && (colour & 2) ? 255 : 0;
      p[2] = on && (colour & 4) ? 255 : 0;
    }
  }
}

Picture randomPicture(std::mt19937& random) {
  Picture picture(RGB_IMAGE_BYTES);
  for (int row = 0; row < TEXT_ROWS; ++row) {
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
      paintCell(picture, row, column, static_cast<int>(random() % 4),
                static_cast<int>(random() % 8));
    }
  }
  return picture;
}

// A part of the picture copied over another as a terminal draws a rectangle of cells.
void copyCells(const Picture& from, const CellRect& rect, Picture& to) {
  for (int y = rect.row * CELL_HEIGHT; y < (rect.row + rect.rows) * CELL_HEIGHT; ++y) {
    const size_t at = (static_cast<size_t>(y) * SCREEN_WIDTH + rect.column * CELL_WIDTH) * 3;
    std::copy_n(from.begin() + at, rect.columns * CELL_WIDTH * 3, to.begin() + at);
  }
}

// Over random screens and random changes of a few cells to a whole screen, drawing only the
// rectangles gives what a full repaint gives, and no cell is drawn twice.
TEST(PixelPicture, ChangedRectanglesRepaintLikeTheWholePicture) {
  std::mt19937 random(17);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const Picture before = randomPicture(random);
    Picture after = before;
    const int changes = round % 4 == 3 ? 2000 : static_cast<int>(random() % 40);
    for (int i = 0; i < changes; ++i) {
      paintCell(after, static_cast<int>(random() % TEXT_ROWS),
                static_cast<int>(random() % TEXT_COLUMNS), static_cast<int>(random() % 4),
                static_cast<int>(random() % 8));
    }
    Picture shown = before;
    std::vector<int> drawn(TEXT_CELLS, 0);
    for (const CellRect& rect : changedRectangles(before.data(), after.data())) {
      ASSERT_GE(rect.rows, 1);
      ASSERT_GE(rect.columns, 1);
      ASSERT_LE(rect.row + rect.rows, TEXT_ROWS);
      ASSERT_LE(rect.column + rect.columns, TEXT_COLUMNS);
      copyCells(after, rect, shown);
      for (int r = rect.row; r < rect.row + rect.rows; ++r) {
        for (int c = rect.column; c < rect.column + rect.columns; ++c) {
          ++drawn[r * TEXT_COLUMNS + c];
        }
      }
    }
    ASSERT_TRUE(shown == after);
    for (int n : drawn) ASSERT_LE(n, 1);
  }
}

TEST(PixelPicture, AMovedBarIsOneRectangleAndNoChangeIsNone) {
  Picture before(RGB_IMAGE_BYTES, 0);
  Picture after = before;
  for (int column = 10; column < 40; ++column) {
    paintCell(before, 5, column, 0, 7);
    paintCell(after, 6, column, 0, 7);
  }
  EXPECT_EQ(changedRectangles(before.data(), after.data()),
            (std::vector<CellRect>{CellRect{5, 10, 2, 30}}));
  EXPECT_TRUE(changedRectangles(after.data(), after.data()).empty());
}

// Each cell of the screen fills one terminal cell: a whole multiple of 8 x 16 enlarges every
// pixel into a block, any other size takes the nearest pixel; a part scaled alone equals the
// same part of the whole.
TEST(PixelPicture, CellsAreScaledOntoTheTerminalsCells) {
  std::mt19937 random(3);
  const Picture picture = randomPicture(random);
  const CellRect whole{0, 0, TEXT_ROWS, TEXT_COLUMNS};
  for (const PixelCellSize cell :
       {PixelCellSize{8, 16}, PixelCellSize{16, 32}, PixelCellSize{9, 18}, PixelCellSize{7, 15}}) {
    SCOPED_TRACE(std::to_string(cell.width) + "x" + std::to_string(cell.height));
    Picture scaled;
    scaleCells(picture.data(), whole, cell, scaled);
    const int width = TEXT_COLUMNS * cell.width;
    ASSERT_EQ(scaled.size(), static_cast<size_t>(width) * TEXT_ROWS * cell.height * 3);
    if (cell.width % CELL_WIDTH == 0 && cell.height % CELL_HEIGHT == 0) {
      const int sx = cell.width / CELL_WIDTH;
      const int sy = cell.height / CELL_HEIGHT;
      for (int y = 0; y < TEXT_ROWS * cell.height; y += 7) {
        for (int x = 0; x < width; x += 5) {
          ASSERT_EQ(0, std::memcmp(&scaled[(y * width + x) * 3],
                                   &picture[((y / sy) * SCREEN_WIDTH + x / sx) * 3], 3));
        }
      }
    }
    const CellRect part{7, 31, 3, 12};
    Picture alone;
    scaleCells(picture.data(), part, cell, alone);
    const int partWidth = part.columns * cell.width;
    for (int y = 0; y < part.rows * cell.height; ++y) {
      const size_t from = ((part.row * cell.height + y) * width + part.column * cell.width) * 3;
      ASSERT_EQ(0, std::memcmp(&alone[y * partWidth * 3], &scaled[from], partWidth * 3));
    }
  }
}

// The kitty escape codes decoded as the terminal decodes them: the chunks' base64 joined,
// inflated where the keys say so (o=z), give the picture back; the keys name the image and the
// place.
std::string kittyKeys(const std::string& out, Picture& pixels) {
  std::string keys;
  std::string base64;
  size_t at = 0;
  while ((at = out.find("\x1b_G", at)) != std::string::npos) {
    const size_t end = out.find("\x1b\\", at);
    const size_t semicolon = out.find(';', at);
    if (keys.empty()) keys = out.substr(at + 3, semicolon - at - 3);
    base64 += out.substr(semicolon + 1, end - semicolon - 1);
    EXPECT_LE(end - semicolon - 1, 4096u);
    at = end;
  }
  std::string packed;
  int bits = 0;
  uint32_t value = 0;
  for (char c : base64) {
    if (c == '=') break;
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    value = (value << 6) | static_cast<uint32_t>(std::strchr(digits, c) - digits);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      packed += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  if (keys.find(",o=z") == std::string::npos) {
    EXPECT_EQ(packed.size(), pixels.size());
    packed.resize(pixels.size());
    std::memcpy(pixels.data(), packed.data(), pixels.size());
    return keys;
  }
  uLongf size = static_cast<uLongf>(pixels.size());
  EXPECT_EQ(uncompress(pixels.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())),
            Z_OK);
  EXPECT_EQ(size, pixels.size());
  return keys;
}

TEST(PixelPicture, KittyPicturesDecodeToThePixelsSent) {
  std::mt19937 random(5);
  const Picture picture = randomPicture(random);
  Picture scaled;
  scaleCells(picture.data(), CellRect{0, 0, TEXT_ROWS, TEXT_COLUMNS}, PixelCellSize{9, 18}, scaled);
  std::string out;
  appendKittyImage(1, scaled, 720, 450, out);
  Picture back(scaled.size());
  EXPECT_EQ(kittyKeys(out, back), "a=T,i=1,p=1,f=24,s=720,v=450,q=2,C=1,o=z,m=1");
  EXPECT_TRUE(back == scaled);

  const Picture small = {1, 2, 3, 4, 5, 6};
  out.clear();
  appendKittyEdit(1, small, 18, 36, 2, 1, out);
  Picture edit(6);
  EXPECT_EQ(kittyKeys(out, edit), "a=f,i=1,r=1,x=18,y=36,s=2,v=1,f=24,q=2,o=z,m=0");
  EXPECT_TRUE(edit == small);
}

}  // namespace

namespace {

int keyValue(const std::string& keys, const std::string& name) {
  const size_t at = ("," + keys).find("," + name + "=");
  if (at == std::string::npos) return -1;
  return std::stoi(keys.substr(at + name.size() + 1));
}

// What a kitty terminal shows of the one image: its commands, one after the other, applied to
// a canvas in the image's pixels.
struct KittyCanvas {
  int width = 0;
  int height = 0;
  Picture pixels;
  int images = 0;

  void apply(const std::string& out) {
    size_t at = 0;
    while ((at = out.find("\x1b_G", at)) != std::string::npos) {
      // One command: its first chunk and every chunk up to m=0.
      size_t end = at;
      std::string command;
      for (;;) {
        const size_t stop = out.find("\x1b\\", end);
        command += out.substr(end, stop + 2 - end);
        const bool more = out.compare(out.find(';', end) - 3, 3, "m=1") == 0;
        end = stop + 2;
        if (!more) break;
      }
      const std::string keys = command.substr(3, command.find(';') - 3);
      if (keys.find("a=d") == 0) {
        images = 0;
      } else if (keys.find("a=T") == 0) {
        width = keyValue(keys, "s");
        height = keyValue(keys, "v");
        pixels.assign(static_cast<size_t>(width) * height * 3, 0);
        kittyKeys(command, pixels);
        ++images;
      } else if (keys.find("a=f") == 0) {
        EXPECT_EQ(images, 1) << "an edit of an image that is not there";
        EXPECT_NE(keys.find("m=0"), std::string::npos) << "an edit in chunks, which kitty loses";
        const int w = keyValue(keys, "s");
        const int h = keyValue(keys, "v");
        const int x = keyValue(keys, "x");
        const int y = keyValue(keys, "y");
        Picture part(static_cast<size_t>(w) * h * 3);
        kittyKeys(command, part);
        EXPECT_LE(x + w, width);
        EXPECT_LE(y + h, height);
        for (int row = 0; row < h; ++row) {
          std::copy_n(part.begin() + row * w * 3, w * 3,
                      pixels.begin() + ((y + row) * width + x) * 3);
        }
      }
      at = end;
    }
  }
};

// What a sixel terminal shows, as mlterm (3.9) keeps it: each picture drawn at the cursor's
// cell takes over the cells that its raster attributes cover, where the pixels that no sixel
// gives show the terminal's background (not what was there before).
struct SixelCanvas {
  static constexpr uint8_t BACKGROUND[3] = {1, 2, 3};
  int width = 0;
  int height = 0;
  PixelCellSize cell;
  Picture pixels;
  int row = 1;
  int column = 1;

  SixelCanvas(int columns, int rows, PixelCellSize c)
      : width(columns * c.width),
        height(rows * c.height),
        cell(c),
        pixels(static_cast<size_t>(width) * height * 3, 0) {}

  // Follows the cursor's moves (CSI row ; column H) and the pictures.
  void apply(const std::string& out) {
    size_t at = 0;
    while ((at = out.find('\x1b', at)) != std::string::npos) {
      if (out.compare(at, 8, "\x1bP0;1;0q") == 0) {
        const size_t end = out.find("\x1b\\", at);
        draw(out.substr(at + 8, end - at - 8));
        at = end + 2;
        continue;
      }
      size_t i = at + 2;
      if (out.compare(at, 2, "\x1b[") == 0 && i < out.size() &&
          std::isdigit(static_cast<unsigned char>(out[i]))) {
        const int r = number(out, i);
        if (i < out.size() && out[i] == ';') {
          ++i;
          const int c = number(out, i);
          if (i < out.size() && out[i] == 'H') {
            row = r;
            column = c;
          }
        }
      }
      ++at;
    }
  }

  static int number(const std::string& text, size_t& i) {
    int n = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      n = n * 10 + (text[i++] - '0');
    }
    return n;
  }

  void draw(const std::string& body) {
    uint8_t registers[256][3] = {};
    int colour = 0;
    int x = 0;
    int band = 0;
    const int left = (column - 1) * cell.width;
    const int top = (row - 1) * cell.height;
    size_t i = 0;
    while (i < body.size()) {
      const char c = body[i];
      if (c == '"') {
        ++i;
        int raster[4] = {};
        for (int k = 0; k < 4; ++k) {
          raster[k] = number(body, i);
          if (k < 3) ++i;
        }
        // The cells the picture covers, whole, lose what they showed.
        const int right = left + (raster[2] + cell.width - 1) / cell.width * cell.width;
        const int bottom = top + (raster[3] + cell.height - 1) / cell.height * cell.height;
        ASSERT_LE(right, width);
        ASSERT_LE(bottom, height);
        for (int y = top; y < bottom; ++y) {
          for (int px = left; px < right; ++px) {
            std::copy_n(BACKGROUND, 3, pixels.begin() + (y * width + px) * 3);
          }
        }
      } else if (c == '#') {
        ++i;
        colour = number(body, i);
        if (i < body.size() && body[i] == ';') {
          ++i;
          EXPECT_EQ(number(body, i), 2);
          for (int k = 0; k < 3; ++k) {
            ++i;
            registers[colour][k] = static_cast<uint8_t>((number(body, i) * 255 + 50) / 100);
          }
        }
      } else if (c == '$') {
        x = 0;
        ++i;
      } else if (c == '-') {
        x = 0;
        ++band;
        ++i;
      } else {
        int count = 1;
        if (c == '!') {
          ++i;
          count = number(body, i);
        }
        const int bits = body[i++] - 63;
        ASSERT_TRUE(bits >= 0 && bits < 64) << "not a sixel: " << body[i - 1];
        for (int k = 0; k < count; ++k, ++x) {
          for (int r = 0; r < 6; ++r) {
            if (!(bits & (1 << r))) continue;
            const int y = top + band * 6 + r;
            ASSERT_LT(left + x, width);
            ASSERT_LT(y, height);
            std::copy_n(registers[colour], 3, pixels.begin() + (y * width + left + x) * 3);
          }
        }
      }
    }
  }
};

// Over a run of random screens, what the terminal shows always equals the whole picture
// scaled, whether the painter sent it whole or only the changed cells; a few changed cells cost
// a few hundred bytes.
TEST(PixelPainter, TheTerminalAlwaysShowsTheWholePicture) {
  std::mt19937 random(11);
  for (const PixelProtocol protocol : {PixelProtocol::Kitty, PixelProtocol::Sixel}) {
    for (const PixelCellSize cell : {PixelCellSize{8, 16}, PixelCellSize{9, 18}}) {
      SCOPED_TRACE(std::to_string(cell.width) + "x" + std::to_string(cell.height) +
                   (protocol == PixelProtocol::Kitty ? " kitty" : " sixel"));
      PixelPainter painter(protocol, cell);
      KittyCanvas kitty;
      // The sixel terminal is larger than the screen, which stands off its corner.
      const int row = 2;
      const int column = 3;
      SixelCanvas sixel(TEXT_COLUMNS + 4, TEXT_ROWS + 2, cell);
      Picture picture = randomPicture(random);
      for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        if (step == 10) painter.invalidate();
        const int changes = step % 7 == 6 ? 500 : static_cast<int>(random() % 6);
        for (int i = 0; i < changes; ++i) {
          paintCell(picture, static_cast<int>(random() % TEXT_ROWS),
                    static_cast<int>(random() % TEXT_COLUMNS), static_cast<int>(random() % 4),
                    static_cast<int>(random() % 8));
        }
        std::string out;
        painter.paint(picture.data(), row, column, out);
        Picture expected;
        scaleCells(picture.data(), CellRect{0, 0, TEXT_ROWS, TEXT_COLUMNS}, cell, expected);
        if (protocol == PixelProtocol::Kitty) {
          kitty.apply(out);
          ASSERT_EQ(kitty.images, 1);
          ASSERT_TRUE(kitty.pixels == expected);
        } else {
          sixel.apply(out);
          const int width = TEXT_COLUMNS * cell.width;
          for (int y = 0; y < TEXT_ROWS * cell.height; ++y) {
            const size_t from = (static_cast<size_t>(y + (row - 1) * cell.height) * sixel.width +
                                 (column - 1) * cell.width) *
                                3;
            ASSERT_EQ(0, std::memcmp(&sixel.pixels[from], &expected[y * width * 3], width * 3))
                << "pixel row " << y;
          }
        }
        if (step != 0 && step != 10 && changes == 1) {
          EXPECT_LT(out.size(), 600u);
        }
      }
    }
  }
}

}  // namespace
