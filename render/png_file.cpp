#include "render/png_file.h"

#include <zlib.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/render.h"

namespace {

void appendBigEndian(std::string& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift & 0xFF);
}

// One chunk: its length, its type, its data and the CRC of type and data.
void appendChunk(std::string& png, const char* type, const std::string& data) {
  appendBigEndian(png, static_cast<uint32_t>(data.size()));
  const size_t typeAt = png.size();
  png.append(type, 4);
  png += data;
  const auto* checked = reinterpret_cast<const Bytef*>(png.data() + typeAt);
  appendBigEndian(png,
                  static_cast<uint32_t>(crc32(0, checked, static_cast<uInt>(png.size() - typeAt))));
}

}  // namespace

bool writePng(const char* path, const uint8_t* rgb, int width, int height) {
  std::string png;
  if (path == nullptr || !encodePng(rgb, width, height, png)) return false;
  // Written beside the target and renamed into place, so that a failed write never leaves a
  // truncated picture under the name asked for.
  const std::string temporary = std::string(path) + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  written = std::fclose(file) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

namespace {

// The picture's colours, at most 256, and each pixel's index among them; false when it has more.
bool paletteOf(const uint8_t* rgb, size_t pixels, std::string& palette,
               std::vector<uint8_t>& indices) {
  std::unordered_map<uint32_t, uint8_t> found;
  uint32_t last = UINT32_MAX;
  uint8_t lastIndex = 0;
  indices.resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* pixel = rgb + 3 * i;
    const uint32_t colour = uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
    if (colour != last) {
      auto [at, added] = found.try_emplace(colour, static_cast<uint8_t>(found.size()));
      if (added) {
        if (found.size() > 256) return false;
        palette.append(reinterpret_cast<const char*>(pixel), 3);
      }
      last = colour;
      lastIndex = at->second;
    }
    indices[i] = lastIndex;
  }
  return true;
}

// The smallest of the bit depths 1, 2, 4 and 8 that holds the indices of so many colours.
int bitDepthFor(size_t colours) {
  int depth = 1;
  while ((size_t{1} << depth) < colours) depth *= 2;
  return depth;
}

}  // namespace

// The composed screens are few flat colours (eight on a screen of the editors): an indexed
// picture of the fewest bits a pixel that holds them, each row unfiltered and the whole deflated
// at the highest level, comes out as small as a general encoder's adaptive filters make it.
// A picture of more than 256 colours is written as RGB.
bool encodePng(const uint8_t* rgb, int width, int height, std::string& png) {
  // The largest picture is the screen at rpk render's largest scale; a bound far above it keeps
  // every size below in range of zlib's 32-bit lengths.
  constexpr int LARGEST_SIDE = 16384;
  if (rgb == nullptr || width <= 0 || height <= 0 || width > LARGEST_SIDE ||
      height > LARGEST_SIDE) {
    return false;
  }
  const size_t columns = static_cast<size_t>(width);
  std::string palette;
  std::vector<uint8_t> indices;
  const bool indexed = paletteOf(rgb, columns * static_cast<size_t>(height), palette, indices);
  const int depth = indexed ? bitDepthFor(palette.size() / 3) : 8;
  const size_t rowBytes = indexed ? (columns * depth + 7) / 8 : columns * 3;
  std::string rows;
  rows.reserve((rowBytes + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows += '\0';  // filter type None
    if (!indexed) {
      rows.append(reinterpret_cast<const char*>(rgb) + rowBytes * static_cast<size_t>(y), rowBytes);
      continue;
    }
    const uint8_t* row = indices.data() + columns * static_cast<size_t>(y);
    const int perByte = 8 / depth;
    for (size_t x = 0; x < columns; x += perByte) {
      uint8_t packed = 0;
      for (int k = 0; k < perByte; ++k) {
        const uint8_t index = x + k < columns ? row[x + k] : 0;
        packed = static_cast<uint8_t>(packed | index << (8 - depth * (k + 1)));
      }
      rows += static_cast<char>(packed);
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);

  std::string header;
  appendBigEndian(header, static_cast<uint32_t>(width));
  appendBigEndian(header, static_cast<uint32_t>(height));
  header += static_cast<char>(depth);   // bits a sample
  header += indexed ? '\x03' : '\x02';  // indexed colour, or RGB
  header.append(3, '\0');               // deflate, adaptive filtering, no interlace
  png.assign("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  if (indexed) appendChunk(png, "PLTE", palette);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", {});
  return true;
}

bool writeDisplayPng(const DisplayState& display, const char* path) {
  std::vector<uint8_t> rgb(RGB_IMAGE_BYTES);
  composeDisplay(display, BlinkPhase::On, rgb.data());
  return writePng(path, rgb.data(), SCREEN_WIDTH, SCREEN_HEIGHT);
}
