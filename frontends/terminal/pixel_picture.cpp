#include "frontends/terminal/pixel_picture.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr int ROW_BYTES = SCREEN_WIDTH * 3;

bool cellChanged(const uint8_t* before, const uint8_t* after, int row, int column) {
  const size_t origin = (static_cast<size_t>(row) * CELL_HEIGHT * SCREEN_WIDTH +
                         static_cast<size_t>(column) * CELL_WIDTH) *
                        3;
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    const size_t at = origin + static_cast<size_t>(y) * ROW_BYTES;
    if (std::memcmp(before + at, after + at, CELL_WIDTH * 3) != 0) return true;
  }
  return false;
}

// Unchanged cells between two changed ones of a row that are sent with them rather than
// starting a rectangle of their own, which costs more than a few cells of picture.
constexpr int GAP_KEPT = 3;

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(const uint8_t* data, size_t size, std::string& out) {
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += BASE64[v >> 18];
    out += BASE64[(v >> 12) & 63];
    out += BASE64[(v >> 6) & 63];
    out += BASE64[v & 63];
  }
  if (i < size) {
    const uint32_t v = (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0);
    out += BASE64[v >> 18];
    out += BASE64[(v >> 12) & 63];
    out += i + 1 < size ? BASE64[(v >> 6) & 63] : '=';
    out += '=';
  }
}

// zlib's middle level: most of the size saved of its best at a fraction of the time.
constexpr int ZLIB_LEVEL = 6;

// The picture compressed with zlib (as it is, should zlib fail), then in base64, cut into the
// chunks of at most 4096 bytes that the protocol takes; the first chunk carries the keys.
void appendKittyPayload(const std::string& keys, const std::vector<uint8_t>& rgb,
                        std::string& out) {
  uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<uint8_t> packed(packedSize);
  const bool compressed = compress2(packed.data(), &packedSize, rgb.data(),
                                    static_cast<uLong>(rgb.size()), ZLIB_LEVEL) == Z_OK;
  std::string encoded;
  if (compressed) {
    appendBase64(packed.data(), packedSize, encoded);
  } else {
    appendBase64(rgb.data(), rgb.size(), encoded);
  }
  constexpr size_t CHUNK = 4096;
  for (size_t at = 0; at < encoded.size() || at == 0; at += CHUNK) {
    const bool last = at + CHUNK >= encoded.size();
    out += "\x1b_G";
    if (at == 0) {
      out += keys;
      if (compressed) out += ",o=z";
      out += ',';
    }
    out += last ? "m=0;" : "m=1;";
    out.append(encoded, at, CHUNK);
    out += "\x1b\\";
  }
}

}  // namespace

std::vector<CellRect> changedRectangles(const uint8_t* before, const uint8_t* after) {
  std::vector<CellRect> rects;
  // The rectangles that reach down to the row above, which a run of this row may extend.
  std::vector<size_t> open;
  for (int row = 0; row < TEXT_ROWS; ++row) {
    std::vector<size_t> stillOpen;
    int column = 0;
    while (column < TEXT_COLUMNS) {
      if (!cellChanged(before, after, row, column)) {
        ++column;
        continue;
      }
      int end = column + 1;  // one past the last changed cell of the run
      for (int look = end; look < TEXT_COLUMNS && look <= end + GAP_KEPT; ++look) {
        if (cellChanged(before, after, row, look)) end = look + 1;
      }
      bool extended = false;
      for (size_t index : open) {
        CellRect& rect = rects[index];
        if (rect.column == column && rect.columns == end - column) {
          ++rect.rows;
          stillOpen.push_back(index);
          extended = true;
          break;
        }
      }
      if (!extended) {
        rects.push_back(CellRect{row, column, 1, end - column});
        stillOpen.push_back(rects.size() - 1);
      }
      column = end;
    }
    open = std::move(stillOpen);
  }
  return rects;
}

void scaleCells(const uint8_t* composed, const CellRect& rect, PixelCellSize cell,
                std::vector<uint8_t>& rgb) {
  const int width = rect.columns * cell.width;
  const int height = rect.rows * cell.height;
  rgb.resize(static_cast<size_t>(width) * height * 3);
  // Where each terminal pixel of a cell takes its source pixel from, across and down.
  std::vector<int> sourceX(width);
  for (int x = 0; x < width; ++x) {
    const int column = rect.column + x / cell.width;
    sourceX[x] = column * CELL_WIDTH + (x % cell.width) * CELL_WIDTH / cell.width;
  }
  uint8_t* out = rgb.data();
  for (int y = 0; y < height; ++y) {
    const int row = rect.row + y / cell.height;
    const int sourceY = row * CELL_HEIGHT + (y % cell.height) * CELL_HEIGHT / cell.height;
    const uint8_t* line = composed + static_cast<size_t>(sourceY) * ROW_BYTES;
    if (cell.width == CELL_WIDTH) {
      std::memcpy(out, line + rect.column * CELL_WIDTH * 3, static_cast<size_t>(width) * 3);
      out += width * 3;
      continue;
    }
    for (int x = 0; x < width; ++x, out += 3) std::memcpy(out, line + sourceX[x] * 3, 3);
  }
}

void appendKittyImage(int id, const std::vector<uint8_t>& rgb, int width, int height,
                      std::string& out) {
  // Sent and placed in one (a=T), RGB (f=24), quiet (q=2), the cursor left where it stands
  // (C=1).
  const std::string keys = "a=T,i=" + std::to_string(id) + ",p=1,f=24,s=" + std::to_string(width) +
                           ",v=" + std::to_string(height) + ",q=2,C=1";
  appendKittyPayload(keys, rgb, out);
}

void appendKittyEdit(int id, const std::vector<uint8_t>& rgb, int x, int y, int width, int height,
                     std::string& out) {
  // Frame 1 of the image (the image itself, r=1) edited in place (a=f): its placement shows
  // the change at once, and the terminal keeps one image whatever the number of changes.
  const std::string keys = "a=f,i=" + std::to_string(id) + ",r=1,x=" + std::to_string(x) +
                           ",y=" + std::to_string(y) + ",s=" + std::to_string(width) +
                           ",v=" + std::to_string(height) + ",f=24,q=2";
  appendKittyPayload(keys, rgb, out);
}

namespace {

void appendNumber(int number, std::string& out) {
  out += std::to_string(number);
}

// count sixels of one value, run-length coded where that is shorter.
void appendSixels(char sixel, int count, std::string& out) {
  if (count <= 0) return;
  if (count < 4) {
    out.append(static_cast<size_t>(count), sixel);
    return;
  }
  out += '!';
  appendNumber(count, out);
  out += sixel;
}

// The colours of the rectangle, each given a register, and the register of each pixel.
std::vector<uint8_t> registersOf(const std::vector<uint8_t>& rgb, size_t pixels,
                                 std::vector<uint32_t>& colours) {
  std::vector<uint8_t> registers(pixels);
  for (size_t n = 0; n < registers.size(); ++n) {
    const uint32_t colour = (rgb[n * 3] << 16) | (rgb[n * 3 + 1] << 8) | rgb[n * 3 + 2];
    size_t index = 0;
    while (index < colours.size() && colours[index] != colour) ++index;
    if (index == colours.size()) {
      if (colours.size() == 256)
        index = 0;  // beyond the registers: never in a composed screen
      else
        colours.push_back(colour);
    }
    registers[n] = static_cast<uint8_t>(index);
  }
  return registers;
}

// Each register's colour, in percent of each primary.
void appendSixelPalette(const std::vector<uint32_t>& colours, std::string& out) {
  for (size_t index = 0; index < colours.size(); ++index) {
    const auto percent = [](uint32_t level) { return static_cast<int>((level * 100 + 127) / 255); };
    out += '#';
    appendNumber(static_cast<int>(index), out);
    out += ";2;";
    appendNumber(percent(colours[index] >> 16), out);
    out += ';';
    appendNumber(percent((colours[index] >> 8) & 0xFF), out);
    out += ';';
    appendNumber(percent(colours[index] & 0xFF), out);
  }
}

// One colour's sixels of a band, as runs of one value; the empty run at the end of the band is
// left out.
void appendSixelRuns(const std::vector<uint8_t>& bits, std::string& out) {
  int end = static_cast<int>(bits.size());
  while (end > 0 && bits[end - 1] == 0) --end;
  int column = 0;
  while (column < end) {
    int run = column + 1;
    while (run < end && bits[run] == bits[column]) ++run;
    appendSixels(static_cast<char>(63 + bits[column]), run - column, out);
    column = run;
  }
}

}  // namespace

void appendSixel(const std::vector<uint8_t>& rgb, int width, int height, std::string& out) {
  std::vector<uint32_t> colours;
  const std::vector<uint8_t> registers =
      registersOf(rgb, static_cast<size_t>(width) * height, colours);
  out += "\x1bP0;1;0q\"1;1;";
  appendNumber(width, out);
  out += ';';
  appendNumber(height, out);
  appendSixelPalette(colours, out);
  // The last band of six pixel rows draws only the rows the picture has.
  const int endBand = (height + 5) / 6;
  std::vector<uint8_t> bits(static_cast<size_t>(width));
  std::vector<bool> used(colours.size());
  for (int band = 0; band < endBand; ++band) {
    std::fill(used.begin(), used.end(), false);
    for (int r = 0; r < 6; ++r) {
      const int row = band * 6 + r;
      if (row >= height) break;
      for (int column = 0; column < width; ++column) used[registers[row * width + column]] = true;
    }
    bool first = true;
    for (size_t index = 0; index < colours.size(); ++index) {
      if (!used[index]) continue;
      std::fill(bits.begin(), bits.end(), 0);
      for (int r = 0; r < 6; ++r) {
        const int row = band * 6 + r;
        if (row >= height) break;
        const uint8_t* line = &registers[static_cast<size_t>(row) * width];
        for (int column = 0; column < width; ++column) {
          if (line[column] == index) bits[column] |= static_cast<uint8_t>(1 << r);
        }
      }
      if (!first) out += '$';
      first = false;
      out += '#';
      appendNumber(static_cast<int>(index), out);
      appendSixelRuns(bits, out);
    }
    if (band + 1 < endBand) out += '-';
  }
  out += "\x1b\\";
}
